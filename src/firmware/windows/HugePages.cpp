#include "firmware/HugePages.h"

namespace quelvar {

// Windows backs memory with large pages only when it is allocated that way
// (VirtualAlloc with MEM_LARGE_PAGES), which needs the "Lock pages in memory" privilege
// that ordinary users lack; there is no hint to give after the fact.
void PreferHugePages(void* /*data*/, std::size_t /*size*/) {}

} // namespace quelvar

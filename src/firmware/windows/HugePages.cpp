#include "firmware/HugePages.h"

namespace quelvar {

// Large pages on Windows need a privilege that a loader's user does not have: no hint.
void PreferHugePages(void* /*data*/, std::size_t /*size*/) {}

} // namespace quelvar

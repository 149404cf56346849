/*
 * Asks Linux for huge pages on the 2 MiB blocks lying wholly inside the range, rounding its start
 * up and its end down; the result is ignored.
 */
#include "firmware/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace quelvar {

void PreferHugePages(void* data, std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const auto first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = (start + size) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(static_cast<char*>(data) + (first - start), last - first, MADV_HUGEPAGE);
}

} // namespace quelvar

#pragma once

#include <cstddef>
#include <string>

namespace quelvar::test {

// `size` pseudo-random bytes, the same for the same seed on every run.
std::string RandomBytes(std::size_t size, unsigned seed);

} // namespace quelvar::test

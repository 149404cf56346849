/*
 * Fills a string with the low bytes of successive std::mt19937 outputs, a sequence the C++
 * standard fixes for each seed.
 */
#include "RandomBytes.h"

#include <random>

namespace quelvar::test {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace quelvar::test

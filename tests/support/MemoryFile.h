#pragma once

#include "posix/UniqueFd.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar::test {

// A file that lives in memory (memfd) and goes with the object: a test can make a file of a
// gigabyte in about a second, without writing to the disk. Any process of this user opens
// it by Path() while the object lives.
class MemoryFile {
public:
    MemoryFile();

    const std::string& Path() const { return m_path; }
    std::size_t Size() const { return m_size; }

    void Append(std::string_view bytes);
    // Appends `block` again and again, the last copy cut short, until the file is `size`
    // bytes long.
    void RepeatUntil(std::string_view block, std::size_t size);
    // Makes the file `size` bytes long; what it gains reads as NUL bytes and takes no memory.
    void ExtendWithNuls(std::size_t size);

private:
    UniqueFd m_fd;
    std::string m_path;
    std::size_t m_size = 0;
};

} // namespace quelvar::test

/*
 * Backs a test file with an anonymous memory descriptor and reaches it through a /proc path.
 * Append does the writing and keeps the count of bytes that RepeatUntil measures its progress by,
 * while ExtendWithNuls sets the length without writing. System calls that fail end in
 * std::runtime_error.
 */
#include "MemoryFile.h"

#include <cerrno>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace quelvar::test {

MemoryFile::MemoryFile() : m_fd(::memfd_create("quelvar-test", MFD_CLOEXEC)) {
    if (!m_fd.IsValid())
        throw std::runtime_error("memfd_create failed");
    // The pid, not "self", lets another process open this descriptor.
    m_path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(m_fd.Get());
}

void MemoryFile::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write to a memory file");
        bytes.remove_prefix(static_cast<std::size_t>(n));
        m_size += static_cast<std::size_t>(n);
    }
}

void MemoryFile::RepeatUntil(std::string_view block, std::size_t size) {
    // An empty block would never raise m_size, and the loop below would not end.
    if (block.empty())
        throw std::invalid_argument("nothing to repeat");
    // From an empty file, a block of 4 bytes and a size of 10 append 4, 4 and 2 bytes.
    while (m_size < size)
        Append(block.substr(0, size - m_size));
}

void MemoryFile::ExtendWithNuls(std::size_t size) {
    if (::ftruncate(m_fd.Get(), static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot extend a memory file");
    m_size = size;
}

} // namespace quelvar::test

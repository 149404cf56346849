#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quelvar::test {

// A FILE* that writes into memory, for a front end that prints to a stream; freed with it.
class MemoryStream {
public:
    MemoryStream() : m_file(::open_memstream(&m_buffer, &m_size)) {}
    ~MemoryStream() {
        if (m_file != nullptr)
            std::fclose(m_file);
        std::free(m_buffer);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* File() const { return m_file; }

    // Everything written so far.
    std::string Text() {
        if (m_file == nullptr)
            return {};
        std::fflush(m_file);
        return {m_buffer, m_size};
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

} // namespace quelvar::test

#include "ElfFile.h"

#include <utility>

namespace quelvar::test {

std::size_t ElfFile::AddSegment(std::uint64_t address, std::string contents,
                                std::uint64_t memoryOnly, std::uint32_t type) {
    m_segments.push_back({type, address, std::move(contents), memoryOnly});
    return m_segments.size() - 1;
}

std::size_t ElfFile::ContentsAt(std::size_t segment) const {
    std::size_t at = HeaderSize() + m_segments.size() * ProgramHeaderSize();
    for (std::size_t i = 0; i < segment; ++i)
        at += m_segments[i].contents.size();
    return at;
}

void ElfFile::Put(std::string& file, std::size_t at, std::size_t size, std::uint64_t value) const {
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (m_bigEndian ? size - 1 - i : i);
        file[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

void ElfFile::Set(std::string& file, Field field, std::uint64_t value, std::size_t segment) const {
    const std::size_t word = m_wide ? 8 : 4;
    const std::size_t header = HeaderSize() + segment * ProgramHeaderSize();
    switch (field) {
    case Field::Class:
        return Put(file, 4, 1, value);
    case Field::ByteOrder:
        return Put(file, 5, 1, value);
    case Field::Version:
        return Put(file, 6, 1, value);
    case Field::Entry:
        return Put(file, 24, word, value);
    case Field::TableAt:
        return Put(file, m_wide ? 32 : 28, word, value);
    case Field::SectionsAt:
        return Put(file, m_wide ? 40 : 32, word, value);
    case Field::EntrySize:
        return Put(file, m_wide ? 54 : 42, 2, value);
    case Field::Count:
        return Put(file, m_wide ? 56 : 44, 2, value);
    case Field::Type:
        return Put(file, header, 4, value);
    case Field::Offset:
        return Put(file, header + (m_wide ? 8 : 4), word, value);
    case Field::Physical:
        return Put(file, header + (m_wide ? 24 : 12), word, value);
    case Field::FileSize:
        return Put(file, header + (m_wide ? 32 : 16), word, value);
    case Field::MemorySize:
        return Put(file, header + (m_wide ? 40 : 20), word, value);
    }
}

std::string ElfFile::Build() const {
    std::string file(ContentsAt(m_segments.size()), '\0');
    file.replace(0, 4,
                 "\x7F"
                 "ELF");
    Set(file, Field::Class, m_wide ? 2 : 1);
    Set(file, Field::ByteOrder, m_bigEndian ? 2 : 1);
    Set(file, Field::Version, 1);
    Put(file, 16, 2, 2); // e_type: an executable file
    Put(file, 20, 4, 1); // e_version
    Set(file, Field::Entry, m_entry);
    Set(file, Field::TableAt, HeaderSize());
    Put(file, m_wide ? 52 : 40, 2, HeaderSize()); // e_ehsize
    Set(file, Field::EntrySize, ProgramHeaderSize());
    Set(file, Field::Count, m_segments.size());
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& segment = m_segments[i];
        const std::size_t at = ContentsAt(i);
        Set(file, Field::Type, segment.type, i);
        Set(file, Field::Offset, at, i);
        Put(file, HeaderSize() + i * ProgramHeaderSize() + (m_wide ? 16 : 8), m_wide ? 8 : 4,
            segment.address); // p_vaddr
        Set(file, Field::Physical, segment.address, i);
        Set(file, Field::FileSize, segment.contents.size(), i);
        Set(file, Field::MemorySize, segment.contents.size() + segment.memoryOnly, i);
        file.replace(at, segment.contents.size(), segment.contents);
    }
    return file;
}

} // namespace quelvar::test

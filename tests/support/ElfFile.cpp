/*
 * Lays out a small ELF file from the lists of added segments and sections. Build fills a zeroed
 * string with headers and contents, and AppendSections extends it when there are sections; Set
 * finds a field's place for the class, and Put writes its bytes. Positions are not stored but
 * worked out from the lists at each call. Segments or sections added after Build therefore shift
 * them, and Set no longer fits the file built before.
 */
#include "ElfFile.h"

#include <utility>

namespace quelvar::test {

std::size_t ElfFile::AddSegment(std::uint64_t address, std::string contents,
                                std::uint64_t memoryOnly, std::uint32_t type) {
    // The address goes in twice, as physical and as virtual, so the two agree until
    // SetVirtualAddress changes the second.
    m_segments.push_back({type, address, std::move(contents), memoryOnly, address});
    return m_segments.size() - 1;
}

void ElfFile::SetVirtualAddress(std::size_t segment, std::uint64_t address) {
    m_segments.at(segment).virtualAddress = address;
}

std::size_t ElfFile::AddSection(std::string name, std::size_t segment, std::size_t offset,
                                std::size_t size, std::uint64_t flags, std::uint32_t type) {
    // The segment's index is not checked here: AppendSections looks it up with at(), which throws
    // when there is no such segment.
    m_sections.push_back({std::move(name), segment, offset, size, flags, type});
    return m_sections.size(); // after the null section
}

std::string ElfFile::Names() const {
    // Sections .text and .data give 1 + 6 + 6 + 10 = 23 bytes, with the names at 1 and 7 and the
    // table's own at 13.
    std::string names(1, '\0');
    for (const Section& section : m_sections)
        names += section.name + '\0';
    return names + ".shstrtab" + '\0';
}

std::size_t ElfFile::SectionTableAt() const {
    return ContentsAt(m_segments.size()) + Names().size();
}

// An index equal to the number of segments gives the end of all contents, which Build takes as the
// file's size. With two segments in the 32-bit class, the first one's contents start at 52 + 2 *
// 32 = 116.
std::size_t ElfFile::ContentsAt(std::size_t segment) const {
    std::size_t at = HeaderSize() + m_segments.size() * ProgramHeaderSize();
    for (std::size_t i = 0; i < segment; ++i)
        at += m_segments[i].contents.size();
    return at;
}

// Bytes of the value beyond `size` are dropped, and the caller must keep at + size within the
// file.
void ElfFile::Put(std::string& file, std::size_t at, std::size_t size, std::uint64_t value) const {
    for (std::size_t i = 0; i < size; ++i) {
        // For 0x1234 in two bytes, big-endian shifts by 8 and then 0, giving 12 34; little-endian
        // gives 34 12.
        const std::size_t shift = 8 * (m_bigEndian ? size - 1 - i : i);
        file[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

void ElfFile::Set(std::string& file, Field field, std::uint64_t value, std::size_t index) const {
    // Addresses, offsets and sizes take 8 bytes in the 64-bit class and 4 in the 32-bit one;
    // fields of the ELF header ignore `index`.
    const std::size_t word = m_wide ? 8 : 4;
    const std::size_t header = HeaderSize() + index * ProgramHeaderSize();
    const std::size_t section = SectionTableAt() + index * SectionHeaderSize();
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
        // The 64-bit class has p_flags between p_type and p_offset, hence 8 and not 4.
        return Put(file, header + (m_wide ? 8 : 4), word, value);
    case Field::Virtual:
        return Put(file, header + (m_wide ? 16 : 8), word, value);
    case Field::Physical:
        return Put(file, header + (m_wide ? 24 : 12), word, value);
    case Field::FileSize:
        return Put(file, header + (m_wide ? 32 : 16), word, value);
    case Field::MemorySize:
        return Put(file, header + (m_wide ? 40 : 20), word, value);
    case Field::SectionEntrySize:
        return Put(file, m_wide ? 58 : 46, 2, value);
    case Field::SectionCount:
        return Put(file, m_wide ? 60 : 48, 2, value);
    case Field::NamesIndex:
        return Put(file, m_wide ? 62 : 50, 2, value);
    case Field::SectionName:
        return Put(file, section, 4, value);
    case Field::SectionType:
        return Put(file, section + 4, 4, value);
    case Field::SectionFlags:
        return Put(file, section + 8, word, value);
    case Field::SectionAddress:
        return Put(file, section + (m_wide ? 16 : 12), word, value);
    case Field::SectionOffset:
        return Put(file, section + (m_wide ? 24 : 16), word, value);
    case Field::SectionSize:
        return Put(file, section + (m_wide ? 32 : 20), word, value);
    case Field::SectionLink:
        return Put(file, section + (m_wide ? 40 : 24), 4, value);
    }
}

std::string ElfFile::Build() const {
    // Starts zeroed, so fields not written below, such as e_machine and p_flags, stay 0.
    std::string file(ContentsAt(m_segments.size()), '\0');
    // The literal is split because E is a hexadecimal digit and would be read as part of the
    // escape.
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
        Set(file, Field::Virtual, segment.virtualAddress, i);
        Set(file, Field::Physical, segment.address, i);
        Set(file, Field::FileSize, segment.contents.size(), i);
        Set(file, Field::MemorySize, segment.contents.size() + segment.memoryOnly, i);
        // Replaces exactly as many bytes as it inserts, so the later segments stay where
        // ContentsAt puts them.
        file.replace(at, segment.contents.size(), segment.contents);
    }
    if (!m_sections.empty())
        AppendSections(file);
    return file;
}

void ElfFile::AppendSections(std::string& file) const {
    const std::string names = Names();
    // The file must end with the last segment's contents here, since SectionTableAt expects the
    // names right after them.
    const std::size_t namesAt = file.size();
    file += names;
    // Two headers more than sections: the null section, left all zero, and the name table. The
    // space must exist before Set writes into it.
    file.append((m_sections.size() + 2) * SectionHeaderSize(), '\0');
    Set(file, Field::SectionsAt, SectionTableAt());
    Set(file, Field::SectionEntrySize, SectionHeaderSize());
    Set(file, Field::SectionCount, m_sections.size() + 2);
    // With three sections the headers run from 0 to 4, and the name table is number 4.
    Set(file, Field::NamesIndex, m_sections.size() + 1);
    // Skips the empty name, then moves past each name and its NUL in the order Names wrote them;
    // the two must stay in step.
    std::size_t nameAt = 1;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& section = m_sections[i];
        const std::size_t index = i + 1;
        Set(file, Field::SectionName, nameAt, index);
        nameAt += section.name.size() + 1;
        Set(file, Field::SectionType, section.type, index);
        Set(file, Field::SectionFlags, section.flags, index);
        const Segment& segment = m_segments.at(section.segment);
        Set(file, Field::SectionAddress, segment.virtualAddress + section.offset, index);
        Set(file, Field::SectionOffset, ContentsAt(section.segment) + section.offset, index);
        Set(file, Field::SectionSize, section.size, index);
    }
    const std::size_t table = m_sections.size() + 1;
    // After the loop nameAt has reached the name table's own name.
    Set(file, Field::SectionName, nameAt, table);
    Set(file, Field::SectionType, 3, table); // SHT_STRTAB
    Set(file, Field::SectionOffset, namesAt, table);
    Set(file, Field::SectionSize, names.size(), table);
}

} // namespace quelvar::test

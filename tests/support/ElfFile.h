#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvar::test {

// Writes small ELF files field by field, of either class and byte order, so that tests can
// make a well-formed file and then spoil exactly one field of it.
//
// The layout: the ELF header, the program header table right after it, then the contents
// of the segments one after the other, in the order they were added. No section headers.
class ElfFile {
public:
    enum class Field {
        Class,      // e_ident[EI_CLASS], 1 byte
        ByteOrder,  // e_ident[EI_DATA], 1 byte
        Version,    // e_ident[EI_VERSION], 1 byte
        Entry,      // e_entry
        TableAt,    // e_phoff
        SectionsAt, // e_shoff
        EntrySize,  // e_phentsize
        Count,      // e_phnum
        // Fields of a program header: the segment's index goes with them.
        Type,       // p_type
        Offset,     // p_offset
        Physical,   // p_paddr
        FileSize,   // p_filesz
        MemorySize, // p_memsz
    };

    static constexpr std::uint32_t kLoad = 1; // PT_LOAD
    static constexpr std::uint32_t kNote = 4; // PT_NOTE

    ElfFile(bool wide, bool bigEndian) : m_wide(wide), m_bigEndian(bigEndian) {}

    void SetEntry(std::uint64_t entry) { m_entry = entry; }

    // Adds a segment loading `contents` at physical address `address`; its memory size is
    // the contents' size plus `memoryOnly`. Returns its index.
    std::size_t AddSegment(std::uint64_t address, std::string contents,
                           std::uint64_t memoryOnly = 0, std::uint32_t type = kLoad);

    std::string Build() const;

    std::size_t HeaderSize() const { return m_wide ? 64 : 52; }
    std::size_t ProgramHeaderSize() const { return m_wide ? 56 : 32; }
    // Where a segment's contents start in the built file.
    std::size_t ContentsAt(std::size_t segment) const;

    // Overwrites a field of a file that Build made, in the file's byte order.
    void Set(std::string& file, Field field, std::uint64_t value, std::size_t segment = 0) const;

private:
    struct Segment {
        std::uint32_t type;
        std::uint64_t address;
        std::string contents;
        std::uint64_t memoryOnly;
    };

    void Put(std::string& file, std::size_t at, std::size_t size, std::uint64_t value) const;

    bool m_wide;
    bool m_bigEndian;
    std::uint64_t m_entry = 0;
    std::vector<Segment> m_segments;
};

} // namespace quelvar::test

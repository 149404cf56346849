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
// of the segments one after the other, in the order they were added. When sections were
// added: then the section names, then the section header table (the null section, the
// sections in the order they were added, the name table last).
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
        Virtual,    // p_vaddr
        Physical,   // p_paddr
        FileSize,   // p_filesz
        MemorySize, // p_memsz
        // Fields of the ELF header about sections.
        SectionEntrySize, // e_shentsize
        SectionCount,     // e_shnum
        NamesIndex,       // e_shstrndx
        // Fields of a section header: the section's index goes with them.
        SectionName,    // sh_name
        SectionType,    // sh_type
        SectionFlags,   // sh_flags
        SectionAddress, // sh_addr
        SectionOffset,  // sh_offset
        SectionSize,    // sh_size
        SectionLink,    // sh_link
    };

    static constexpr std::uint32_t kLoad = 1; // PT_LOAD
    static constexpr std::uint32_t kNote = 4; // PT_NOTE
    static constexpr std::uint32_t kTls = 7;  // PT_TLS

    static constexpr std::uint32_t kProgramBits = 1; // SHT_PROGBITS
    static constexpr std::uint32_t kNoBits = 8;      // SHT_NOBITS
    static constexpr std::uint64_t kWrite = 0x1;     // SHF_WRITE
    static constexpr std::uint64_t kAlloc = 0x2;     // SHF_ALLOC
    static constexpr std::uint64_t kThreadLocal = 0x400;

    ElfFile(bool wide, bool bigEndian) : m_wide(wide), m_bigEndian(bigEndian) {}

    void SetEntry(std::uint64_t entry) { m_entry = entry; }

    // Adds a segment loading `contents` at physical address `address`; its memory size is
    // the contents' size plus `memoryOnly`. Returns its index.
    std::size_t AddSegment(std::uint64_t address, std::string contents,
                           std::uint64_t memoryOnly = 0, std::uint32_t type = kLoad);

    // Makes `segment` run at `address`, which is then not where it loads.
    void SetVirtualAddress(std::size_t segment, std::uint64_t address);

    // Adds a section named `name` over `size` bytes of `segment` from `offset` on: of its
    // contents, or for a section of type kNoBits of the memory after them. Returns its index
    // in the section header table.
    std::size_t AddSection(std::string name, std::size_t segment, std::size_t offset,
                           std::size_t size, std::uint64_t flags = kAlloc,
                           std::uint32_t type = kProgramBits);

    std::string Build() const;

    std::size_t HeaderSize() const { return m_wide ? 64 : 52; }
    std::size_t ProgramHeaderSize() const { return m_wide ? 56 : 32; }
    std::size_t SectionHeaderSize() const { return m_wide ? 64 : 40; }
    // Where a segment's contents start in the built file.
    std::size_t ContentsAt(std::size_t segment) const;

    // Where the section header table starts in the built file.
    std::size_t SectionTableAt() const;

    // Overwrites a field of a file that Build made, in the file's byte order. `index` is the
    // segment's, or the section's for the fields of a section header.
    void Set(std::string& file, Field field, std::uint64_t value, std::size_t index = 0) const;

private:
    struct Segment {
        std::uint32_t type;
        std::uint64_t address;
        std::string contents;
        std::uint64_t memoryOnly;
        std::uint64_t virtualAddress;
    };

    struct Section {
        std::string name;
        std::size_t segment;
        std::size_t offset;
        std::size_t size;
        std::uint64_t flags;
        std::uint32_t type;
    };

    // The section names, each ended by a NUL byte, after the empty name of the null section;
    // the name table's own name last.
    std::string Names() const;

    void AppendSections(std::string& file) const;
    void Put(std::string& file, std::size_t at, std::size_t size, std::uint64_t value) const;

    bool m_wide;
    bool m_bigEndian;
    std::uint64_t m_entry = 0;
    std::vector<Segment> m_segments;
    std::vector<Section> m_sections;
};

} // namespace quelvar::test

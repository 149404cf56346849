/*
 * Decodes the headers of an ELF file of either class and byte order into plain structures, and
 * refuses the file with a place and a reason at the first check that fails. The identification
 * bytes are read first, since they fix the layout and byte order that the later reads go by; the
 * ELF header then gives the position, entry size and count of both tables. Each table is checked
 * against the file's length before its entries are read, so the field reads need no checks of
 * their own. Small helpers test ranges and word sections and file positions for messages.
 */
#include "firmware/ElfHeaders.h"

#include "firmware/ShownText.h"

#include <algorithm>
#include <optional>

namespace quelvar {

namespace {

// One past the largest 32-bit address, so an address fits when it is below this.
constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;
constexpr std::uint16_t kExtendedNumbering = 0xFFFF; // PN_XNUM
constexpr std::uint16_t kExtendedIndex = 0xFFFF;     // SHN_XINDEX
constexpr std::uint32_t kNoBits = 8;                 // SHT_NOBITS
constexpr std::uint32_t kInactive = 0;               // SHT_NULL
constexpr std::uint64_t kAllocated = 0x2;            // SHF_ALLOC
constexpr std::uint64_t kThreadLocal = 0x400;        // SHF_TLS
// Longer names are cut: a message needs no more to tell a section.
constexpr std::size_t kMostNameBytes = 64;

// Where the two classes keep the fields the reader needs.
struct ElfLayout {
    bool wide = false; // 64-bit
    // The defaults are the 32-bit sizes; ReadIdentification sets all the fields before the first
    // of them is used.
    std::size_t headerSize = 52;
    std::size_t programHeaderSize = 32;
    std::size_t sectionHeaderSize = 40;
};

// Reads unsigned fields of the file in its byte order; every read is checked against the
// file's length first.
class ElfFields {
public:
    ElfFields(std::string_view file, bool bigEndian) : m_file(file), m_bigEndian(bigEndian) {}

    // Takes the most significant byte first, whichever end of the field it stands at: the
    // little-endian bytes 34 12 are read as 12, then 34, and give 0x1234. The caller must have
    // made sure that the field lies inside the file.
    std::uint64_t Read(std::size_t at, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Without the cast to an unsigned byte, a value from 0x80 up would be sign-extended
            // where char is signed and would spoil the higher bits.
            const auto byte =
                static_cast<std::uint8_t>(m_file[at + (m_bigEndian ? i : size - 1 - i)]);
            value = value << 8 | byte;
        }
        return value;
    }

private:
    std::string_view m_file;
    bool m_bigEndian;
};

class ElfHeaderReader {
public:
    // Keeps a view of the file and a reference to the caller's headers, so both must outlive the
    // reader. The headers are filled as the reading goes on and can be left half filled by a
    // refusal.
    ElfHeaderReader(std::string_view file, ElfHeaders& headers)
        : m_file(file), m_headers(headers) {}

    // The order matters: the identification sets up the layout and m_fields, and ReadHeader checks
    // the program header table, which is why ReadProgramHeaders has nothing left to refuse.
    bool Read() {
        if (!ReadIdentification() || !ReadHeader())
            return false;
        ReadProgramHeaders();
        return ReadSectionHeaders();
    }

    ConversionFault fault;

private:
    // Returns false in every case, so that a check can record its reason and leave in one
    // statement.
    bool Refuse(std::string place, std::string what) {
        fault = {std::move(place), std::move(what)};
        return false;
    }

    std::string Bits() const { return m_layout.wide ? "64-bit" : "32-bit"; }

    bool ReadIdentification() {
        constexpr std::size_t kIdentification = 16;
        if (m_file.size() < kIdentification)
            return Refuse("ELF header", "the file ends after " + std::to_string(m_file.size()) +
                                            " bytes, inside the ELF identification (16 bytes)");
        const auto elfClass = static_cast<std::uint8_t>(m_file[4]);
        const auto byteOrder = static_cast<std::uint8_t>(m_file[5]);
        const auto version = static_cast<std::uint8_t>(m_file[6]);
        if (elfClass != 1 && elfClass != 2)
            return Refuse("ELF header", "ELF class " + std::to_string(elfClass) +
                                            " is neither 32-bit (1) nor 64-bit (2)");
        if (byteOrder != 1 && byteOrder != 2)
            return Refuse("ELF header", "byte order " + std::to_string(byteOrder) +
                                            " is neither little-endian (1) nor big-endian (2)");
        if (version != 1)
            return Refuse("ELF header", "ELF version " + std::to_string(version) + ", not 1");
        // From here on the class decides each size and field position; an entry of the file may be
        // larger than these sizes but not smaller.
        m_layout.wide = elfClass == 2;
        m_layout.headerSize = m_layout.wide ? 64 : 52;
        m_layout.programHeaderSize = m_layout.wide ? 56 : 32;
        m_layout.sectionHeaderSize = m_layout.wide ? 64 : 40;
        // The reader of fields can be made only now that the byte order is known.
        m_fields.emplace(m_file, byteOrder == 2);
        return true;
    }

    // Reads a field that is 4 bytes wide in the 32-bit class and 8 in the 64-bit class. Both
    // positions are needed because such fields push the ones after them further back.
    std::uint64_t Word(std::size_t at32, std::size_t at64) const {
        return m_layout.wide ? m_fields->Read(at64, 8) : m_fields->Read(at32, 4);
    }
    // Reads a field that has 2 bytes in both classes and differs only in where it stands.
    std::uint64_t Half(std::size_t at32, std::size_t at64) const {
        return m_fields->Read(m_layout.wide ? at64 : at32, 2);
    }
    std::uint64_t Field32(std::size_t at) const { return m_fields->Read(at, 4); }

    bool ReadHeader() {
        if (m_file.size() < m_layout.headerSize)
            return Refuse("ELF header", "the file ends after " + std::to_string(m_file.size()) +
                                            " bytes, inside the " + Bits() + " ELF header (" +
                                            std::to_string(m_layout.headerSize) + " bytes)");
        // The entry point stands at 24 in both classes, as the fields before it have the same
        // widths; the positions part after it, where the entry takes 4 or 8 bytes.
        m_headers.entry = Word(24, 24);
        m_programTable = Word(28, 32);
        m_sectionTable = Word(32, 40);
        m_programEntrySize = Half(42, 54);
        m_segmentCount = Half(44, 56);
        m_sectionEntrySize = Half(46, 58);
        m_sectionCount = Half(48, 60);
        m_nameTable = Half(50, 62);
        // The real count has to replace the marker before the checks below use it, and finding it
        // needs the section table's position read above.
        if (m_segmentCount == kExtendedNumbering && !ReadExtendedSegmentCount())
            return false;
        // The image keeps its entry point in 32 bits, so a larger one would be cut to a different
        // address.
        if (m_headers.entry >= kAddressSpace)
            return Refuse("ELF header", "the entry point " + HexAddress(m_headers.entry) +
                                            " does not fit in 32 bits");
        if (m_segmentCount == 0)
            return Refuse("ELF file", "the file has no program headers: it is not a linked "
                                      "program (an object file?) and says nothing about where "
                                      "to load");
        if (m_programEntrySize < m_layout.programHeaderSize)
            return Refuse("ELF header", "program header size " +
                                            std::to_string(m_programEntrySize) +
                                            " is smaller than a " + Bits() + " program header (" +
                                            std::to_string(m_layout.programHeaderSize) + ")");
        // Cannot overflow: the count has at most 32 bits, even when it comes from a section
        // header, and the entry size has 16.
        const std::uint64_t tableSize = std::uint64_t{m_segmentCount} * m_programEntrySize;
        if (!FitsInFile(m_programTable, tableSize, m_file.size()))
            return Refuse("program header table", "its " + std::to_string(m_segmentCount) +
                                                      " entries (" +
                                                      FileBytesText(m_programTable, tableSize) +
                                                      ") run past the end of the file (" +
                                                      FileLengthText(m_file.size()) + ")");
        return true;
    }

    // With 65535 or more segments the count stands in the first section header's sh_info.
    bool ReadExtendedSegmentCount() {
        // The position of sh_info within a section header of each class.
        const std::size_t at = m_layout.wide ? 44 : 28;
        const std::size_t size = 4;
        // The first test keeps the subtraction from wrapping, and subtracting avoids a sum with an
        // offset from the file that could wrap itself.
        if (m_sectionTable > m_file.size() || at + size > m_file.size() - m_sectionTable)
            return Refuse("ELF header", "the segment count stands in the first section header, "
                                        "which lies past the end of the file (" +
                                            FileLengthText(m_file.size()) + ")");
        m_segmentCount = m_fields->Read(m_sectionTable + at, size);
        return true;
    }

    // The table was found inside the file: every entry can be read.
    void ReadProgramHeaders() {
        // The count is bounded by the file's length by now, since each entry takes at least 32
        // bytes of it, so a false count cannot ask for endless memory.
        m_headers.segments.reserve(m_segmentCount);
        for (std::size_t index = 0; index < m_segmentCount; ++index) {
            // Steps by the entry size that the file states, not by the size of the known fields,
            // so larger entries are read correctly. With a table at 52 and entries of 32 bytes,
            // entry 2 starts at 116.
            const std::size_t at = m_programTable + index * m_programEntrySize;
            ElfSegment segment;
            segment.index = index;
            segment.type = static_cast<std::uint32_t>(Field32(at));
            // The 64-bit class has its flags between the type and the offset, and so the offset
            // stands at 8 instead of 4.
            segment.offset = Word(at + 4, at + 8);
            segment.virtualAddress = Word(at + 8, at + 16);
            segment.physicalAddress = Word(at + 12, at + 24);
            segment.fileSize = Word(at + 16, at + 32);
            segment.memorySize = Word(at + 20, at + 40);
            m_headers.segments.push_back(segment);
        }
    }

    bool ReadSectionHeaders() {
        if (m_sectionTable == 0)
            return true; // stripped of its section headers
        // A count of 0 can mean that the count did not fit in its field or that there are no
        // sections; the first section header tells which.
        if (m_sectionCount == 0 && !ReadExtendedSectionCount())
            return false;
        // Still no sections after that look: the list stays empty, and the ELF image reader goes
        // by the segments instead.
        if (m_sectionCount == 0)
            return true;
        if (m_sectionEntrySize < m_layout.sectionHeaderSize)
            return Refuse("ELF header", "section header size " +
                                            std::to_string(m_sectionEntrySize) +
                                            " is smaller than a " + Bits() + " section header (" +
                                            std::to_string(m_layout.sectionHeaderSize) + ")");
        // A count larger than the file cannot fit in it, and its product could overflow.
        const std::uint64_t tableSize = m_sectionCount * m_sectionEntrySize;
        if (m_sectionCount > m_file.size() || !FitsInFile(m_sectionTable, tableSize, m_file.size()))
            return Refuse("section header table", "its " + std::to_string(m_sectionCount) +
                                                      " entries (" +
                                                      FileBytesText(m_sectionTable, tableSize) +
                                                      ") run past the end of the file (" +
                                                      FileLengthText(m_file.size()) + ")");
        // With that many sections, the name table's index stands in the first one's sh_link.
        if (m_nameTable == kExtendedIndex)
            m_nameTable = Field32(m_sectionTable + (m_layout.wide ? 40 : 24));
        m_headers.sections.reserve(m_sectionCount);
        for (std::size_t index = 0; index < m_sectionCount; ++index)
            m_headers.sections.push_back(ReadSection(index));
        // An index outside the table costs the file its section names but does not refuse it, as
        // names serve only the messages. Index 0 stands for no name table.
        m_headers.nameTable = m_nameTable < m_sectionCount ? m_nameTable : 0;
        return true;
    }

    // With 65280 or more sections the ELF header's count is 0 and the count stands in the
    // first section header's sh_size. A header size too small for a section header means
    // the file has none.
    bool ReadExtendedSectionCount() {
        if (m_sectionEntrySize < m_layout.sectionHeaderSize)
            return true;
        if (!FitsInFile(m_sectionTable, m_layout.sectionHeaderSize, m_file.size()))
            return Refuse("section header table", "the section count stands in the first "
                                                  "section header, which lies past the end of "
                                                  "the file (" +
                                                      FileLengthText(m_file.size()) + ")");
        // Word takes positions in the file here, the table's start plus the field's place in the
        // entry, because the count is in the first entry.
        m_sectionCount = Word(m_sectionTable + 20, m_sectionTable + 32);
        return true;
    }

    // The caller must have checked the whole table. The flags stand at 8 in both classes, after
    // two 4-byte fields; being wider in the 64-bit class, they move the address from 12 to 16.
    ElfSection ReadSection(std::size_t index) const {
        const std::size_t at = m_sectionTable + index * m_sectionEntrySize;
        ElfSection section;
        section.index = index;
        section.nameAt = static_cast<std::uint32_t>(Field32(at));
        section.type = static_cast<std::uint32_t>(Field32(at + 4));
        section.flags = Word(at + 8, at + 8);
        section.address = Word(at + 12, at + 16);
        section.offset = Word(at + 16, at + 24);
        section.size = Word(at + 20, at + 32);
        return section;
    }

    std::string_view m_file;
    ElfHeaders& m_headers;
    ElfLayout m_layout;
    // Empty until ReadIdentification succeeds; Word, Half and Field32 use it without asking, so
    // none of them may be called earlier.
    std::optional<ElfFields> m_fields;
    std::uint64_t m_programTable = 0;
    std::uint64_t m_programEntrySize = 0;
    std::uint64_t m_segmentCount = 0;
    std::uint64_t m_sectionTable = 0;
    std::uint64_t m_sectionEntrySize = 0;
    std::uint64_t m_sectionCount = 0;
    std::uint64_t m_nameTable = 0;
};

} // namespace

// Compares with what is left after the start, since at + size could wrap for values taken from a
// file. In a file of 100 bytes, 10 bytes from 90 fit and 11 do not; 0 bytes from 100 fit.
bool FitsInFile(std::uint64_t at, std::uint64_t size, std::size_t fileLength) {
    return at <= fileLength && size <= fileLength - at;
}

std::string FileBytesText(std::uint64_t first, std::uint64_t size) {
    // Asks whether first + size - 1 would pass the largest 64-bit value, without forming the sum.
    // From 0xFFFFFFFFFFFFFFF0, 16 bytes still have a last position to show, but 17 do not.
    if (size - 1 > ~std::uint64_t{0} - first)
        return HexAddress(size) + " bytes from " + HexAddress(first);
    return "bytes " + HexAddress(first) + "-" + HexAddress(first + size - 1);
}

std::string FileLengthText(std::size_t length) {
    return "the file has " + std::to_string(length) + " bytes";
}

// A section without bits, such as .bss, has a size but no bytes in the file, so its size must not
// be taken for contents. Inactive entries and empty sections have nothing to load either.
bool ElfSection::LoadsContents() const {
    return (flags & kAllocated) != 0 && type != kNoBits && type != kInactive && size != 0;
}

bool ElfSection::IsThreadLocal() const {
    return (flags & kThreadLocal) != 0;
}

// Clears what the caller's headers held before, so that nothing of an earlier file stays. The
// fault is written only on failure.
bool ReadElfHeaders(std::string_view file, ElfHeaders& headers, ConversionFault& fault) {
    headers = {};
    ElfHeaderReader reader(file, headers);
    if (reader.Read())
        return true;
    fault = std::move(reader.fault);
    return false;
}

// Each problem with the name gives an empty string instead of a fault, so a damaged name table
// does not keep the contents from loading.
std::string ElfSectionName(std::string_view file, const ElfHeaders& headers,
                           const ElfSection& section) {
    if (headers.nameTable == 0 || headers.nameTable >= headers.sections.size())
        return {};
    const ElfSection& names = headers.sections[headers.nameTable];
    // A name table without bits has no text in the file. The other two tests keep both substr
    // calls below within their ranges.
    if (names.type == kNoBits || !FitsInFile(names.offset, names.size, file.size()) ||
        section.nameAt >= names.size)
        return {};
    const std::string_view table = file.substr(names.offset, names.size);
    const std::string_view raw = table.substr(section.nameAt);
    const std::size_t end = raw.find('\0');
    if (end == std::string_view::npos)
        return {}; // not ended inside its table
    std::string name(raw.substr(0, std::min(end, kMostNameBytes)));
    // Where char is signed, bytes from 0x80 up are negative and caught by the first test; where it
    // is unsigned, the second one catches them. A space is replaced too, so a shown name has no
    // gaps.
    for (char& c : name) {
        if (c <= ' ' || c >= 0x7F)
            c = '?';
    }
    return name;
}

std::string ElfSectionPlace(std::size_t index, const std::string& name) {
    const std::string place = "section " + std::to_string(index);
    return name.empty() ? place : place + " (" + name + ")";
}

} // namespace quelvar

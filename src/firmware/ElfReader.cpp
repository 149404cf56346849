#include "firmware/ElfReader.h"

#include "firmware/ShownText.h"

#include <cstdint>
#include <string_view>

namespace quelvar {

namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;
constexpr std::uint32_t kLoadSegment = 1;            // PT_LOAD
constexpr std::uint16_t kExtendedNumbering = 0xFFFF; // PN_XNUM

// The fields of the ELF header and program headers that the reader needs, wherever the two
// classes keep them.
struct ElfLayout {
    bool wide = false; // 64-bit
    std::size_t headerSize = 52;
    std::size_t programHeaderSize = 32;
};

// Reads unsigned fields of the file in its byte order; every read is checked against the
// file's length first.
class ElfFields {
public:
    ElfFields(std::string_view file, bool bigEndian) : m_file(file), m_bigEndian(bigEndian) {}

    std::uint64_t Read(std::size_t at, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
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

// `size` (at least 1) bytes of the file from `first`; by their start and size when the
// last of them would lie past the largest 64-bit offset.
std::string Bytes(std::uint64_t first, std::uint64_t size) {
    if (size - 1 > ~std::uint64_t{0} - first)
        return HexAddress(size) + " bytes from " + HexAddress(first);
    return "bytes " + HexAddress(first) + "-" + HexAddress(first + size - 1);
}

std::string FileLength(std::size_t length) {
    return "the file has " + std::to_string(length) + " bytes";
}

class ElfImageReader {
public:
    ElfImageReader(const std::string& file, FirmwareImage& image) : m_file(file), m_image(image) {}

    bool Read() {
        if (!ReadIdentification() || !ReadHeader())
            return false;
        for (std::size_t index = 0; index < m_segments; ++index) {
            if (!ReadSegment(index))
                return false;
        }
        if (m_image.runs.empty())
            return Refuse("ELF file", "no loadable segment has contents in the file: there is "
                                      "nothing to load");
        if (const std::optional<RunOverlap> overlap = SortRuns(m_image)) {
            return Refuse("segment " + std::to_string(overlap->laterPlace),
                          "its contents at " + HexAddressRange(overlap->first, overlap->last) +
                              " overlap those of segment " + std::to_string(overlap->earlierPlace));
        }
        return true;
    }

    ConversionFault fault;

private:
    bool Refuse(std::string place, std::string what) {
        fault = {std::move(place), std::move(what)};
        return false;
    }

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
        m_layout.wide = elfClass == 2;
        m_layout.headerSize = m_layout.wide ? 64 : 52;
        m_layout.programHeaderSize = m_layout.wide ? 56 : 32;
        m_fields.emplace(m_file, byteOrder == 2);
        return true;
    }

    std::uint64_t Word(std::size_t at32, std::size_t at64) const {
        return m_layout.wide ? m_fields->Read(at64, 8) : m_fields->Read(at32, 4);
    }

    bool ReadHeader() {
        const std::string bits = m_layout.wide ? "64-bit" : "32-bit";
        if (m_file.size() < m_layout.headerSize)
            return Refuse("ELF header", "the file ends after " + std::to_string(m_file.size()) +
                                            " bytes, inside the " + bits + " ELF header (" +
                                            std::to_string(m_layout.headerSize) + " bytes)");
        const std::uint64_t entry = Word(24, 24);
        m_table = Word(28, 32);
        const std::uint64_t sectionTable = Word(32, 40);
        const std::size_t entrySize = m_fields->Read(m_layout.wide ? 54 : 42, 2);
        m_segments = m_fields->Read(m_layout.wide ? 56 : 44, 2);
        if (m_segments == kExtendedNumbering && !ReadExtendedCount(sectionTable))
            return false;
        if (entry >= kAddressSpace)
            return Refuse("ELF header",
                          "the entry point " + HexAddress(entry) + " does not fit in 32 bits");
        m_image.entry = static_cast<std::uint32_t>(entry);
        m_image.entryGiven = true;
        if (m_segments == 0)
            return Refuse("ELF file", "the file has no program headers: it is not a linked "
                                      "program (an object file?) and says nothing about where "
                                      "to load");
        if (entrySize < m_layout.programHeaderSize)
            return Refuse("ELF header", "program header size " + std::to_string(entrySize) +
                                            " is smaller than a " + bits + " program header (" +
                                            std::to_string(m_layout.programHeaderSize) + ")");
        m_entrySize = entrySize;
        const std::uint64_t tableSize = std::uint64_t{m_segments} * entrySize;
        if (m_table > m_file.size() || tableSize > m_file.size() - m_table)
            return Refuse("program header table", "its " + std::to_string(m_segments) +
                                                      " entries (" + Bytes(m_table, tableSize) +
                                                      ") run past the end of the file (" +
                                                      FileLength(m_file.size()) + ")");
        return true;
    }

    // With 65535 or more segments the count stands in the first section header's sh_info.
    bool ReadExtendedCount(std::uint64_t sectionTable) {
        const std::size_t at = m_layout.wide ? 44 : 28;
        const std::size_t size = 4;
        if (sectionTable > m_file.size() || at + size > m_file.size() - sectionTable)
            return Refuse("ELF header", "the segment count stands in the first section header, "
                                        "which lies past the end of the file (" +
                                            FileLength(m_file.size()) + ")");
        m_segments = m_fields->Read(sectionTable + at, size);
        return true;
    }

    bool ReadSegment(std::size_t index) {
        const std::size_t at = m_table + index * m_entrySize;
        if (m_fields->Read(at, 4) != kLoadSegment)
            return true;
        const std::uint64_t offset = Word(at + 4, at + 8);
        const std::uint64_t physical = Word(at + 12, at + 24);
        const std::uint64_t fileSize = Word(at + 16, at + 32);
        const std::uint64_t memorySize = Word(at + 20, at + 40);
        const std::string place = "segment " + std::to_string(index);
        if (fileSize == 0)
            return true;
        if (fileSize > memorySize)
            return Refuse(place, "its file size " + HexAddress(fileSize) +
                                     " is larger than its memory size " + HexAddress(memorySize));
        if (offset > m_file.size() || fileSize > m_file.size() - offset)
            return Refuse(place, "its contents (" + Bytes(offset, fileSize) +
                                     " of the file) run past the end of the file (" +
                                     FileLength(m_file.size()) + ")");
        if (physical >= kAddressSpace || fileSize > kAddressSpace - physical)
            return Refuse(place, "its load address " + HexAddress(physical) + " and size " +
                                     HexAddress(fileSize) +
                                     " run past 0xFFFFFFFF: the addresses must fit in 32 bits");
        m_image.runs.push_back({static_cast<std::uint32_t>(physical),
                                static_cast<std::size_t>(offset),
                                static_cast<std::size_t>(fileSize), index, index});
        return true;
    }

    const std::string& m_file;
    FirmwareImage& m_image;
    ElfLayout m_layout;
    std::optional<ElfFields> m_fields;
    std::uint64_t m_table = 0;
    std::size_t m_entrySize = 0;
    std::size_t m_segments = 0;
};

} // namespace

bool ReadElfImage(std::string file, FirmwareImage& image, ConversionFault& fault) {
    FirmwareImage read;
    read.format = FirmwareFormat::Elf;
    read.places = PlaceKind::Segment;
    ElfImageReader reader(file, read);
    if (!reader.Read()) {
        fault = std::move(reader.fault);
        return false;
    }
    read.bytes = std::move(file);
    image = std::move(read);
    return true;
}

} // namespace quelvar

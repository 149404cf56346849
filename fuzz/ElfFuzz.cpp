// libFuzzer target: arbitrary bytes as an ELF file, for ReadElfImage.
//
// A refusal must name one of the reader's places and say what is wrong there. An accepted
// image must pass the checks of ImageChecks.h, hold the file as its bytes, and name the
// header's entry. Its runs are then judged by the headers as read here, without the
// reader's code: with section headers, exactly one run for each section that occupies
// memory and has contents in the file, at the address objcopy would load it, and the bytes
// of the loadable segments that no such section covers counted as left out; without them,
// one run for each loadable segment with contents, at its physical address.

#include "ImageChecks.h"
#include "firmware/ElfReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The fields of an ELF file that the reader has accepted, read without bounds checks.
class Fields {
public:
    explicit Fields(std::string_view file)
        : m_file(file), m_wide(file[4] == 2), m_bigEndian(file[5] == 2) {}

    bool Wide() const { return m_wide; }

    std::uint64_t At(std::uint64_t at, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t byte =
                static_cast<std::size_t>(at) + (m_bigEndian ? i : size - 1 - i);
            value = value << 8 | static_cast<std::uint8_t>(m_file[byte]);
        }
        return value;
    }
    // A field that is 4 bytes long at `at32` in a 32-bit file, 8 bytes at `at64` in a 64-bit one.
    std::uint64_t Word(std::uint64_t at32, std::uint64_t at64) const {
        return m_wide ? At(at64, 8) : At(at32, 4);
    }

private:
    std::string_view m_file;
    bool m_wide;
    bool m_bigEndian;
};

struct Segment {
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t virtualAddress;
    std::uint64_t physicalAddress;
    std::uint64_t fileSize;
    std::uint64_t memorySize;
};

struct Run {
    std::uint64_t address;
    std::uint64_t offset;
    std::uint64_t size;
    std::size_t place;

    bool operator<(const Run& other) const {
        return std::tie(address, place) < std::tie(other.address, other.place);
    }
};

std::vector<Segment> ProgramHeaders(const Fields& fields) {
    const std::uint64_t table = fields.Word(28, 32);
    const std::uint64_t entrySize = fields.At(fields.Wide() ? 54 : 42, 2);
    std::uint64_t count = fields.At(fields.Wide() ? 56 : 44, 2);
    if (count == 0xFFFF)
        count = fields.At(fields.Word(32, 40) + (fields.Wide() ? 44 : 28), 4);
    std::vector<Segment> segments;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + i * entrySize;
        segments.push_back({static_cast<std::uint32_t>(fields.At(at, 4)),
                            fields.Word(at + 4, at + 8), fields.Word(at + 8, at + 16),
                            fields.Word(at + 12, at + 24), fields.Word(at + 16, at + 32),
                            fields.Word(at + 20, at + 40)});
    }
    return segments;
}

bool IsLoad(const Segment& segment) {
    return segment.type == 1 && segment.fileSize != 0;
}

// One run for each loadable segment with contents, at its physical address.
std::vector<Run> SegmentRuns(const std::vector<Segment>& segments) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (IsLoad(segments[i]))
            runs.push_back(
                {segments[i].physicalAddress, segments[i].offset, segments[i].fileSize, i});
    }
    return runs;
}

// The number of section headers: 0 for a file without a section header table.
std::uint64_t SectionCount(const Fields& fields, std::size_t fileSize) {
    const std::uint64_t table = fields.Word(32, 40);
    const std::uint64_t entrySize = fields.At(fields.Wide() ? 58 : 46, 2);
    const std::uint64_t headerSize = fields.Wide() ? 64 : 40;
    if (table == 0)
        return 0;
    std::uint64_t count = fields.At(fields.Wide() ? 60 : 48, 2);
    if (count == 0 && entrySize >= headerSize && table + headerSize <= fileSize)
        count = fields.Word(table + 20, table + 32); // the first header's sh_size
    return count;
}

// Whether [first, first + size) lies in [start, start + length), without a sum that wraps.
bool Inside(std::uint64_t first, std::uint64_t size, std::uint64_t start, std::uint64_t length) {
    return first >= start && first - start <= length && size <= length - (first - start);
}

// Where objcopy loads a section with contents at `offset` that runs at `address`.
std::uint64_t LoadAddress(const std::vector<Segment>& segments, std::uint64_t address,
                          std::uint64_t offset, std::uint64_t size, bool threadLocal) {
    bool everyPhysicalZero = true;
    std::size_t loadable = 0;
    for (const Segment& segment : segments) {
        everyPhysicalZero = everyPhysicalZero && segment.physicalAddress == 0;
        loadable += segment.type == 1 && segment.memorySize != 0 ? 1 : 0;
    }
    if (everyPhysicalZero && loadable > 1)
        return address;
    for (const Segment& segment : segments) {
        const bool kind = threadLocal ? segment.type == 7 : segment.type == 1;
        const bool inFile = Inside(offset, size, segment.offset, segment.fileSize);
        const bool inMemory = Inside(address, size, segment.virtualAddress, segment.memorySize);
        if (kind && inFile && inMemory)
            return segment.physicalAddress + (offset - segment.offset);
    }
    return address;
}

// One run for each section that occupies memory (SHF_ALLOC) and has contents in the file
// (not SHT_NOBITS nor SHT_NULL, not empty), and the bytes of loadable segments that none
// of them covers.
std::vector<Run> SectionRuns(const Fields& fields, const std::vector<Segment>& segments,
                             std::uint64_t count, std::uint64_t& leftOut) {
    const std::uint64_t table = fields.Word(32, 40);
    const std::uint64_t entrySize = fields.At(fields.Wide() ? 58 : 46, 2);
    std::vector<Run> runs;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + i * entrySize;
        const std::uint64_t type = fields.At(at + 4, 4);
        const std::uint64_t flags = fields.Word(at + 8, at + 8);
        const std::uint64_t address = fields.Word(at + 12, at + 16);
        const std::uint64_t offset = fields.Word(at + 16, at + 24);
        const std::uint64_t size = fields.Word(at + 20, at + 32);
        if ((flags & 0x2) == 0 || type == 8 || type == 0 || size == 0)
            continue;
        runs.push_back({LoadAddress(segments, address, offset, size, (flags & 0x400) != 0), offset,
                        size, static_cast<std::size_t>(i)});
    }
    leftOut = 0;
    for (const Segment& segment : segments) {
        if (!IsLoad(segment))
            continue;
        for (std::uint64_t byte = segment.offset; byte < segment.offset + segment.fileSize;
             ++byte) {
            const bool covered = std::any_of(runs.begin(), runs.end(), [byte](const Run& run) {
                return byte >= run.offset && byte - run.offset < run.size;
            });
            leftOut += covered ? 0 : 1;
        }
    }
    return runs;
}

bool IsNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsPlace(const std::string& place) {
    if (place == "ELF header" || place == "program header table" ||
        place == "section header table" || place == "ELF file")
        return true;
    if (place.starts_with("segment "))
        return IsNumber(std::string_view(place).substr(8));
    if (!place.starts_with("section "))
        return false;
    // "section 3", or "section 3 (.text)" with a name of printable characters
    const std::string_view rest = std::string_view(place).substr(8);
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos)
        return IsNumber(rest);
    const std::string_view name = rest.substr(space + 1);
    return IsNumber(rest.substr(0, space)) && name.size() > 2 && name.front() == '(' &&
           name.back() == ')' &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    quelvar::FirmwareImage image;
    quelvar::ConversionFault fault;
    if (!quelvar::ReadElfImage(file, image, fault)) {
        REQUIRE(IsPlace(fault.place));
        REQUIRE(!fault.what.empty());
        return 0;
    }

    REQUIRE(image.format == quelvar::FirmwareFormat::Elf);
    REQUIRE(image.bytes == file);
    REQUIRE(image.placeStretches.empty());
    fuzzcheck::CheckRuns(image);

    const Fields fields(file);
    REQUIRE(image.entryGiven);
    REQUIRE(image.entry == fields.Word(24, 24));
    const std::vector<Segment> segments = ProgramHeaders(fields);
    const std::uint64_t sections = SectionCount(fields, file.size());
    std::uint64_t leftOut = 0;
    std::vector<Run> runs =
        sections == 0 ? SegmentRuns(segments) : SectionRuns(fields, segments, sections, leftOut);
    REQUIRE(image.places ==
            (sections == 0 ? quelvar::PlaceKind::Segment : quelvar::PlaceKind::Section));
    REQUIRE(image.leftOutBytes == leftOut);
    std::sort(runs.begin(), runs.end());
    REQUIRE(runs.size() == image.runs.size());
    std::set<std::size_t> named;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const quelvar::ImageRun& run = image.runs[i];
        REQUIRE(run.address == runs[i].address);
        REQUIRE(run.offset == runs[i].offset);
        REQUIRE(run.size == runs[i].size);
        REQUIRE(run.firstPlace == runs[i].place && run.lastPlace == runs[i].place);
        named.insert(runs[i].place);
    }
    if (sections != 0) {
        REQUIRE(image.placeNames.size() == named.size());
        for (const auto& [place, name] : image.placeNames)
            REQUIRE(named.count(place) == 1 && name.size() <= 64);
    }
    fuzzcheck::CheckRecords(image);
    return 0;
}

// libFuzzer target: arbitrary bytes as an ELF file, for ReadElfImage.
//
// A refusal must name one of the reader's places and say what is wrong there. An accepted
// image must pass the checks of ImageChecks.h, hold the file as its bytes, and have exactly
// one run for each loadable segment with contents in the file, at its physical address and
// file offset, as the program headers read here say; its entry must be the header's.

#include "ImageChecks.h"
#include "firmware/ElfReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    std::uint64_t address;
    std::uint64_t offset;
    std::uint64_t size;
    std::size_t index;

    bool operator<(const Segment& other) const {
        return std::tie(address, index) < std::tie(other.address, other.index);
    }
};

// The loadable segments with contents in the file, by the program headers.
std::vector<Segment> LoadedSegments(const Fields& fields) {
    const std::uint64_t table = fields.Word(28, 32);
    const std::uint64_t entrySize = fields.At(fields.Wide() ? 54 : 42, 2);
    std::uint64_t count = fields.At(fields.Wide() ? 56 : 44, 2);
    if (count == 0xFFFF)
        count = fields.At(fields.Word(32, 40) + (fields.Wide() ? 44 : 28), 4);
    std::vector<Segment> segments;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + i * entrySize;
        if (fields.At(at, 4) != 1)
            continue;
        const Segment segment{fields.Word(at + 12, at + 24), fields.Word(at + 4, at + 8),
                              fields.Word(at + 16, at + 32), static_cast<std::size_t>(i)};
        if (segment.size != 0)
            segments.push_back(segment);
    }
    return segments;
}

bool IsPlace(const std::string& place) {
    if (place == "ELF header" || place == "program header table" || place == "ELF file")
        return true;
    return place.rfind("segment ", 0) == 0 && place.size() > 8 &&
           place.find_first_not_of("0123456789", 8) == std::string::npos;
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
    std::vector<Segment> segments = LoadedSegments(fields);
    std::sort(segments.begin(), segments.end());
    REQUIRE(segments.size() == image.runs.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const quelvar::ImageRun& run = image.runs[i];
        REQUIRE(run.address == segments[i].address);
        REQUIRE(run.offset == segments[i].offset);
        REQUIRE(run.size == segments[i].size);
        REQUIRE(run.firstPlace == segments[i].index && run.lastPlace == segments[i].index);
    }
    fuzzcheck::CheckRecords(image);
    return 0;
}

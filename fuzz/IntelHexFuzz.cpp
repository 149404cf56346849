// libFuzzer target: arbitrary bytes as the text of an Intel HEX file, for IntelHexReader.
//
// The text is read whole, split in two at a point that its first two bytes choose, in
// pieces whose sizes its bytes choose, and in pieces that end just after each ":": each
// reading must give the same image or the same fault. The outcome is judged against a reading
// worked out here without the project's code: whether the text is accepted, the byte at every
// address, the entry. A refusal must name a line of the text. An accepted image must pass the
// checks of ImageChecks.h.

#include "ImageChecks.h"
#include "ImageText.h"
#include "ReferenceHex.h"
#include "firmware/IntelHexReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The reading of the text by the rules of the format, line by line: lines end with CR, LF
// or CR LF; blank lines are passed over; every other line is one record.
struct Reading {
    bool accepted = false;
    std::map<std::uint32_t, std::uint8_t> memory;
    std::optional<std::uint32_t> entry;
    std::size_t lines = 1;
};

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != '\r' && text[pos] != '\n')
            continue;
        lines.push_back(text.substr(start, pos - start));
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Reads one record line into `reading`; false when the line is refused.
bool ReadLine(std::string_view line, Reading& reading, std::uint64_t& base, bool& ended) {
    if (ended || line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
        return false;
    std::vector<unsigned> bytes;
    unsigned sum = 0;
    for (std::size_t pos = 1; pos < line.size(); pos += 2) {
        const int byte = fuzzcheck::ReferencePair(line, pos);
        if (byte < 0)
            return false;
        bytes.push_back(static_cast<unsigned>(byte));
        sum += bytes.back();
    }
    const unsigned count = bytes[0];
    if (bytes.size() != count + 5 || sum % 256 != 0)
        return false;
    const unsigned offset = bytes[1] << 8 | bytes[2];
    const unsigned* data = bytes.data() + 4;
    switch (bytes[3]) {
    case 0x00:
        for (unsigned i = 0; i < count; ++i) {
            const std::uint64_t address = base + offset + i;
            if (address > 0xFFFFFFFF || reading.memory.count(static_cast<std::uint32_t>(address)))
                return false;
            reading.memory[static_cast<std::uint32_t>(address)] =
                static_cast<std::uint8_t>(data[i]);
        }
        return true;
    case 0x01:
        ended = true;
        return count == 0;
    case 0x02:
    case 0x04:
        if (count != 2)
            return false;
        base = std::uint64_t{data[0] << 8 | data[1]} << (bytes[3] == 0x02 ? 4 : 16);
        return true;
    case 0x03:
    case 0x05: {
        if (count != 4)
            return false;
        const std::uint32_t high = data[0] << 8 | data[1];
        const std::uint32_t low = data[2] << 8 | data[3];
        const std::uint32_t entry = bytes[3] == 0x03 ? (high << 4) + low : high << 16 | low;
        if (reading.entry && *reading.entry != entry)
            return false;
        reading.entry = entry;
        return true;
    }
    default:
        return false;
    }
}

Reading ReadByTheRules(std::string_view text) {
    Reading reading;
    const std::vector<std::string_view> lines = SplitLines(text);
    reading.lines = lines.size();
    std::uint64_t base = 0;
    bool ended = false;
    for (const std::string_view line : lines) {
        if (!line.empty() && !ReadLine(line, reading, base, ended))
            return reading;
    }
    reading.accepted = ended && !reading.memory.empty();
    return reading;
}

struct Outcome {
    bool accepted = false;
    quelvar::FirmwareImage image;
    quelvar::ConversionFault fault;

    std::string Text() const {
        return accepted ? quelvar::test::ImageText(image) : fault.place + ": " + fault.what;
    }
};

// Reads `text` in pieces of the sizes `next` gives, stopping where the reader says that
// the rest cannot matter.
template <typename NextSize> Outcome ReadInPieces(std::string_view text, NextSize next) {
    quelvar::IntelHexReader reader(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t size = std::min(next(), text.size() - at);
        if (!reader.Feed(text.substr(at, size)))
            break;
        at += size;
    }
    Outcome outcome;
    outcome.accepted = reader.Finish(outcome.image, outcome.fault);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Outcome whole = ReadInPieces(text, [&text] { return text.size(); });
    const std::string wholeText = whole.Text();

    const std::size_t split = size < 2 ? 0 : (data[0] | data[1] << 8) % (size + 1);
    bool first = true;
    const Outcome halves = ReadInPieces(text, [&] {
        const bool wasFirst = first;
        first = false;
        return wasFirst && split != 0 ? split : size;
    });
    REQUIRE(halves.Text() == wholeText);

    std::size_t piece = 0;
    const Outcome pieces = ReadInPieces(text, [&] {
        const std::size_t at = piece++ % size;
        return 1 + std::size_t{data[at]} * 3;
    });
    REQUIRE(pieces.Text() == wholeText);

    // Pieces that end just after each ":", so that the next piece holds the rest of a record.
    std::size_t cut = 0;
    const Outcome records = ReadInPieces(text, [&] {
        const std::size_t colon = text.find(':', cut);
        const std::size_t end = colon == std::string_view::npos ? size : colon + 1;
        const std::size_t piece = end - cut;
        cut = end;
        return piece;
    });
    REQUIRE(records.Text() == wholeText);

    const Reading expected = ReadByTheRules(text);
    REQUIRE(whole.accepted == expected.accepted);
    if (!whole.accepted) {
        const std::string& place = whole.fault.place;
        REQUIRE(place.rfind("line ", 0) == 0 && !whole.fault.what.empty());
        const std::size_t line = std::stoul(place.substr(5));
        REQUIRE(line >= 1 && line <= expected.lines);
        return 0;
    }

    const quelvar::FirmwareImage& image = whole.image;
    fuzzcheck::CheckRuns(image);
    std::size_t bytes = 0;
    for (const quelvar::ImageRun& run : image.runs) {
        REQUIRE(run.lastPlace <= expected.lines);
        const std::string_view runBytes = image.RunBytes(run);
        for (std::size_t i = 0; i < run.size; ++i) {
            const auto found = expected.memory.find(static_cast<std::uint32_t>(run.address + i));
            REQUIRE(found != expected.memory.end());
            REQUIRE(found->second == static_cast<std::uint8_t>(runBytes[i]));
        }
        bytes += run.size;
    }
    REQUIRE(bytes == expected.memory.size());
    REQUIRE(image.entryGiven == expected.entry.has_value());
    REQUIRE(image.entry == expected.entry.value_or(0));
    fuzzcheck::CheckRecords(image);
    return 0;
}

/*
 * Keeps the written bytes as merged runs and converts them to and from the text of the image file.
 * Write is the one place where runs are created or joined; WriteDataRecord, OfRecords and FromText
 * all go through it, so the rule that runs never touch holds for each of them. Equality and
 * identical texts depend on that rule.
 */
#include "module-sim/ModuleImage.h"

#include "module-sim/HexDigits.h"
#include "module-sim/ModuleRecord.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quelvar::modulesim {

void ModuleImage::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    // An empty run would make two images with the same bytes unequal.
    if (bytes.empty())
        return;
    const std::uint64_t start = address;
    const std::uint64_t end = start + bytes.size();

    // The first run that overlaps or touches [start, end): the one before start when it
    // reaches start, otherwise the first run from start on.
    auto first = m_runs.upper_bound(start);
    // upper_bound skips a run that begins exactly at start, so looking one run back is needed for
    // that case as well.
    if (first != m_runs.begin()) {
        auto before = std::prev(first);
        if (before->first + before->second.size() >= start)
            first = before;
    }
    auto last = first; // one past the last run that overlaps or touches
    while (last != m_runs.end() && last->first <= end)
        ++last;

    // Records arrive in address order, so the usual write extends the run before it.
    if (first != last && std::next(first) == last && first->first <= start &&
        first->first + first->second.size() == start) {
        // Exactly one run is involved and it ends at start, so nothing is overwritten and no later
        // run is reached. With 16 bytes at 0x1000, a write at 0x1010 is appended here without
        // building a merged copy.
        first->second.insert(first->second.end(), bytes.begin(), bytes.end());
        return;
    }

    std::uint64_t mergedStart = start;
    std::uint64_t mergedEnd = end;
    for (auto run = first; run != last; ++run) {
        mergedStart = std::min(mergedStart, run->first);
        mergedEnd = std::max(mergedEnd, run->first + run->second.size());
    }
    // No gap can remain in the merged range, as every run in it overlaps or touches the new bytes.
    // Runs 0x100..0x103 and 0x108..0x10B with four bytes written at 0x104 become one run of 12
    // bytes at 0x100.
    std::vector<std::uint8_t> merged(mergedEnd - mergedStart);
    for (auto run = first; run != last; ++run)
        std::copy(run->second.begin(), run->second.end(),
                  merged.begin() + static_cast<std::ptrdiff_t>(run->first - mergedStart));
    // Copied after the old runs so that the new bytes win where they overlap.
    std::copy(bytes.begin(), bytes.end(),
              merged.begin() + static_cast<std::ptrdiff_t>(start - mergedStart));
    m_runs.erase(first, last);
    m_runs.emplace(mergedStart, std::move(merged));
}

std::size_t ModuleImage::ByteCount() const {
    std::size_t count = 0;
    for (const auto& [address, bytes] : m_runs)
        count += bytes.size();
    return count;
}

// Taking the first four bytes is only defined when they are there; Evaluate and OfRecords check
// the size beforehand.
void ModuleImage::WriteDataRecord(const ModuleRecord& record) {
    const std::span<const std::uint8_t> bytes = record.Bytes();
    Write(static_cast<std::uint32_t>(BigEndianNumber(bytes.first(kAddressBytes))),
          bytes.subspan(kAddressBytes));
}

ModuleImage ModuleImage::OfRecords(std::span<const std::string_view> records) {
    ModuleImage image;
    for (const std::string_view text : records) {
        const std::optional<ModuleRecord> record = ReadModuleRecord(text);
        if (record && record->type == '3' && record->size >= kAddressBytes)
            image.WriteDataRecord(*record);
    }
    return image;
}

std::string ModuleImage::ToText() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Ten characters a run for the address, the space and the LF, and two for each byte.
    text.reserve(m_runs.size() * 10 + ByteCount() * 2);
    for (const auto& [address, bytes] : m_runs) {
        char head[16];
        std::snprintf(head, sizeof head, "%08X ", static_cast<unsigned>(address));
        text += head;
        for (const std::uint8_t byte : bytes) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
        }
        text += '\n';
    }
    return text;
}

std::optional<ModuleImage> ModuleImage::FromText(std::string_view text) {
    ModuleImage image;
    std::vector<std::uint8_t> bytes;
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos)
            return std::nullopt; // every line is ended
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // Nine characters of address and space plus two a byte make an odd length. A line without
        // bytes has 9 and passes here, but is refused below.
        if (line.size() < 9 || line[8] != ' ' || line.size() % 2 != 1)
            return std::nullopt;
        std::uint32_t address = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::optional<std::uint8_t> digit = HexDigit(line[i]);
            if (!digit)
                return std::nullopt;
            address = address * 16 + *digit;
        }
        bytes.clear();
        for (std::size_t pos = 9; pos < line.size(); pos += 2) {
            const std::optional<std::uint8_t> byte = HexByte(line[pos], line[pos + 1]);
            if (!byte)
                return std::nullopt;
            bytes.push_back(*byte);
        }
        // The sum is 64 bits wide: one byte at FFFFFFFF ends at 0x100000000 and is accepted, two
        // are refused.
        if (bytes.empty() || std::uint64_t{address} + bytes.size() > 0x100000000)
            return std::nullopt;
        image.Write(address, bytes);
    }
    return image;
}

bool WriteImageFile(const std::string& path, const ModuleImage& image) {
    // Written beside the target and renamed over it, so that a reader never sees half a file.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        const std::string text = image.ToText();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffered text, so a write that fails only then still shows in the
        // stream's state below.
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            return false;
        }
    }
    // std::filesystem's rename replaces the target on Windows too, where std::rename refuses.
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

} // namespace quelvar::modulesim

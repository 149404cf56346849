#pragma once

#include "module-sim/ModuleRecord.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::modulesim {

// The bytes the module has written into its flash buffer, address -> byte, kept as
// contiguous runs. A later write to an address replaces the earlier byte. Two images are
// equal when they hold the same bytes at the same addresses, however they were written.
class ModuleImage {
public:
    // Runs in ascending address order; no two runs touch or overlap.
    using Runs = std::map<std::uint64_t, std::vector<std::uint8_t>>;

    // Writes `bytes` from `address` on. Addresses beyond 0xFFFFFFFF are not the module's:
    // the caller keeps every write inside the 32-bit space.
    void Write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Writes the data of a data record (S3) that holds at least its 4-byte address.
    void WriteDataRecord(const ModuleRecord& record);
    void Clear() { m_runs.clear(); }

    // The image that a complete upload of `records` leaves: the data of every data record
    // (S3), in list order, read as the module reads records.
    static ModuleImage OfRecords(std::span<const std::string_view> records);

    bool IsEmpty() const { return m_runs.empty(); }
    const Runs& GetRuns() const { return m_runs; }
    std::size_t ByteCount() const;

    // The image file format: one line per run, in ascending address order, each the run's
    // start address as 8 upper-case hexadecimal digits, one space, then its bytes as
    // upper-case digit pairs, ended by LF. An empty image is an empty text. Equal images
    // give identical texts, so a file can be compared with an expected one byte for byte.
    std::string ToText() const;

    // Reads that format back (lower-case digits and CR LF line ends accepted); nothing for
    // a text that is not in it. Runs that touch are joined, as Write would join them.
    static std::optional<ModuleImage> FromText(std::string_view text);

    bool operator==(const ModuleImage& other) const = default;

private:
    Runs m_runs;
};

// Writes image.ToText() to `path`, replacing the file. False when it cannot be written.
bool WriteImageFile(const std::string& path, const ModuleImage& image);

} // namespace quelvar::modulesim

/*
 * Makes a firmware text and the memory image expected from it out of one table, so a changed
 * record changes both alike.
 */
#include "RunFirmware.h"

#include "SRecordText.h"

#include <cstdint>
#include <vector>

namespace quelvar::test {

namespace {

struct DataRecord {
    std::uint32_t address;
    std::size_t bytes;
    std::uint8_t first; // the data count up from this byte
};

// The first two records join, filling 0x1000 to 0x101F with 0x10 to 0x2F; the third leaves a gap
// before 0x4000.
constexpr DataRecord kData[] = {{0x1000, 16, 0x10}, {0x1010, 16, 0x20}, {0x4000, 8, 0xA0}};

} // namespace

std::string RunFirmwareText() {
    std::string text = "S0030000FC\r\n";
    for (const DataRecord& record : kData)
        text += MakeDataRecord(record.address, record.bytes, record.first) + "\r\n";
    return text + "S70500000000FA\r\n";
}

modulesim::ModuleImage RunFirmwareImage() {
    modulesim::ModuleImage image;
    for (const DataRecord& record : kData) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < record.bytes; ++i)
            bytes.push_back(static_cast<std::uint8_t>(record.first + i));
        image.Write(record.address, bytes);
    }
    return image;
}

} // namespace quelvar::test

#include "FileImage.h"

#include "firmware/RecordList.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace quelvar::test {

modulesim::ModuleImage FileImage(const std::string& text) {
    UploadRecords records;
    EXPECT_TRUE(BuildRecordList(text, records));
    modulesim::ModuleImage image;
    for (const std::string_view record : records) {
        if (record[1] != '3')
            continue;
        const std::uint32_t address =
            static_cast<std::uint32_t>(std::stoul(std::string(record.substr(4, 8)), nullptr, 16));
        std::vector<std::uint8_t> bytes;
        for (std::size_t pos = 12; pos + 2 < record.size(); pos += 2)
            bytes.push_back(static_cast<std::uint8_t>(
                std::stoul(std::string(record.substr(pos, 2)), nullptr, 16)));
        image.Write(address, bytes);
    }
    return image;
}

} // namespace quelvar::test

/*
 * Reads S-record text into an image and an entry address, checking each record's length and
 * checksum on the way. Data records are written at their addresses, and an end record supplies the
 * entry. Broken rules are non-fatal expectations, so reading goes on past them.
 */
#include "SRecordReading.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar::test {

// Skips the "S" and the type digit: index 0 is the count byte, index 1 the characters 4 and 5.
// stoul throws where there is no hex digit.
unsigned RecordByte(std::string_view record, std::size_t index) {
    return static_cast<unsigned>(
        std::stoul(std::string(record.substr(2 + 2 * index, 2)), nullptr, 16));
}

WrittenImage ReadSRecords(std::string_view text) {
    WrittenImage written;
    std::size_t dataBytes = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Either character ends a record, so a CR LF pair leaves an empty piece that is skipped.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view record = text.substr(start, end - start);
        start = end + 1;
        if (record.empty())
            continue;
        const unsigned count = RecordByte(record, 0);
        // The count covers address, data and checksum; the 4 stands for "S", the type and the
        // count's own two digits. "S9030000FC" has count 3 and 10 characters.
        EXPECT_EQ(record.size(), 4 + 2 * count) << record;
        unsigned sum = 0;
        for (unsigned i = 0; i <= count; ++i)
            sum += RecordByte(record, i);
        // The checksum brings the low byte of the sum to FF, as in 03 + 00 + 00 + FC.
        EXPECT_EQ(sum & 0xFF, 0xFFu) << record;
        const char type = record[1];
        if (type == '0' || type == '5' || type == '6')
            continue;
        const std::size_t addressBytes = type == '1' || type == '9'   ? 2
                                         : type == '2' || type == '8' ? 3
                                                                      : 4;
        std::uint32_t address = 0;
        // The high byte comes first: 12 34 gives 0x1234.
        for (std::size_t i = 1; i <= addressBytes; ++i)
            address = address << 8 | RecordByte(record, i);
        if (type == '1' || type == '2' || type == '3') {
            std::vector<std::uint8_t> data;
            // Stops before index `count`, the checksum: an S1 record with count 5 has its data at
            // 3 and 4.
            for (std::size_t i = 1 + addressBytes; i < count; ++i)
                data.push_back(static_cast<std::uint8_t>(RecordByte(record, i)));
            written.image.Write(address, data);
            dataBytes += data.size();
        } else if (type == '7' || type == '8' || type == '9') {
            EXPECT_FALSE(written.entry) << "a second end record: " << record;
            written.entry = address;
        }
    }
    EXPECT_EQ(written.image.ByteCount(), dataBytes) << "records write the same address twice";
    return written;
}

} // namespace quelvar::test

/*
 * Turns a memory image into S-record text. The header, data and end makers each work out a byte
 * count and an address, then share one routine that writes the digits and the checksum.
 * ForEachUploadRecord runs the made records through a RecordOrder and hands the results to a
 * callback, building one data record at a time in a reused string. BuildImageRecordList uses it to
 * fill one text whose room is worked out beforehand, because the list keeps views into that text.
 */
#include "firmware/SRecordMaker.h"

#include "firmware/CountRecord.h"
#include "firmware/RecordOrder.h"

#include <algorithm>
#include <array>

namespace quelvar {

namespace {

// The byte count is a single byte and also covers the 2 address bytes and the checksum, which
// leaves 255 - 2 - 1 = 252 for the name.
constexpr std::size_t kMostHeaderNameBytes = 0xFF - 2 - 1;

// The two upper-case digits of every byte value.
constexpr std::array<std::array<char, 2>, 256> kDigitPairs = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t value = 0; value < 256; ++value)
        pairs[value] = {kDigits[value >> 4], kDigits[value & 0xF]};
    return pairs;
}();

// Appends "S", the type, and the digits of `fields` (byte count first) followed by the
// checksum: the complement of the sum of the bytes.
void AppendRecord(std::string& out, char type, const std::uint8_t* fields, std::size_t count,
                  std::string_view data) {
    const std::size_t start = out.size();
    // Grows to the exact length first and takes the pointer only afterwards, as growing may move
    // the text; for the same reason `data` must not view into `out`.
    out.resize(start + 2 + 2 * (count + data.size() + 1));
    char* digit = out.data() + start;
    *digit++ = 'S';
    *digit++ = type;
    unsigned sum = 0;
    const auto put = [&digit, &sum](std::uint8_t byte) {
        digit[0] = kDigitPairs[byte][0];
        digit[1] = kDigitPairs[byte][1];
        digit += 2;
        sum += byte;
    };
    for (std::size_t i = 0; i < count; ++i)
        put(fields[i]);
    for (const char byte : data)
        put(static_cast<std::uint8_t>(byte));
    // The cast keeps the low byte: for an end record with entry 0 the bytes 05 00 00 00 00 sum to
    // 5, so the checksum is FA and the record S70500000000FA.
    put(static_cast<std::uint8_t>(~sum));
}

// The count covers address, data and checksum, so 32 data bytes give 37 (hex 25); more than 250
// would wrap around in its byte. The address goes highest byte first.
std::array<std::uint8_t, 5> CountAndAddress(std::size_t dataBytes, std::uint32_t address) {
    return {static_cast<std::uint8_t>(4 + dataBytes + 1), static_cast<std::uint8_t>(address >> 24),
            static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address)};
}

std::size_t DataRecordLength(std::size_t dataBytes) {
    return 2 + 2 * (1 + 4 + dataBytes + 1);
}

// The length of all the records' texts of an upload of `image`.
std::size_t RecordTextLength(const FirmwareImage& image, std::size_t headerLength,
                             std::size_t endLength, std::size_t& recordCount) {
    std::size_t dataRecords = 0;
    std::size_t length = headerLength + endLength;
    for (const ImageRun& run : image.runs) {
        // A run of 70 bytes makes two full records of 78 characters and one of 26 for the last 6
        // bytes.
        const std::size_t whole = run.size / kMadeRecordDataBytes;
        const std::size_t rest = run.size % kMadeRecordDataBytes;
        dataRecords += whole + (rest != 0 ? 1 : 0);
        length += whole * DataRecordLength(kMadeRecordDataBytes);
        if (rest != 0)
            length += DataRecordLength(rest);
    }
    // Rounded up, so that a last, partly filled group gets its count record too; without data
    // records there is none.
    const std::size_t countRecords = (dataRecords + kMaxRecordsPerCount - 1) / kMaxRecordsPerCount;
    recordCount = 2 + dataRecords + countRecords;
    return length + countRecords * MakeCountRecord(1).size();
}

} // namespace

std::string MakeHeaderRecord(std::string_view name) {
    name = name.substr(0, std::min(name.size(), kMostHeaderNameBytes));
    const std::array<std::uint8_t, 3> fields{static_cast<std::uint8_t>(2 + name.size() + 1), 0, 0};
    std::string record;
    AppendRecord(record, '0', fields.data(), fields.size(), name);
    return record;
}

void AppendDataRecord(std::string& out, std::uint32_t address, std::string_view data) {
    const std::array<std::uint8_t, 5> fields = CountAndAddress(data.size(), address);
    AppendRecord(out, '3', fields.data(), fields.size(), data);
}

std::string MakeEndRecord(std::uint32_t entry) {
    const std::array<std::uint8_t, 5> fields = CountAndAddress(0, entry);
    std::string record;
    AppendRecord(record, '7', fields.data(), fields.size(), {});
    return record;
}

void ForEachUploadRecord(const FirmwareImage& image, std::string_view name,
                         const std::function<void(std::string_view)>& take) {
    // The order of the record types places the count records, as it does for a file's.
    RecordOrder order;
    UploadRecords accepted;
    const auto pass = [&](std::string_view record) {
        accepted.Clear();
        order.Accept(record, accepted);
        for (const std::string_view entry : accepted)
            take(entry);
    };
    pass(MakeHeaderRecord(name));
    std::string record;
    for (const ImageRun& run : image.runs) {
        const std::string_view bytes = image.RunBytes(run);
        for (std::size_t done = 0; done < bytes.size(); done += kMadeRecordDataBytes) {
            record.clear();
            AppendDataRecord(record, static_cast<std::uint32_t>(run.address + done),
                             bytes.substr(done, kMadeRecordDataBytes));
            pass(record);
        }
    }
    // The data records since the last count must be closed before the end record; this text goes
    // straight to `take`, not through the order.
    if (const std::optional<std::string> closing = order.ClosingCountRecord())
        take(*closing);
    pass(MakeEndRecord(image.entry));
}

void BuildImageRecordList(const FirmwareImage& image, std::string_view name, std::string& text,
                          UploadRecords& records) {
    const std::string header = MakeHeaderRecord(name);
    const std::string end = MakeEndRecord(image.entry);
    std::size_t recordCount = 0;
    // Room for every text at once: the list's views into it must never move.
    text.clear();
    // RecordTextLength must foresee all that ForEachUploadRecord sends: were it too small, a later
    // append could move the text and leave earlier views dangling.
    text.reserve(RecordTextLength(image, header.size(), end.size(), recordCount));
    records.Reserve(recordCount);
    ForEachUploadRecord(image, name, [&text, &records](std::string_view record) {
        const std::size_t at = text.size();
        text.append(record);
        records.Add(std::string_view(text).substr(at));
    });
}

} // namespace quelvar

#include "firmware/RecordList.h"

#include "firmware/CountRecord.h"
#include "firmware/SRecordCheck.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quelvar {

namespace {

// What has been accepted so far, and whether the next record may follow it.
struct RecordOrder {
    bool headerSeen = false;
    bool endSeen = false;
    bool dataSeen = false;
    std::uint32_t countSinceLastCountRecord = 0;

    // Applies the record's type rule; appends what the list gets. False when refused.
    bool Accept(std::string_view record, UploadRecords& records) {
        switch (record[1]) {
        case '0':
            if (headerSeen || endSeen || countSinceLastCountRecord != 0)
                return false;
            records.Add(record);
            headerSeen = true;
            return true;
        case '3':
            if (!headerSeen || endSeen)
                return false;
            records.Add(record);
            dataSeen = true;
            if (++countSinceLastCountRecord == kMaxRecordsPerCount) {
                records.AddOwned(MakeCountRecord(kMaxRecordsPerCount));
                countSinceLastCountRecord = 0;
            }
            return true;
        case '5':
            // The file's own count records are checked but never sent: the list carries
            // the ones made here, which match what is actually sent.
            return true;
        case '7':
            if (!headerSeen || endSeen || !dataSeen)
                return false;
            records.Add(record);
            endSeen = true;
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool BuildRecordList(const std::string& text, UploadRecords& records) {
    if (text.empty())
        return false;

    RecordOrder order;
    const char* pos = text.data();
    const char* const end = text.data() + text.size();
    while (pos != end) {
        // A record text runs from its first character to the next upper-case "S": line
        // ends and anything else before that "S" belong to it, and the check cuts them off.
        const void* found = std::memchr(pos + 1, 'S', static_cast<std::size_t>(end - pos - 1));
        const char* next = found != nullptr ? static_cast<const char*>(found) : end;

        std::string_view record;
        if (!CheckRecordText(std::string_view(pos, static_cast<std::size_t>(next - pos)), record))
            return false;
        if (!order.Accept(record, records))
            return false;
        pos = next;
    }

    if (!order.headerSeen || !order.endSeen)
        return false;
    // With a whole multiple of 65535 data records the automatic count record already
    // stands before the end record; a count record of 0 would be refused by the module.
    if (order.countSinceLastCountRecord != 0)
        records.InsertOwnedAt(records.GetSize() - 1,
                              MakeCountRecord(order.countSinceLastCountRecord));
    return true;
}

} // namespace quelvar

#include "firmware/RecordList.h"

#include "firmware/CountRecord.h"
#include "firmware/SRecordCheck.h"

#include <cstdint>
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

    // The rule that refused a record of `type` that Accept refused.
    OrderFault BrokenRule(char type) const {
        if (type == '0')
            return OrderFault::SecondHeader;
        if (!headerSeen)
            return type == '3' ? OrderFault::DataBeforeHeader : OrderFault::EndBeforeHeader;
        if (endSeen)
            return type == '3' ? OrderFault::DataAfterEnd : OrderFault::SecondEnd;
        return OrderFault::EndBeforeData;
    }
};

// The number of record texts in `text`: one for the first character and one for each
// "S" after it. Counting stops at `limit`.
std::size_t CountRecordTexts(std::string_view text, std::size_t limit) {
    std::size_t count = 1;
    for (std::size_t pos = text.find('S', 1); pos != std::string_view::npos && count < limit;
         pos = text.find('S', pos + 1))
        ++count;
    return count;
}

// Where the walk through a file text stopped, and the order of the records accepted.
struct Walk {
    std::size_t refusedAt = std::string_view::npos; // npos: every record text passed
    RecordOrder order;
};

// Walks through the record texts of `text`, checking each record and applying its type's
// rule, up to the first one refused. Never inlined, and with an order of its own, so that
// describing a fault, which BuildRecordList does after the walk, cannot weigh on this loop:
// it is what checking a large file costs.
[[gnu::noinline]] Walk WalkRecordTexts(std::string_view text, UploadRecords& records) {
    // A record text runs from its first character to the next upper-case "S": line ends and
    // anything else before that "S" belong to it, and the check cuts them off.
    RecordOrder order;
    for (std::size_t pos = 0; pos != text.size();) {
        std::string_view record;
        std::size_t recordTextLength = 0;
        if (!CheckFirstRecord(text.substr(pos), record, recordTextLength))
            return {pos, order};
        if (!order.Accept(record, records))
            return {pos, order};
        pos += recordTextLength;
    }
    return {std::string_view::npos, order};
}

// What is wrong with the record text at `pos`, which the walk refused with `order` as it
// was then (a refusal leaves the order unchanged).
FileFault DescribeRefusal(std::string_view text, std::size_t pos, const RecordOrder& order) {
    std::string_view record;
    std::size_t recordTextLength = 0;
    if (!CheckFirstRecord(text.substr(pos), record, recordTextLength))
        return RecordTextFault(text, pos);
    return OrderFaultAt(text, pos, order.BrokenRule(record[1]));
}

// Fills `fault`, when asked for, and refuses the text.
template <typename Describe> bool Refuse(FileFault* fault, Describe describe) {
    if (fault != nullptr)
        *fault = describe();
    return false;
}

} // namespace

bool BuildRecordList(const std::string& text, UploadRecords& records, FileFault* fault) {
    if (text.empty())
        return Refuse(fault, [] { return EmptyTextFault(); });

    // Room for all entries at once: growing the list by steps would copy it into fresh
    // memory again and again, and fresh memory is dear (see PreferHugePages). An accepted
    // record text is never shorter than kShortestRecordText, which bounds the reservation
    // for texts that are mostly "S" (and fail early anyway).
    const std::size_t recordTexts = CountRecordTexts(text, text.size() / kShortestRecordText + 1);
    records.Reserve(records.GetSize() + recordTexts + recordTexts / kMaxRecordsPerCount + 1);

    const std::string_view fileText(text);
    const Walk walk = WalkRecordTexts(fileText, records);
    const RecordOrder& order = walk.order;
    if (walk.refusedAt != std::string_view::npos)
        return Refuse(fault, [&] { return DescribeRefusal(fileText, walk.refusedAt, order); });
    if (!order.headerSeen)
        return Refuse(fault, [&] { return OrderFaultAtEnd(fileText, OrderFault::NoHeader); });
    if (!order.endSeen)
        return Refuse(fault, [&] { return OrderFaultAtEnd(fileText, OrderFault::NoEnd); });
    // With a whole multiple of 65535 data records the automatic count record already
    // stands before the end record; a count record of 0 would be refused by the module.
    if (order.countSinceLastCountRecord != 0)
        records.InsertOwnedAt(records.GetSize() - 1,
                              MakeCountRecord(order.countSinceLastCountRecord));
    return true;
}

} // namespace quelvar

#pragma once

#include "firmware/CountRecord.h"
#include "firmware/FileFault.h"
#include "firmware/UploadRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

// The order of the record types in a firmware file: what has been accepted so far, and
// whether the next record may follow it. Count records of the file are checked but never
// kept: the list carries the ones made here, which match what is actually sent.
struct RecordOrder {
    bool headerSeen = false;
    bool endSeen = false;
    bool dataSeen = false;
    std::uint32_t countSinceLastCountRecord = 0;

    // Applies the type rule of a record of `kind`: '0' header, '3' data, '5' count, '7' end.
    // False, with nothing changed, when the rule refuses it.
    bool Take(char kind) {
        switch (kind) {
        case '0':
            if (headerSeen || endSeen || countSinceLastCountRecord != 0)
                return false;
            headerSeen = true;
            return true;
        case '3':
            if (!headerSeen || endSeen)
                return false;
            dataSeen = true;
            return true;
        case '5':
            return true;
        case '7':
            if (!headerSeen || endSeen || !dataSeen)
                return false;
            endSeen = true;
            return true;
        default:
            return false;
        }
    }

    // Applies the record's type rule and appends what the list gets: the record, and after
    // every kMaxRecordsPerCount data records a count record. False, with nothing changed,
    // when the rule refuses the record.
    bool Accept(std::string_view record, UploadRecords& records) {
        const char kind = record[1];
        if (!Take(kind))
            return false;
        if (kind == '5')
            return true;
        records.Add(record);
        if (kind == '3' && ++countSinceLastCountRecord == kMaxRecordsPerCount) {
            records.AddOwned(MakeCountRecord(kMaxRecordsPerCount));
            countSinceLastCountRecord = 0;
        }
        return true;
    }

    // The count record of the data records since the last count record, which stands before
    // the end record; none when there are none. With a whole multiple of 65535 data records
    // the automatic count record already stands there, and a count record of 0 would be
    // refused by the module.
    std::optional<std::string> ClosingCountRecord() const {
        if (countSinceLastCountRecord == 0)
            return std::nullopt;
        return MakeCountRecord(countSinceLastCountRecord);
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

} // namespace quelvar

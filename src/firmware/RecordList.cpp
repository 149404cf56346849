#include "firmware/RecordList.h"

#include "firmware/SRecordCheck.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quelvar {

namespace {

// The number of record texts in `text`: one for the first character and one for each
// "S" after it. Counting stops at `limit`.
std::size_t CountRecordTexts(std::string_view text, std::size_t limit) {
    std::size_t count = 1;
    for (std::size_t pos = text.find('S', 1); pos != std::string_view::npos && count < limit;
         pos = text.find('S', pos + 1))
        ++count;
    return count;
}

// Where a walk through the record texts of a file text stopped, and the order of the
// records accepted up to there.
struct Walk {
    std::size_t refusedAt = std::string_view::npos; // npos: every record text judged passed
    RecordOrder order;
};

// Walks through the record texts of `text` that start in [pos, end), checking each record
// and applying its type's rule, up to the first one refused. Each of them must end within
// `text`: before `end` there is an "S" after it, or `end` is the end of the text. Never
// inlined, and with an order of its own, so that describing a fault, which comes after
// the walk, cannot weigh on this loop: it is what checking a large file costs.
[[gnu::noinline]] Walk WalkRecordTexts(std::string_view text, std::size_t pos, std::size_t end,
                                       RecordOrder order, UploadRecords& records) {
    // A record text runs from its first character to the next upper-case "S": line ends and
    // anything else before that "S" belong to it, and the check cuts them off.
    while (pos < end) {
        std::string_view record;
        std::size_t recordTextLength = 0;
        if (!CheckFirstRecord(text.substr(pos), record, recordTextLength) ||
            !order.Accept(record, records))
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

std::size_t MostRecordListEntries(std::size_t textLength) {
    // An accepted record text is never shorter than kShortestRecordText; a count record
    // follows every kMaxRecordsPerCount data records, and the last one the end record.
    const std::size_t fileRecords = textLength / kShortestRecordText;
    return fileRecords + fileRecords / kMaxRecordsPerCount + 1;
}

bool RecordListBuilder::WalkTo(std::string_view text, std::size_t end) {
    const Walk walk = WalkRecordTexts(text, m_pos, end, m_order, m_records);
    m_order = walk.order;
    m_refused = walk.refusedAt != std::string_view::npos;
    m_pos = m_refused ? walk.refusedAt : end;
    return m_refused;
}

bool RecordListBuilder::IsRefusedWhateverFollows(std::string_view openText) const {
    // The check reads no further than the longest record and the line end after it: once
    // that much has been read, neither its verdict nor that of the order of the types can
    // change, and the rest of the record text only matters to a record that is accepted.
    if (openText.size() <= kLongestRecordText)
        return false;
    std::string_view record;
    if (!CheckRecordText(openText.substr(0, kLongestRecordText + 1), record))
        return true;
    RecordOrder order = m_order;
    UploadRecords unused;
    return !order.Accept(record, unused);
}

bool RecordListBuilder::Advance(std::string_view textSoFar) {
    if (m_refused)
        return true;
    // Every record text that starts before the last "S" read so far ends at or before it,
    // so it is judged there as in the whole text. The first record text starts at 0, every
    // other one at an "S"; there is none in (m_pos, m_searched).
    const std::size_t searchFrom = std::max(m_pos + 1, m_searched);
    m_searched = textSoFar.size();
    if (searchFrom < textSoFar.size()) {
        const std::size_t lastS = textSoFar.substr(searchFrom).rfind('S');
        if (lastS != std::string_view::npos && WalkTo(textSoFar, searchFrom + lastS))
            return true;
    }
    // The record text at m_pos runs on beyond what has been read.
    m_refused = IsRefusedWhateverFollows(textSoFar.substr(m_pos));
    return m_refused;
}

bool RecordListBuilder::Finish(std::string_view text, FileFault* fault) {
    if (text.empty())
        return Refuse(fault, [] { return EmptyTextFault(); });
    if (m_refused || WalkTo(text, text.size()))
        return Refuse(fault, [&] { return DescribeRefusal(text, m_pos, m_order); });
    if (!m_order.headerSeen)
        return Refuse(fault, [&] { return OrderFaultAtEnd(text, OrderFault::NoHeader); });
    if (!m_order.endSeen)
        return Refuse(fault, [&] { return OrderFaultAtEnd(text, OrderFault::NoEnd); });
    if (std::optional<std::string> closing = m_order.ClosingCountRecord())
        m_records.InsertOwnedAt(m_records.GetSize() - 1, std::move(*closing));
    return true;
}

bool BuildRecordList(const std::string& text, UploadRecords& records, FileFault* fault) {
    // Room for all entries at once: growing the list by steps would copy it into fresh
    // memory again and again, and fresh memory is dear (see PreferHugePages). An accepted
    // record text is never shorter than kShortestRecordText, which bounds the reservation
    // for texts that are mostly "S" (and fail early anyway).
    if (!text.empty()) {
        const std::size_t recordTexts =
            CountRecordTexts(text, text.size() / kShortestRecordText + 1);
        records.Reserve(records.GetSize() + recordTexts + recordTexts / kMaxRecordsPerCount + 1);
    }
    return RecordListBuilder(records).Finish(text, fault);
}

} // namespace quelvar

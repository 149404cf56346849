#pragma once

#include "firmware/FileFault.h"
#include "firmware/RecordOrder.h"
#include "firmware/UploadRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// Cuts the firmware file text into records at each upper-case "S", checks every record,
// enforces the order of the record types and places the count records:
//   S0 header, S3 data records (a count record "S503FFFFFE" after every 65535th),
//   the final count record of the data records since the last one, S7 end record.
// S5 records of the file are checked and then left out. `records` is passed empty and
// only appended to; its entries are views into `text`, which must outlive it.
//
// Returns false at the first fault; `records` then holds the entries accepted so far, so
// its size is the number of the record at fault, and `fault`, when given, says where the
// fault is and what it is (it is left alone when the text is accepted).
bool BuildRecordList(const std::string& text, UploadRecords& records, FileFault* fault = nullptr);

// The most entries that the record list of a text of `textLength` characters can have.
std::size_t MostRecordListEntries(std::size_t textLength);

// BuildRecordList for a text that is still being read, so that reading can stop as soon as
// the rest of the file cannot change the outcome: at the first record that is refused
// whatever follows it. A file of junk is then refused at the cost of its first piece.
//
// The text must stay where it is in memory while it grows (a string with room reserved
// for the whole file) and outlive the list, whose entries are views into it.
class RecordListBuilder {
public:
    // `records` is passed empty and only appended to.
    explicit RecordListBuilder(UploadRecords& records) : m_records(records) {}

    // `textSoFar` is the text read so far: at each call the same text, longer. Judges the
    // record texts that it holds whole. True once the text is refused whatever follows:
    // reading can stop there.
    bool Advance(std::string_view textSoFar);

    // Judges the rest of `text`, the whole file text, or the text read when Advance said
    // that the outcome was settled, and gives exactly what BuildRecordList gives for the
    // whole file text: the same result, list and fault. Called once, at the end.
    bool Finish(std::string_view text, FileFault* fault = nullptr);

private:
    // Walks on through the record texts that start before `end`, each of which ends within
    // `text`; true when one is refused.
    bool WalkTo(std::string_view text, std::size_t end);
    // Whether the record text that starts `openText`, and may run on beyond it, is refused
    // whatever follows.
    bool IsRefusedWhateverFollows(std::string_view openText) const;

    UploadRecords& m_records;
    RecordOrder m_order;
    std::size_t m_pos = 0;      // where the first record text not yet accepted starts
    std::size_t m_searched = 0; // (m_pos, m_searched) holds no "S"
    bool m_refused = false;     // the record text at m_pos is refused
};

} // namespace quelvar

// libFuzzer target: arbitrary bytes as the text of a firmware file, for BuildRecordList and
// the record check.
//
// Every result is judged against what the record list must be, worked out here without the
// project's code: the text is cut at each upper-case "S", each cut is judged on its own,
// and the list must hold exactly the accepted records of the file (views into the text, in
// order), the count records it makes itself, and nothing else. A refused text must have a
// reason: a malformed record, one out of order, or a missing header or end record; and a
// description of it, which for a record text exists exactly when the check refuses it.
//
// Input layout: the whole input is tried as the file text. When it holds a NUL byte, the
// text before it (what ReadFirmwareFile hands over for such a file) is tried as well, and
// if that text is accepted and a byte follows the NUL, the data part of the text is
// repeated past 65535 data records, that byte choosing where the last block ends, so that
// the count records made every 65535 data records are exercised too.
//
// The whole input is also fed to the list builder in pieces, as a file is read: the outcome
// must be that of the whole text, wherever the builder stopped the reading.
//
// A violated rule aborts with a message; libFuzzer keeps the input as a reproducer.

#include "ReferenceHex.h"
#include "firmware/RecordList.h"
#include "firmware/RecordTextFault.h"
#include "firmware/SRecordCheck.h"
#include "firmware/UploadRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quelvar::UploadRecords;

constexpr std::uint32_t kBlock = 65535;                // data records per count record
constexpr std::size_t kLargestRepeatedText = 8u << 20; // bounds the time of one run

[[noreturn]] void Fail(const char* condition, int line) {
    std::fprintf(stderr, "RecordListFuzz.cpp:%d: violated: %s\n", line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : Fail(#condition, __LINE__))

int ByteAt(std::string_view text, std::size_t pos) {
    return fuzzcheck::ReferencePair(text, pos);
}

// The exact record at the start of `cut` (an "S" up to the next "S"), or an empty view when
// the cut is not a good record: type S0/S3/S5/S7, at least 10 characters, a CR or LF right
// after 4 + 2N characters (N: the byte count), hexadecimal pairs summing to 0xFF.
std::string_view GoodRecord(std::string_view cut) {
    if (cut.size() < 10 || cut[0] != 'S')
        return {};
    if (cut[1] != '0' && cut[1] != '3' && cut[1] != '5' && cut[1] != '7')
        return {};
    const int count = ByteAt(cut, 2);
    if (count < 0)
        return {};
    const std::size_t length = 4 + 2 * static_cast<std::size_t>(count);
    if (cut.size() <= length || (cut[length] != '\r' && cut[length] != '\n'))
        return {};
    int sum = 0;
    for (std::size_t pos = 2; pos < length; pos += 2) {
        const int value = ByteAt(cut, pos);
        if (value < 0)
            return {};
        sum += value;
    }
    return (sum & 0xFF) == 0xFF ? cut.substr(0, length) : std::string_view();
}

bool IsFileCountRecord(std::string_view cut) {
    return cut[1] == '5' && !GoodRecord(cut).empty();
}

std::string CountRecordText(std::uint32_t count) {
    char text[11];
    const unsigned sum = 3 + (count >> 8) + (count & 0xFF);
    std::snprintf(text, sizeof text, "S503%04X%02X", static_cast<unsigned>(count), ~sum & 0xFF);
    return text;
}

// The record texts as BuildRecordList cuts them: from the start and from every later "S".
std::vector<std::string_view> Cut(std::string_view text) {
    std::vector<std::string_view> cuts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = text.find('S', start + 1);
        if (next == std::string_view::npos)
            next = text.size();
        cuts.push_back(text.substr(start, next - start));
        start = next;
    }
    return cuts;
}

bool IsViewInto(std::string_view text, std::string_view entry) {
    const std::less_equal<const char*> notAfter;
    return notAfter(text.data(), entry.data()) &&
           notAfter(entry.data() + entry.size(), text.data() + text.size());
}

// CheckRecordText must agree with GoodRecord on any text, and leave its output alone when
// it refuses.
void CheckRecordCheck(std::string_view text) {
    const std::string_view untouched = "untouched";
    std::string_view viewed = untouched;
    const bool accepted = quelvar::CheckRecordText(text, viewed);
    const std::string_view expected = GoodRecord(text);

    REQUIRE(accepted == !expected.empty());
    if (accepted)
        REQUIRE(viewed.data() == text.data() && viewed.size() == expected.size());
    else
        REQUIRE(viewed.data() == untouched.data() && viewed.size() == untouched.size());
}

// The description of a record text's fault is worked out apart from the check, by the same
// rules: it must be there exactly when the check refuses the record text. `cut` is a record
// text of `input`, which the description reads on to its end.
void CheckRecordDescription(std::string_view input, std::string_view cut) {
    const std::string_view rest = input.substr(static_cast<std::size_t>(cut.data() - input.data()));
    std::string_view record;
    REQUIRE(quelvar::CheckRecordText(cut, record) ==
            quelvar::DescribeRecordTextFault(rest).empty());
    // So must they for the types of every address width, which convert reads.
    REQUIRE(quelvar::CheckRecordText(cut, record, quelvar::kAnyWidthRecordTypes) ==
            quelvar::DescribeRecordTextFault(rest, 1, quelvar::kAnyWidthRecordTypes).empty());
}

// Checks the list that BuildRecordList left for `text`; `accepted` is what it returned.
// Gives the number of data records in the list.
std::size_t CheckList(std::string_view text, const UploadRecords& records, bool accepted) {
    const std::vector<std::string_view> cuts = Cut(text);
    std::size_t cut = 0; // the next cut of the text the list has to account for
    const auto skipFileCountRecords = [&] {
        while (cut < cuts.size() && IsFileCountRecord(cuts[cut]))
            ++cut;
    };

    std::size_t dataRecords = 0;
    std::uint32_t sinceCountRecord = 0;
    bool endSeen = false;
    for (std::size_t i = 0; i < records.GetSize(); ++i) {
        const std::string_view entry = records[i];
        REQUIRE(entry.size() >= 4 && entry[0] == 'S');
        REQUIRE(entry.find_first_of("\r\n") == std::string_view::npos);

        if (IsViewInto(text, entry)) {
            // A record of the file: the next cut that is not one of the file's count records.
            skipFileCountRecords();
            REQUIRE(cut < cuts.size());
            REQUIRE(entry.data() == cuts[cut].data() && entry == GoodRecord(cuts[cut]));
            ++cut;
            REQUIRE(!endSeen);
            REQUIRE((entry[1] == '0') == (i == 0));
            REQUIRE(entry[1] != '5');
            if (entry[1] == '3') {
                ++dataRecords;
                REQUIRE(++sinceCountRecord <= kBlock);
            } else if (entry[1] == '7') {
                REQUIRE(dataRecords > 0);
                endSeen = true;
            }
        } else {
            // A count record of the list's own: after every 65535 data records, and the final
            // one, before the end record, for the data records since the last.
            REQUIRE(sinceCountRecord > 0);
            REQUIRE(sinceCountRecord == kBlock || (accepted && i + 2 == records.GetSize()));
            REQUIRE(entry == CountRecordText(sinceCountRecord));
            sinceCountRecord = 0;
        }
        // A full block is closed at once, whatever follows.
        if (sinceCountRecord == kBlock) {
            REQUIRE(i + 1 < records.GetSize());
            REQUIRE(!IsViewInto(text, records[i + 1]));
        }
    }
    skipFileCountRecords();

    if (accepted) {
        REQUIRE(cut == cuts.size()); // every record of the file taken or a count record
        REQUIRE(records.GetSize() >= 4);
        REQUIRE(records[0][1] == '0');
        REQUIRE(endSeen && records[records.GetSize() - 1][1] == '7');
        REQUIRE(records[records.GetSize() - 2][1] == '5');
        REQUIRE(sinceCountRecord == 0);
        return dataRecords;
    }

    // Refused: the list holds what was accepted before the fault; find the fault's reason.
    const bool headerSeen = records.GetSize() != 0;
    if (cut == cuts.size()) {
        REQUIRE(!headerSeen || !endSeen); // all records taken: header or end record missing
        return dataRecords;
    }
    const std::string_view faulty = cuts[cut];
    if (GoodRecord(faulty).empty())
        return dataRecords;
    switch (faulty[1]) {
    case '0':
        REQUIRE(headerSeen);
        break;
    case '3':
        REQUIRE(!headerSeen || endSeen);
        break;
    case '7':
        REQUIRE(!headerSeen || endSeen || dataRecords == 0);
        break;
    default:
        Fail("a good count record of the file refused", __LINE__);
    }
    return dataRecords;
}

// Repeats the data part of an accepted text (everything between the header and the end
// record), the last time only in part, so that the longer text has one or two blocks of
// data records and one less, none or one more, as `choice` picks.
//
// The list of the longer text is then known entry by entry: the header, the data records
// of the part once per repeat at their places in the longer text, a count record after
// every 65535th data record and one for the rest, and the end record.
void CheckRepeated(std::string_view text, const UploadRecords& records, std::size_t partDataRecords,
                   unsigned char choice) {
    // With less than a block of data records, the list of the text is the header, the data
    // records, the final count record and the end record (CheckList has checked it).
    if (partDataRecords >= kBlock)
        return;
    const std::size_t size = records.GetSize();
    const auto offsetOf = [&](std::string_view entry) {
        return static_cast<std::size_t>(entry.data() - text.data());
    };
    const std::size_t afterHeader = text.find('S', offsetOf(records[0]) + 1);
    const std::size_t endRecord = offsetOf(records[size - 1]);
    const std::string_view part = text.substr(afterHeader, endRecord - afterHeader);

    const std::size_t wanted = (1 + choice % 2) * kBlock - 1 + choice / 2 % 3;
    const std::size_t repeats = wanted / partDataRecords;
    const std::size_t lastDataRecords = wanted % partDataRecords;
    // The last, partial repeat: the part up to its data record after the last one taken.
    const std::size_t lastLength =
        lastDataRecords == 0 ? 0 : offsetOf(records[lastDataRecords + 1]) - afterHeader;
    if (part.size() * repeats + lastLength > kLargestRepeatedText)
        return;

    std::string repeated(text.substr(0, afterHeader));
    repeated.reserve(text.size() + part.size() * repeats + lastLength);
    for (std::size_t i = 0; i < repeats; ++i)
        repeated += part;
    repeated += part.substr(0, lastLength);
    repeated += text.substr(endRecord);

    UploadRecords longer;
    REQUIRE(quelvar::BuildRecordList(repeated, longer));

    std::size_t next = 0;
    const auto requireView = [&](std::size_t offset, std::size_t length) {
        REQUIRE(next < longer.GetSize());
        const std::string_view entry = longer[next++];
        REQUIRE(entry.data() == repeated.data() + offset && entry.size() == length);
    };
    const auto requireCountRecord = [&](std::uint32_t count) {
        REQUIRE(next < longer.GetSize());
        const std::string_view entry = longer[next++];
        REQUIRE(!IsViewInto(repeated, entry) && entry == CountRecordText(count));
    };

    requireView(offsetOf(records[0]), records[0].size());
    std::uint32_t sinceCountRecord = 0;
    for (std::size_t copy = 0; copy <= repeats; ++copy) {
        const std::size_t dataRecords = copy < repeats ? partDataRecords : lastDataRecords;
        for (std::size_t i = 1; i <= dataRecords; ++i) {
            REQUIRE(records[i][1] == '3');
            requireView(offsetOf(records[i]) + copy * part.size(), records[i].size());
            if (++sinceCountRecord == kBlock) {
                requireCountRecord(kBlock);
                sinceCountRecord = 0;
            }
        }
    }
    if (sinceCountRecord != 0)
        requireCountRecord(sinceCountRecord);
    requireView(afterHeader + repeats * part.size() + lastLength, records[size - 1].size());
    REQUIRE(next == longer.GetSize());
}

// Feeds `text` to the list builder in pieces whose sizes come from the text itself, and
// requires the outcome that BuildRecordList gave for the whole text.
void CheckInPieces(const std::string& text, const UploadRecords& wholeList, bool wholeAccepted,
                   const quelvar::FileFault& wholeFault) {
    const std::string_view all(text);
    UploadRecords records;
    quelvar::RecordListBuilder builder(records);
    std::size_t read = 0;
    for (std::size_t i = 0; read < all.size(); ++i) {
        const std::size_t piece = 1 + static_cast<unsigned char>(all[i % all.size()]) * 3;
        read = std::min(all.size(), read + piece);
        if (builder.Advance(all.substr(0, read)))
            break;
    }
    quelvar::FileFault fault;
    const bool accepted = builder.Finish(all.substr(0, read), &fault);
    REQUIRE(accepted == wholeAccepted);
    REQUIRE(std::equal(records.begin(), records.end(), wholeList.begin(), wholeList.end()));
    REQUIRE(accepted || (fault.line == wholeFault.line && fault.what == wholeFault.what));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    CheckRecordCheck(input);
    for (const std::string_view cut : Cut(input)) {
        CheckRecordCheck(cut);
        CheckRecordDescription(input, cut);
    }

    UploadRecords records;
    quelvar::FileFault fault;
    const bool accepted = quelvar::BuildRecordList(input, records, &fault);
    const auto lineEnds =
        std::count_if(input.begin(), input.end(), [](char c) { return c == '\n' || c == '\r'; });
    REQUIRE(accepted || !fault.what.empty());
    REQUIRE(accepted || fault.line <= static_cast<std::size_t>(lineEnds) + 1);
    CheckList(input, records, accepted);
    CheckInPieces(input, records, accepted, fault);

    const std::size_t nul = input.find('\0');
    if (nul != std::string::npos) {
        const std::string text = input.substr(0, nul);
        UploadRecords fromText;
        const bool accepted = quelvar::BuildRecordList(text, fromText);
        const std::size_t dataRecords = CheckList(text, fromText, accepted);
        if (accepted && nul + 1 < size)
            CheckRepeated(text, fromText, dataRecords, static_cast<unsigned char>(input[nul + 1]));
    }
    return 0;
}

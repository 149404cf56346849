// The record list built while the file text is still being read: whatever the pieces the
// text arrives in, the outcome is the one of the whole text, and the reading may stop only
// where the rest of the text can no longer change it.

#include "SRecordText.h"
#include "firmware/RecordList.h"
#include "firmware/SRecordCheck.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {
namespace {

const std::string H = "S0030000FC";
const std::string D = "S3090000000001020304EC";
const std::string E = "S70500000000FA";
// A record of 255 bytes: its check reads kLongestRecordText characters and the line end.
const std::string kLongest = test::MakeRecord('3', std::string(508, 'A'));
// 600 characters without an upper-case "S": more than the check ever reads at once.
const std::string kJunk = [] {
    std::string junk;
    while (junk.size() < 600)
        junk += "junk without the letter, in lower case: s ";
    return junk.substr(0, 600);
}();

struct Outcome {
    bool accepted = false;
    std::vector<std::string> entries;
    FileFault fault;
    std::size_t read = 0; // characters read when the outcome was known

    bool SameResultAs(const Outcome& other) const {
        return accepted == other.accepted && entries == other.entries &&
               fault.line == other.fault.line && fault.what == other.fault.what;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << (o.accepted ? "accepted" : "refused") << ", " << o.entries.size() << " entries";
    if (!o.accepted)
        out << ", line " << o.fault.line << ": " << o.fault.what;
    return out << ", " << o.read << " characters read";
}

Outcome Whole(const std::string& text) {
    Outcome outcome;
    UploadRecords records;
    outcome.accepted = BuildRecordList(text, records, &outcome.fault);
    outcome.entries.assign(records.begin(), records.end());
    outcome.read = text.size();
    return outcome;
}

// Reads `text` `piece` characters at a time, stopping when the builder says so.
Outcome InPieces(const std::string& text, std::size_t piece) {
    Outcome outcome;
    UploadRecords records;
    RecordListBuilder builder(records);
    const std::string_view all(text);
    std::size_t read = 0;
    while (read < all.size()) {
        read = std::min(all.size(), read + piece);
        if (builder.Advance(all.substr(0, read)))
            break;
    }
    outcome.accepted = builder.Finish(all.substr(0, read), &outcome.fault);
    outcome.entries.assign(records.begin(), records.end());
    outcome.read = read;
    return outcome;
}

// Fragments of firmware files, good and damaged, put together at random: record texts cut
// across pieces anywhere, refusals on either side of the check's reach.
std::string RandomText(std::mt19937& random) {
    static const std::vector<std::string> kFragments = {
        H + "\r\n",
        D + "\r\n",
        D + "\n",
        E + "\r\n",
        "S5030001FB\n",
        test::MakeDataRecord(0x100, 16) + "\r\n",
        kLongest + "\r\n",
        kLongest,                // no line end: refused by what follows it
        kLongest.substr(0, 300), // cut short
        test::WithBadChecksum(D) + "\n",
        "S1050000AABB95\n", // 16-bit addresses
        "\r\n",
        "; comment\n",
        "s3090000000001020304EC\n", // lower case: part of the record text before it
        "\xEF\xBB\xBF",
        "S",
        kJunk,
    };
    std::string text;
    const std::size_t fragments = random() % 9;
    for (std::size_t i = 0; i < fragments; ++i)
        text += kFragments[random() % kFragments.size()];
    return text;
}

TEST(RecordListBuilderTest, AnyPiecesGiveTheOutcomeOfTheWholeText) {
    const std::vector<std::size_t> pieces = {
        1, 2, 7, 64, kLongestRecordText, kLongestRecordText + 1, 1000};
    std::mt19937 random(20261216);
    std::vector<std::string> texts = {
        "",
        H + "\r\n" + D + "\r\n" + E + "\r\n",
        test::MakeFirmwareText(200),
        H + "\r\n" + D + "\r\n" + E + "\r\n" + kJunk, // accepted: the junk ends the end record
        kJunk + H + "\r\n",
    };
    for (int i = 0; i < 3000; ++i)
        texts.push_back(RandomText(random));
    const std::string start = H + "\r\n" + D + "\r\n";
    const std::string end = "\r\n" + D + "\r\n" + E + "\r\n";
    for (int i = 0; i < 1000; ++i) {
        // A header and data first: most fail further on.
        texts.push_back(start);
        texts.back() += RandomText(random);
        // Header, data and end record around the fragments: some of them are accepted.
        texts.push_back(start);
        texts.back().append(RandomText(random)).append(end);
        if (random() % 2 == 0)
            texts.back() += kJunk;
    }

    int accepted = 0;
    for (const std::string& text : texts) {
        const Outcome whole = Whole(text);
        accepted += whole.accepted ? 1 : 0;
        for (const std::size_t piece : pieces) {
            const Outcome inPieces = InPieces(text, piece);
            ASSERT_TRUE(inPieces.SameResultAs(whole))
                << "pieces of " << piece << ": " << inPieces << "\nwhole: " << whole
                << "\ntext: " << testing::PrintToString(text);
        }
    }
    EXPECT_GT(accepted, 50); // the texts reach the end of the walk too
}

// How far a text is read, in pieces of 100 characters, before its outcome is known.
TEST(RecordListBuilderTest, ReadingStopsOnceTheRestCannotChangeTheOutcome) {
    const std::string valid = H + "\r\n" + D + "\r\n" + E + "\r\n";
    const std::string tail = std::string(20, '\n') + valid + kJunk + kJunk;
    const struct {
        const char* name;
        std::string text;
        std::size_t mostRead; // 0: read to the end
    } cases[] = {
        // The check reads at most the longest record and its line end.
        {"JunkFromTheStart", kJunk + tail, kLongestRecordText + 100},
        {"DataRecordFirstThenNoS", D + "\r\n" + kJunk + tail, kLongestRecordText + 100},
        {"RecordCutByJunk", H + "\r\n" + D.substr(0, 12) + kJunk + tail,
         12 + 12 + kLongestRecordText + 100},
        // A refused record text is whole once the next "S" has been read.
        {"BadChecksumThenRecords",
         H + "\r\n" + test::WithBadChecksum(D) + "\r\n" + D + "\r\n" + tail, 200},
        {"SecondHeader", H + "\r\n" + D + "\r\n" + H + "\r\n" + tail, 200},
        // Nothing that has been read is refused whatever follows.
        {"Valid", test::MakeFirmwareText(20), 0},
        {"HeaderThenNoS", H + "\r\n" + kJunk + kJunk, 0},
        {"LongRecordThenNoS", H + "\r\n" + kLongest + "\r\n" + kJunk, 0},
        {"NoEndRecord", H + "\r\n" + D + "\r\n" + kJunk, 0},
    };
    for (const auto& c : cases) {
        const Outcome whole = Whole(c.text);
        const Outcome inPieces = InPieces(c.text, 100);
        EXPECT_TRUE(inPieces.SameResultAs(whole)) << c.name << ": " << inPieces;
        if (c.mostRead == 0)
            EXPECT_EQ(inPieces.read, c.text.size()) << c.name;
        else
            EXPECT_LE(inPieces.read, c.mostRead) << c.name;
    }
}

} // namespace
} // namespace quelvar

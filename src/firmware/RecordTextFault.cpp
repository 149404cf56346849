/*
 * Turns a refused record text into a sentence for the user by going through its parts in order:
 * first character, type, byte count, digits, line end, checksum, overall length. Each step returns
 * at its fault and relies on the earlier ones having passed, so moving one can read past the end
 * of the text or give a misleading reason. The helpers word the messages and keep no state. The
 * conditions have to stay in step with the check in SRecordCheck.cpp, which decides acceptance
 * separately.
 */
#include "firmware/RecordTextFault.h"

#include "firmware/HexText.h"
#include "firmware/SRecordCheck.h"
#include "firmware/ShownText.h"

namespace quelvar {

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsHexDigit(char c) {
    return HexDigitValue(c) != kNotHexDigit;
}

// True when the record's line stops at `pos`: at a line end or at the end of the file text.
bool LineStopsAt(std::string_view rest, std::size_t pos) {
    return pos >= rest.size() || IsLineEnd(rest[pos]);
}

// Only meaningful where LineStopsAt holds: every position inside the text is taken for a line end.
std::string WhatStopsAt(std::string_view rest, std::size_t pos) {
    return pos >= rest.size() ? "the file ends" : "the line ends";
}

// The character at `pos` as a message can show it.
std::string Shown(std::string_view rest, std::size_t pos) {
    return ShownCharacter(rest[pos]);
}

std::string DescribeLineStart(std::string_view rest) {
    if (IsLineEnd(rest[0]))
        return "the first line is empty; the file must begin with a record (\"S...\")";
    if (rest.starts_with("\xEF\xBB\xBF"))
        return "the line begins with a byte order mark (EF BB BF) instead of \"S\"";
    return "the line begins with " + Shown(rest, 0) + " instead of \"S\"";
}

// "S0, S3, S5 and S7": the types of `types`, the last two joined by `last`.
std::string TypeList(RecordTypes types, const char* last) {
    std::string list;
    std::string previous;
    for (char type = '0'; type <= '9'; ++type) {
        if (!types.Has(type))
            continue;
        // A type is added to the list only when the next one turns up, so the final type is still
        // in `previous` after the loop and can be joined by `last`. A set of one type comes out
        // without a joining word.
        if (!previous.empty())
            list += (list.empty() ? "" : ", ") + previous;
        previous = std::string("S") + type;
    }
    return list.empty() ? previous : list + " " + last + " " + previous;
}

std::string DescribeType(std::string_view rest, RecordTypes types) {
    if (LineStopsAt(rest, 1))
        return WhatStopsAt(rest, 1) + " after \"S\", with no record type";
    const char type = rest[1];
    // Where char is signed, bytes from 0x80 up are negative and caught by the first comparison;
    // where it is unsigned, by the second.
    if (type <= ' ' || type >= 0x7F)
        return "\"S\" is followed by " + Shown(rest, 1) + " instead of a record type (" +
               TypeList(types, "or") + ")";
    std::string what = std::string("record type S") + type + " is not accepted (only " +
                       TypeList(types, "and") + " are)";
    // The types of 16-bit and 24-bit addresses: the tool that wrote the file can be told
    // to write 32-bit ones.
    if (kNarrowAddressRecordTypes.Has(type))
        what += ": the file must use 32-bit addresses";
    return what;
}

// Does not test the digits, so both characters must already be known to be hexadecimal.
unsigned PairValue(std::string_view rest, std::size_t pos) {
    return HexDigitValue(rest[pos]) * 16u + HexDigitValue(rest[pos + 1]);
}

} // namespace

char RefusedRecordType(std::string_view rest, RecordTypes types) {
    // The 0 returned here is the null character, not the type '0'. An "S" followed by a non-digit
    // also gives 0, although the check refuses it too.
    if (rest.size() < 2 || rest[0] != 'S' || rest[1] < '0' || rest[1] > '9' || types.Has(rest[1]))
        return 0;
    return rest[1];
}

std::string DescribeRecordTextFault(std::string_view rest, std::size_t firstColumn,
                                    RecordTypes types) {
    const auto column = [firstColumn](std::size_t pos) {
        return "column " + std::to_string(firstColumn + pos);
    };

    if (rest.empty())
        return "the file ends where a record should begin";
    if (rest[0] != 'S')
        return DescribeLineStart(rest);
    if (LineStopsAt(rest, 1) || !types.Has(rest[1]))
        return DescribeType(rest, types);

    for (std::size_t pos = 2; pos < 4; ++pos) {
        if (LineStopsAt(rest, pos))
            return WhatStopsAt(rest, pos) + " after \"" + std::string(rest.substr(0, pos)) +
                   "\", before a whole byte count";
        if (!IsHexDigit(rest[pos]))
            return "the byte count is not hexadecimal: " + Shown(rest, pos) + " at " + column(pos);
    }
    const std::string countText(rest.substr(2, 2));
    const unsigned count = PairValue(rest, 2);
    // Byte count 03 gives 4 + 2 * 3 = 10 characters, as in "S503FFFFFE".
    const std::size_t length = 4 + 2 * std::size_t{count};

    // An "S" inside the record is reported as the digit it is not; it is also where the
    // record's text was cut.
    for (std::size_t pos = 4; pos < length; ++pos) {
        // Tested before the digit, since a line end is no digit either and would be reported as a
        // bad one. `pos` counts from 0, so it equals the number of characters present.
        if (LineStopsAt(rest, pos))
            return "the record is shorter than its byte count says: it has " + std::to_string(pos) +
                   " characters, byte count " + countText + " asks for " + std::to_string(length);
        if (!IsHexDigit(rest[pos]))
            return Shown(rest, pos) + " at " + column(pos) + " is not a hexadecimal digit";
    }
    if (length >= rest.size())
        return "the record has no line end: the file ends right after it";
    if (!IsLineEnd(rest[length]))
        return "the record does not end where its byte count " + countText +
               " says: " + column(length) + " holds " + Shown(rest, length) +
               " instead of the line end";

    // Must come before the checksum: with length 4 the last pair would be the byte count itself.
    if (count == 0)
        return "the byte count is 00: a record holds at least its checksum byte";
    // Adds every pair from the byte count up to, but not including, the checksum. For "S503FFFFFE"
    // that is 03 + FF + FF = 0x201, whose inverted low byte is FE.
    unsigned sum = 0;
    for (std::size_t pos = 2; pos + 2 < length; pos += 2)
        sum += PairValue(rest, pos);
    const unsigned found = PairValue(rest, length - 2);
    const unsigned needed = ~sum & 0xFF;
    if (found != needed)
        return "the checksum is " + TwoHexDigits(found) + ", but the record's bytes need " +
               TwoHexDigits(needed);

    // Only very short records get this far and fail: "S5020AF3" has a correct checksum, but makes
    // 9 characters with a lone LF and is refused, while CR LF makes 10 and passes.
    const std::size_t next = rest.find('S', 1);
    const std::size_t textLength = next == std::string_view::npos ? rest.size() : next;
    if (textLength < kShortestRecordText)
        return "the record and its line end take " + std::to_string(textLength) +
               " characters up to " +
               (next == std::string_view::npos ? "the end of the file" : "the next record") +
               "; at least " + std::to_string(kShortestRecordText) + " are needed";
    return {};
}

} // namespace quelvar

/*
 * Reads Intel HEX text that arrives in pieces and builds a memory image from it. Feed passes each
 * piece to ReadRecords, which finds whole records, counts lines and hands the decoded bytes to
 * ReadRecord; that checks them, then adds data or changes the base address, entry or end line. A
 * record cut off by a piece's end waits in m_pending for the next piece. The first fault stops
 * reading for good, and Finish, called after the last piece, gives the image or that fault.
 */
#include "firmware/IntelHexReader.h"

#include "firmware/HexText.h"
#include "firmware/LineFaultText.h"
#include "firmware/ShownText.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

namespace quelvar {

namespace {

// ":", byte count, address, type, checksum: a record without data.
constexpr std::size_t kRecordFrame = 11;
// The longest record, with 255 data bytes.
constexpr std::size_t kLongestRecord = kRecordFrame + std::size_t{2} * 0xFF;

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

enum RecordType : unsigned {
    kData = 0x00,
    kEndOfFile = 0x01,
    kSegmentAddress = 0x02,
    kStartSegment = 0x03,
    kLinearAddress = 0x04,
    kStartLinear = 0x05,
};

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The byte value of every pair of characters, or kNotPair when either is not a hexadecimal
// digit: one look-up a byte, as reading a large file needs.
constexpr std::uint16_t kNotPair = 0x100;
using PairValues = std::array<std::uint16_t, std::size_t{256} * 256>;

PairValues MakePairValues() {
    PairValues table{};
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const unsigned high = HexDigitValue(static_cast<char>(first));
            const unsigned low = HexDigitValue(static_cast<char>(second));
            // Digits are at most 0x0F and kNotHexDigit is 0x10, so one bit test on the OR covers
            // both characters.
            const bool digits = ((high | low) & kNotHexDigit) == 0;
            table[first * 256 + second] =
                digits ? static_cast<std::uint16_t>(high * 16 + low) : kNotPair;
        }
    }
    return table;
}

const PairValues kPairValue = MakePairValues();

// Decodes `count` digit pairs into `bytes`; false when a character is not a digit.
bool DecodePairs(const char* digits, std::size_t count, std::uint8_t* bytes) {
    unsigned faults = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned value = kPairValue[static_cast<unsigned char>(digits[2 * i]) << 8 |
                                          static_cast<unsigned char>(digits[2 * i + 1])];
        // A byte value never sets bit 0x100, so the OR keeps the mark of any bad pair without a
        // branch in the loop.
        faults |= value;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return (faults & kNotPair) == 0;
}

const char* TypeName(unsigned type) {
    switch (type) {
    case kEndOfFile:
        return "type 01 (end of file)";
    case kSegmentAddress:
        return "type 02 (extended segment address)";
    case kStartSegment:
        return "type 03 (start segment address)";
    case kLinearAddress:
        return "type 04 (extended linear address)";
    default:
        return "type 05 (start linear address)";
    }
}

// The bytes each type holds; data records hold any number.
std::size_t TypeLength(unsigned type) {
    return type == kEndOfFile ? 0 : (type == kSegmentAddress || type == kLinearAddress) ? 2 : 4;
}

std::string ColumnText(std::size_t pos) {
    return "column " + std::to_string(pos + 1);
}

// What is wrong with the record text at the start of `text` that is not whole: its line or
// the file ends too early, or a character is not a digit. Empty when nothing is wrong yet.
std::string DescribeShape(std::string_view text, std::size_t length, bool textEnds) {
    // Starts after the ":", which ReadRecords has checked, and stops at the first fault, so what
    // follows can rely on the digits before it.
    for (std::size_t pos = 1; pos < std::min(length, text.size()); ++pos) {
        if (IsLineEnd(text[pos])) {
            // The ":" and eight digits make 9 characters; from there on the byte count is known to
            // be two digits and can be quoted.
            if (pos < 9)
                return "the line ends after " + std::to_string(pos) +
                       " characters, before the byte count, address and record type";
            return "the record is shorter than its byte count says: it has " + std::to_string(pos) +
                   " characters, byte count " + std::string(text.substr(1, 2)) + " asks for " +
                   std::to_string(length);
        }
        if (HexDigitValue(text[pos]) == kNotHexDigit)
            return ShownCharacter(text[pos]) + " at " + ColumnText(pos) +
                   " is not a hexadecimal digit";
    }
    // While more text may follow, a short record is no fault: the empty result makes ReadRecords
    // keep it for the next piece.
    if (text.size() < length && textEnds)
        return "the file ends inside the record: it has " + std::to_string(text.size()) +
               " characters, " +
               (text.size() >= 3 ? "byte count " + std::string(text.substr(1, 2)) + " asks for "
                                 : "a record needs at least ") +
               std::to_string(length);
    if (text.size() > length && !IsLineEnd(text[length]))
        return "the record does not end where its byte count " + std::string(text.substr(1, 2)) +
               " says: " + ColumnText(length) + " holds " + ShownCharacter(text[length]) +
               " instead of the line end";
    return {};
}

} // namespace

IntelHexReader::IntelHexReader(std::size_t fileLength) {
    m_image.format = FirmwareFormat::IntelHex;
    m_image.places = PlaceKind::Line;
    try {
        m_image.bytes.reserve(fileLength / 2);
    } catch (const std::bad_alloc&) {
        // The image grows as it is read instead.
    } catch (const std::length_error&) {
        // The image grows as it is read instead.
    }
}

// Takes the line from m_line, so a caller that blames another line sets m_line first. Returns
// false so that callers can return its result directly.
bool IntelHexReader::Refuse(std::string what) {
    m_refused = true;
    m_fault = {"line " + std::to_string(m_line), std::move(what)};
    return false;
}

bool IntelHexReader::Feed(std::string_view piece) {
    if (m_refused)
        return false;
    if (!m_pending.empty()) {
        // Only as much of the piece as the pending record can need.
        const std::size_t pending = m_pending.size();
        const std::size_t taken = std::min(piece.size(), kLongestRecord + 1);
        m_pending.append(piece.substr(0, taken));
        const std::size_t read = ReadRecords(m_pending, false);
        if (m_refused)
            return false;
        // The record is still unfinished, so the piece was shorter than kLongestRecord + 1 and is
        // already in m_pending as a whole.
        if (read < pending) {
            m_pending.erase(0, read);
            return true;
        }
        m_pending.clear();
        // The appended text may have held further whole records, which must not be read twice:
        // with 30 characters pending and 120 read, the piece goes on at offset 90.
        piece.remove_prefix(read - pending);
    }
    const std::size_t read = ReadRecords(piece, false);
    if (m_refused)
        return false;
    m_pending.assign(piece.substr(read));
    return true;
}

std::size_t IntelHexReader::ReadRecords(std::string_view text, bool textEnds) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n' || c == '\r') {
            // CR LF is one line end: the CR counts the line, the LF after it does not. The flag is
            // a member because a piece may end between the two.
            if (c == '\r' || !m_afterCr)
                ++m_line;
            m_afterCr = c == '\r';
            ++pos;
            continue;
        }
        m_afterCr = false;
        const std::string_view rest = text.substr(pos);
        if (c != ':') {
            Refuse("the line begins with " + ShownCharacter(c) + " instead of \":\"");
            return pos;
        }
        if (m_endLine != 0) {
            Refuse("a record after the end-of-file record (type 01) of line " +
                   std::to_string(m_endLine));
            return pos;
        }
        // The byte count says how long the record is; its line end must follow.
        std::size_t length = kRecordFrame;
        // Until both count digits are there and valid, the shortest length stands. Byte count 10
        // gives 11 + 2 * 16 = 43 characters.
        if (rest.size() >= 3 && HexDigitValue(rest[1]) != kNotHexDigit &&
            HexDigitValue(rest[2]) != kNotHexDigit)
            length = kRecordFrame + 2 * std::size_t{HexToInt(rest.substr(1, 2))};
        // The character after the record must be there too, to show that the line ends, except at
        // the end of the text.
        const bool whole = rest.size() > length || (textEnds && rest.size() == length);
        RecordBytes bytes;
        // Two digits a byte after the ":": 43 characters give 21 bytes, and the longest record
        // gives 260, which just fills RecordBytes.
        const std::size_t count = (length - 1) / 2;
        if (!whole || (rest.size() > length && !IsLineEnd(rest[length])) ||
            !DecodePairs(rest.data() + 1, count, bytes.data())) {
            // Told only now, so that reading a good record pays for no description.
            const std::string shape = DescribeShape(rest, length, textEnds);
            if (!shape.empty())
                Refuse(shape);
            return pos; // refused, or the next piece goes on with it
        }
        m_lastRecordLine = m_line;
        if (!ReadRecord(bytes, count))
            return pos;
        pos += length;
    }
    return pos;
}

bool IntelHexReader::ReadRecord(const RecordBytes& bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    // All bytes with the checksum must add up to 0 modulo 256. If the others add up to 0x101 and
    // the checksum is 0x02, found - sum has the low byte 0xFF, the value needed.
    if ((sum & 0xFF) != 0) {
        const unsigned found = bytes[count - 1];
        return Refuse("the checksum is " + TwoHexDigits(found) + ", but the record's bytes need " +
                      TwoHexDigits(found - sum));
    }
    const std::size_t size = bytes[0];
    const std::uint32_t offset = bytes[1] * 256u + bytes[2];
    const unsigned type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;
    // Must come before TypeLength and TypeName, which treat an unknown type as 05.
    if (type > kStartLinear)
        return Refuse("record type " + TwoHexDigits(type) +
                      " is not an Intel HEX record type (00 to 05)");
    if (type != kData && size != TypeLength(type))
        return Refuse(std::string("a record of ") + TypeName(type) + " holds " +
                      std::to_string(TypeLength(type)) + " bytes, this one " +
                      std::to_string(size));
    switch (type) {
    case kData:
        return AddData(offset, data, size);
    case kEndOfFile:
        m_endLine = m_line;
        return true;
    case kSegmentAddress:
        // The segment counts 16-byte units: 0x1000 gives base 0x10000. A type 02 or 04 record
        // replaces the base set by either type.
        m_base = std::uint64_t{(data[0] * 256u + data[1])} << 4;
        return true;
    case kLinearAddress:
        m_base = std::uint64_t{(data[0] * 256u + data[1])} << 16;
        return true;
    default: {
        // Type 03 adds its halves because they overlap: F000 and FFF0 give 0xF0000 + 0xFFF0 =
        // 0xFFFF0. In type 05 they are the upper and lower 16 bits.
        const std::uint32_t high = data[0] * 256u + data[1];
        const std::uint32_t low = data[2] * 256u + data[3];
        // CS:IP for a start segment address, as the processor would form it.
        const std::uint32_t entry = type == kStartSegment ? (high << 4) + low : (high << 16) | low;
        // m_entryLine tells whether an entry was given, since 0 is a valid entry. Repeating the
        // same address is accepted.
        if (m_entryLine != 0 && entry != m_image.entry)
            return Refuse("a second start address, " + HexAddress(entry) + ", after " +
                          HexAddress(m_image.entry) + " on line " + std::to_string(m_entryLine));
        m_image.entry = entry;
        m_image.entryGiven = true;
        m_entryLine = m_line;
        return true;
    }
    }
}

bool IntelHexReader::AddData(std::uint32_t offset, const std::uint8_t* data, std::size_t size) {
    // An empty data record adds no run, so a file with no other data records is refused in Finish
    // as holding no data.
    if (size == 0)
        return true;
    const std::uint64_t address = m_base + offset;
    // Data may end exactly at the top: 16 bytes at 0xFFFFFFF0 add up to 2^32 and pass, 17 do not.
    if (address + size > kAddressSpace)
        return Refuse(PastAddressSpaceText(address, size));
    m_image.AppendLineData(static_cast<std::uint32_t>(address),
                           std::string_view(reinterpret_cast<const char*>(data), size), m_line);
    return true;
}

bool IntelHexReader::Finish(FirmwareImage& image, ConversionFault& fault) {
    if (!m_refused && !m_pending.empty()) {
        // The last record may lack a line end, so it is read again with textEnds set; one still
        // incomplete is now refused.
        const std::string pending = std::move(m_pending);
        m_pending.clear();
        ReadRecords(pending, true);
    }
    if (!m_refused && m_endLine == 0) {
        m_line = m_lastRecordLine;
        Refuse("the file ends without an end-of-file record (type 01)");
    }
    if (!m_refused && m_image.runs.empty()) {
        m_line = m_endLine;
        Refuse("the file holds no data: no data record (type 00) comes before its end-of-file "
               "record");
    }
    if (!m_refused) {
        // Overlaps are looked for once all runs are known, as records may come in any address
        // order.
        if (const std::optional<RunOverlap> overlap = SortRuns(m_image)) {
            m_line = overlap->laterPlace;
            Refuse(LineOverlapText(*overlap));
        }
    }
    if (m_refused) {
        fault = m_fault;
        return false;
    }
    image = std::move(m_image);
    return true;
}

} // namespace quelvar

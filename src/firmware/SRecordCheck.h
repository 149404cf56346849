#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace quelvar {

// No record text shorter than this (line end included) passes the check.
inline constexpr std::size_t kShortestRecordText = 10;

// No record is longer than this, line end not included: "S", the type, and 255 bytes
// after the byte count, all as digit pairs.
inline constexpr std::size_t kLongestRecordText = 4 + 2 * 0xFF;

// A set of the record types S0 to S9, named by the character after the "S".
class RecordTypes {
public:
    constexpr RecordTypes(std::initializer_list<char> types) {
        for (const char type : types)
            m_bits = static_cast<std::uint16_t>(m_bits | 1u << (type - '0'));
    }

    constexpr bool Has(char type) const {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(type) - '0');
        return digit < 10 && (m_bits >> digit & 1u) != 0;
    }

private:
    std::uint16_t m_bits = 0;
};

// The record types the module takes: S0 header, S3 data, S5 count, S7 end.
inline constexpr RecordTypes kModuleRecordTypes{'0', '3', '5', '7'};

// The record types of a file of any address width, which quelvar-cli convert reads: the
// module's, S1 and S2 data (16- and 24-bit addresses), S6 count (24 bits), S8 and S9 end.
// S4 is reserved.
inline constexpr RecordTypes kAnyWidthRecordTypes{'0', '1', '2', '3', '5', '6', '7', '8', '9'};

// The types of 16- and 24-bit addresses, which the module does not take.
inline constexpr RecordTypes kNarrowAddressRecordTypes{'1', '2', '8', '9'};

// Checks one record text as cut from the file (an "S" up to the next "S", so normally with
// its line end and whatever follows it): a type of `types`, byte count, a CR or LF right
// after the record, hexadecimal digits and checksum. Addresses and data are not judged
// here; the module does that.
//
// On success `record` is the exact record (4 + 2N characters, no line end), a view into
// `text`. On failure `record` is left unchanged.
bool CheckRecordText(std::string_view text, std::string_view& record,
                     RecordTypes types = kModuleRecordTypes);

// The check that BuildRecordList makes as it walks through a file text. `rest` runs from
// the first character of a record text to the end of the file text; the record is judged
// exactly as CheckRecordText judges that record text, and on success `textLength` is the
// record text's length: up to the next "S" after the record, or to the end of `rest`.
// On failure `record` and `textLength` are left unchanged. Unlike cutting the record text
// first and checking it then, this reads the record's characters once.
bool CheckFirstRecord(std::string_view rest, std::string_view& record, std::size_t& textLength,
                      RecordTypes types = kModuleRecordTypes);

} // namespace quelvar

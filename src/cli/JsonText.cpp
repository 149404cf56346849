/*
 * Appends any bytes to a text as a quoted JSON string. Valid UTF-8 is copied as it stands, and
 * bytes that are not part of a valid sequence are escaped one by one, so the output is valid UTF-8
 * whatever comes in.
 */
#include "cli/JsonText.h"

#include <cstddef>
#include <cstdint>

namespace quelvar::cli {

namespace {

// The length of the valid UTF-8 sequence of two to four bytes at the start of `bytes`,
// or 0 when there is none: overlong forms, surrogates and values above U+10FFFF are not
// valid.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    // The bytes must not be empty, as the first is read unchecked. The cast keeps values from 0x80
    // up positive where char is signed.
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const auto continuation = [&](std::size_t i) {
        return i < bytes.size() && (at(i) & 0xC0) == 0x80;
    };
    const std::uint8_t lead = at(0);
    std::size_t length = 0;
    std::uint8_t secondMin = 0x80;
    std::uint8_t secondMax = 0xBF;
    // 0xC0 and 0xC1 could start only overlong forms, so they fall through to the 0 below, as do
    // stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondMin = 0xA0; // overlong below U+0800
        if (lead == 0xED)
            secondMax = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondMin = 0x90; // overlong below U+10000
        if (lead == 0xF4)
            secondMax = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // The narrowed range applies to the second byte alone: E0 80 80 fails because 80 is below A0.
    // A sequence cut off by the end of the text fails too.
    if (!continuation(1) || at(1) < secondMin || at(1) > secondMax)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(i))
            return 0;
    return length;
}

void AppendByteEscape(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

} // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte >= 0x80) {
            const std::size_t length = Utf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                AppendByteEscape(out, byte);
                // Moves on by one byte, so what follows is judged afresh: in E2 82 41 the first
                // two bytes are escaped and the A is kept.
                ++i;
            } else {
                out.append(bytes.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // JSON requires escapes for the control characters below 0x20 that have no short form
            // above.
            if (byte < 0x20)
                AppendByteEscape(out, byte);
            else
                out.push_back(static_cast<char>(byte));
            break;
        }
        ++i;
    }
    out.push_back('"');
}

} // namespace quelvar::cli

/*
 * Reads one line of text as a single flat JSON object whose values are strings or integers, and
 * refuses whatever else it meets with a reason in words. The entry function builds a parser over
 * the line and asks it for the object; that walk reads names and values in turn through helpers
 * which share one read position. Each helper starts where the last one stopped, so the order of
 * calls is the grammar. The first failure ends the parse, and the error text is written only then.
 */
#include "JsonLine.h"

#include <cstdint>

namespace quelvar::test {

namespace {

// Good for one parse, since the position is never set back to the start. It holds a view and not a
// copy, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<JsonObject> Object(std::string& error) {
        JsonObject object;
        SkipSpace();
        if (!Take('{'))
            return Fail(error, "no object");
        SkipSpace();
        // An empty object is settled here, because the loop below asks for a name first. That is
        // also why {"a":1,} is refused: after the comma a name must follow.
        if (!Take('}')) {
            do {
                SkipSpace();
                std::string name;
                if (!String(name, error))
                    return std::nullopt;
                SkipSpace();
                if (!Take(':'))
                    return Fail(error, "no ':' after a name");
                SkipSpace();
                JsonValue value;
                // A quote chooses a string and everything else must be an integer, so true, null,
                // arrays and nested objects end as "not an integer".
                if (Peek() == '"') {
                    std::string text;
                    if (!String(text, error))
                        return std::nullopt;
                    value = text;
                } else {
                    long long number = 0;
                    if (!Integer(number, error))
                        return std::nullopt;
                    value = number;
                }
                // emplace leaves an existing entry alone and reports false, which turns a repeated
                // name into an error instead of letting one value win silently.
                if (!object.emplace(name, value).second)
                    return Fail(error, "name given twice: " + name);
                SkipSpace();
            } while (Take(','));
            if (!Take('}'))
                return Fail(error, "object not closed");
        }
        SkipSpace();
        // Without this check a line holding a valid object and then more text would pass.
        if (m_pos != m_text.size())
            return Fail(error, "text after the object");
        return object;
    }

private:
    static std::nullopt_t Fail(std::string& error, const std::string& reason) {
        error = reason;
        return std::nullopt;
    }

    // Gives the byte as 0 to 255, or -1 at the end of the text. The cast keeps bytes from 0x80 up
    // from turning negative where char is signed and being mistaken for the end.
    int Peek() const {
        return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1;
    }
    // Moves on only when the byte matches, so a failed attempt leaves the position for the caller
    // to try something else.
    bool Take(char c) {
        if (Peek() != static_cast<unsigned char>(c))
            return false;
        ++m_pos;
        return true;
    }
    void SkipSpace() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')
            ++m_pos;
    }

    // Reads only an optional minus and digits. For 1.5 it stops at the point with 1, and the
    // object then fails because neither a comma nor a brace follows.
    bool Integer(long long& number, std::string& error) {
        const bool negative = Take('-');
        const std::size_t start = m_pos;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_pos;
        const std::string_view digits = m_text.substr(start, m_pos - start);
        // Leading zeros are refused as JSON demands, though 0 itself passes. Eighteen digits fit
        // in a long long whatever they are, so stoll below cannot throw for range.
        if (digits.empty() || (digits.size() > 1 && digits[0] == '0') || digits.size() > 18) {
            error = "not an integer";
            return false;
        }
        number = std::stoll(std::string(digits));
        if (negative)
            number = -number;
        return true;
    }

    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    bool Hex4(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = Peek();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            // The end of the text lands here too, as -1 matches none of the ranges.
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++m_pos;
        }
        return true;
    }

    // One UTF-8 encoded character, decoded and checked: the shortest form, no surrogate,
    // at most U+10FFFF.
    bool RawCharacter(std::string& out) {
        // The caller has ruled out the end of the text; a -1 here would count as a one-byte
        // character.
        const int lead = Peek();
        int length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = static_cast<std::uint32_t>(lead);
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = static_cast<std::uint32_t>(lead & 0x1F);
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = static_cast<std::uint32_t>(lead & 0x0F);
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = static_cast<std::uint32_t>(lead & 0x07);
        } else {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            // The position stays on the lead byte until the whole sequence is accepted, so the
            // caller's error names the byte where the bad character starts.
            if (m_pos + static_cast<std::size_t>(i) >= m_text.size())
                return false;
            const auto next =
                static_cast<unsigned char>(m_text[m_pos + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest code that needs each length, indexed by that length. C0 AF decodes to 0x2F,
        // below the 0x80 for two bytes, and is refused as overlong.
        static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length > 1 && code < kShortest[length])
            return false;
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        out.append(m_text.substr(m_pos, static_cast<std::size_t>(length)));
        m_pos += static_cast<std::size_t>(length);
        return true;
    }

    // Appends the decoded text to out, which may hold a part of it when the result is false.
    bool String(std::string& out, std::string& error) {
        if (!Take('"')) {
            error = "no string";
            return false;
        }
        while (true) {
            const int c = Peek();
            if (c < 0) {
                error = "string not closed";
                return false;
            }
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // JSON allows these bytes only as escapes. 0x7F is not among them and passes raw.
            if (c < 0x20) {
                error = "raw control character in a string";
                return false;
            }
            if (c != '\\') {
                if (!RawCharacter(out)) {
                    error = "invalid UTF-8 at byte " + std::to_string(m_pos);
                    return false;
                }
                continue;
            }
            ++m_pos;
            const int escaped = Peek();
            // Steps on even when the text ended after the backslash; the -1 then reaches the
            // default case, and Peek copes with a position beyond the end.
            ++m_pos;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out.push_back(static_cast<char>(escaped));
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!Hex4(code)) {
                    error = "bad \\u escape";
                    return false;
                }
                // A low half is valid only straight after a high one, where the next branch
                // consumes it, so one met here has no partner.
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    error = "lone low surrogate";
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        error = "lone high surrogate";
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                error = "bad escape";
                return false;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<JsonObject> ParseJsonObjectLine(std::string_view line, std::string& error) {
    return Parser(line).Object(error);
}

} // namespace quelvar::test

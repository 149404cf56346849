// libFuzzer target: quelvar-cli's --json output for texts made of any bytes.
//
// The input drives the JSON host through a run's host operations with texts taken from the
// input: status texts, log lines, message boxes, step icons, progress and the result. Every
// line written must be one valid JSON object (RFC 8259, checked here by a strict parser
// written without the project's code, UTF-8 included), and every text must come back as it
// was given: a valid UTF-8 sequence of the text as it is, every other byte as the character
// of that value (its Latin-1 reading).
//
// Input layout: a sequence of operations, each one byte choosing it and, for the ones with
// texts, the texts that follow, each ending at a 0xFF byte or at the end of the input.

#include "cli/JsonHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quelvar;

[[noreturn]] void Fail(const char* condition, int line) {
    std::fprintf(stderr, "JsonLinesFuzz.cpp:%d: violated: %s\n", line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : Fail(#condition, __LINE__))

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at the start of `text` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = at(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// What a text must read as once the JSON string is decoded.
std::string Expected(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t length = Utf8Length(bytes);
        if (length == 0) {
            AppendUtf8(out, static_cast<std::uint8_t>(bytes[0]));
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

// A strict parser of one JSON object per line: its string members decoded, the others
// kept as their text.
class JsonLine {
public:
    explicit JsonLine(std::string_view text) : m_text(text) {}

    std::map<std::string, std::string> Object() {
        std::map<std::string, std::string> members;
        Space();
        Expect('{');
        Space();
        if (Peek() != '}') {
            while (true) {
                Space();
                std::string name = String();
                Space();
                Expect(':');
                Space();
                std::string value = Peek() == '"' ? String() : Value();
                REQUIRE(members.emplace(std::move(name), std::move(value)).second);
                Space();
                if (Peek() != ',')
                    break;
                ++m_pos;
            }
        }
        Expect('}');
        Space();
        REQUIRE(m_pos == m_text.size());
        return members;
    }

private:
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    void Expect(char c) {
        REQUIRE(Peek() == c);
        ++m_pos;
    }
    void Space() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')
            ++m_pos;
    }

    // Numbers and the literals; the writer puts no arrays or objects inside an event.
    std::string Value() {
        const std::size_t start = m_pos;
        for (const char* literal : {"true", "false", "null"}) {
            if (m_text.substr(m_pos).starts_with(literal)) {
                m_pos += std::string_view(literal).size();
                return std::string(m_text.substr(start, m_pos - start));
            }
        }
        if (Peek() == '-')
            ++m_pos;
        REQUIRE(Peek() >= '0' && Peek() <= '9');
        if (Peek() == '0')
            ++m_pos;
        else
            while (Peek() >= '0' && Peek() <= '9')
                ++m_pos;
        REQUIRE(Peek() != '.' && Peek() != 'e' && Peek() != 'E'); // only integers are written
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::uint32_t Hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            ++m_pos;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            REQUIRE(digit >= 0);
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    std::string String() {
        Expect('"');
        std::string out;
        while (true) {
            REQUIRE(m_pos < m_text.size());
            const auto c = static_cast<std::uint8_t>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return out;
            }
            REQUIRE(c >= 0x20);
            if (c != '\\') {
                const std::size_t length = Utf8Length(m_text.substr(m_pos));
                REQUIRE(length > 0);
                out.append(m_text.substr(m_pos, length));
                m_pos += length;
                continue;
            }
            ++m_pos;
            const char escape = Peek();
            ++m_pos;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = Hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    Expect('\\');
                    Expect('u');
                    const std::uint32_t low = Hex4();
                    REQUIRE(low >= 0xDC00 && low <= 0xDFFF);
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    REQUIRE(code < 0xDC00 || code > 0xDFFF);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                REQUIRE(false);
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    bool Empty() const { return m_rest.empty(); }
    std::uint8_t Byte() {
        if (m_rest.empty())
            return 0;
        const auto byte = static_cast<std::uint8_t>(m_rest[0]);
        m_rest.remove_prefix(1);
        return byte;
    }
    std::string Text() {
        const std::size_t end = m_rest.find('\xFF');
        std::string text(m_rest.substr(0, end));
        m_rest = end == std::string_view::npos ? std::string_view() : m_rest.substr(end + 1);
        return text;
    }

private:
    std::string_view m_rest;
};

// What a line must say: its event and, for texts, the member and the text given.
struct Expectation {
    std::string event;
    std::map<std::string, std::string> texts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = ::open_memstream(&buffer, &length);
    REQUIRE(out != nullptr);

    std::vector<Expectation> expected;
    bool logged = false; // the logger ends a line only after its first one
    {
        Input input(data, size);
        cli::JsonHost host({"firmware.s19", "192.168.0.2", 0}, out);
        while (!input.Empty()) {
            switch (input.Byte() % 7) {
            case 0: {
                const std::string text = input.Text();
                host.SetStatusText(text);
                expected.push_back({"status", {{"text", Expected(text)}}});
                break;
            }
            case 1: {
                const std::string text = input.Text();
                host.Logger().AddLine(text);
                logged = true;
                expected.push_back({"log", {{"text", Expected(text)}}});
                break;
            }
            case 2: {
                const std::string text = input.Text();
                const std::string caption = input.Text();
                const MessageKind kind =
                    input.Byte() % 2 == 0 ? MessageKind::Error : MessageKind::Information;
                host.ShowMessage(text, caption, kind);
                expected.push_back(
                    {"message", {{"text", Expected(text)}, {"caption", Expected(caption)}}});
                break;
            }
            case 3:
                host.SetStepIcon(static_cast<UploadStep>(input.Byte() % 5),
                                 static_cast<StepState>(input.Byte() % 3));
                expected.push_back({"step", {}});
                break;
            case 4:
                host.SetProgressPos(input.Byte());
                expected.push_back({"progress", {}});
                break;
            case 5:
                host.Logger().EndLine();
                if (logged)
                    expected.push_back({"endline", {}});
                break;
            default: {
                UploadOutcome outcome;
                const std::uint8_t choice = input.Byte();
                outcome.succeeded = (choice & 1) != 0;
                if (!outcome.succeeded) {
                    outcome.failedStep = static_cast<UploadStep>(choice / 2 % 5);
                    outcome.reply = static_cast<ModuleReply>(input.Byte() % 11);
                    outcome.cause.kind = static_cast<CauseKind>(input.Byte() % 10);
                    outcome.cause.error = input.Byte();
                }
                host.Result(outcome);
                expected.push_back({"result", {}});
                break;
            }
            }
        }
    }
    REQUIRE(std::fclose(out) == 0);
    const std::string written(buffer, length);
    std::free(buffer);

    std::size_t next = 0;
    for (std::string_view rest = written; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        REQUIRE(end != std::string_view::npos); // every line ends
        const std::map<std::string, std::string> object = JsonLine(rest.substr(0, end)).Object();
        rest.remove_prefix(end + 1);
        const auto event = object.find("event");
        REQUIRE(event != object.end());
        REQUIRE(next < expected.size() && event->second == expected[next].event);
        {
            for (const auto& [member, text] : expected[next].texts) {
                const auto found = object.find(member);
                REQUIRE(found != object.end() && found->second == text);
            }
            ++next;
        }
    }
    REQUIRE(next == expected.size());
    return 0;
}

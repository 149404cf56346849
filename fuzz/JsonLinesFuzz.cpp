// libFuzzer target: quelvar-cli's --json output for texts made of any bytes.
//
// The input drives the JSON host through a run's host operations with texts taken from the
// input: status texts, log lines, message boxes, step icons, progress and the result. Every
// line written must be one valid JSON object (RFC 8259, UTF-8 included, read by nlohmann/json
// through the tests' strict line reader, so not by the project's own code), and every text
// must come back as it was given: a valid UTF-8 sequence of the text as it is, every other
// byte as the character of that value (its Latin-1 reading).
//
// Input layout: a sequence of operations, each one byte choosing it and, for the ones with
// texts, the texts that follow, each ending at a 0xFF byte or at the end of the input.

#include "JsonLine.h"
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
        std::string error;
        const std::optional<nlohmann::json> object =
            test::ParseJsonObjectLine(rest.substr(0, end), error);
        if (!object)
            std::fprintf(stderr, "not a JSON object line: %s\n", error.c_str());
        REQUIRE(object.has_value());
        rest.remove_prefix(end + 1);
        const auto textIs = [&](const char* member, const std::string& text) {
            const auto found = object->find(member);
            return found != object->end() && found->is_string() &&
                   found->get_ref<const std::string&>() == text;
        };
        REQUIRE(next < expected.size() && textIs("event", expected[next].event));
        for (const auto& [member, text] : expected[next].texts)
            REQUIRE(textIs(member.c_str(), text));
        ++next;
    }
    REQUIRE(next == expected.size());
    return 0;
}

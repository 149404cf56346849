// libFuzzer target: the module's address as text, where the program reads it.
//
// - ParseDottedAddress (the broadcast check's reading) against a reading worked out here:
//   four parts cut at the first three dots, each read as atoi reads it (leading blanks, a
//   sign, digits, clamped to long's range; the text ends at a NUL byte), shifted in.
// - IsBroadcastAddress against that reading, for an adapter list taken from the input.
// - The network socket's check of the module's address: it is refused as a bad address
//   exactly when the text is not four decimal numbers of 0..255 (no leading zeros, nothing
//   else) or is 0.0.0.0. An accepted address is only connected to, which sends nothing.
// - The strict reader (the console's --ip) where it takes the text: the broadcast check reads
//   the same numbers, and the socket takes them written "%d.%d.%d.%d" unless all are 0.
//
// Input layout: the module's address text up to the first newline; the lines after it are
// adapters, each "address mask" (at most four of them).

#include "netlink/BroadcastCheck.h"
#include "netlink/DottedAddress.h"
#include "netlink/UdpSocket.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quelvar;

[[noreturn]] void Fail(const char* condition, int line) {
    std::fprintf(stderr, "DottedAddressFuzz.cpp:%d: violated: %s\n", line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : Fail(#condition, __LINE__))

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's reading of a part, which ends at a NUL byte.
long ReadPart(std::string_view part) {
    part = part.substr(0, part.find('\0'));
    std::size_t pos = 0;
    while (pos < part.size() && IsBlank(part[pos]))
        ++pos;
    bool negative = false;
    if (pos < part.size() && (part[pos] == '+' || part[pos] == '-'))
        negative = part[pos++] == '-';
    // Read up to one past long's largest magnitude; more digits only keep it clamped.
    constexpr unsigned long long kLimit = static_cast<unsigned long long>(LONG_MAX) + 1;
    unsigned long long magnitude = 0;
    bool clamped = false;
    for (; pos < part.size() && part[pos] >= '0' && part[pos] <= '9'; ++pos) {
        const auto digit = static_cast<unsigned>(part[pos] - '0');
        if (clamped || magnitude > (kLimit - digit) / 10)
            clamped = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return clamped || magnitude > static_cast<unsigned long long>(LONG_MAX)
                   ? LONG_MIN
                   : -static_cast<long>(magnitude);
    return clamped || magnitude > static_cast<unsigned long long>(LONG_MAX)
               ? LONG_MAX
               : static_cast<long>(magnitude);
}

std::uint32_t ExpectedValue(std::string_view text) {
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? text.find('.') : std::string_view::npos;
        const std::string_view current = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        value = (value << 8) | static_cast<std::uint32_t>(ReadPart(current));
    }
    return value;
}

// Four decimal numbers of 0..255 without leading zeros, separated by dots, and not 0.0.0.0.
bool IsModuleAddress(std::string_view text) {
    int parts = 0;
    bool allZero = true;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = pos;
        unsigned number = 0;
        while (pos < text.size() && pos - start < 4 && text[pos] >= '0' && text[pos] <= '9')
            number = number * 10 + static_cast<unsigned>(text[pos++] - '0');
        const std::size_t digits = pos - start;
        if (digits == 0 || digits > 3 || number > 255 || (digits > 1 && text[start] == '0'))
            return false;
        allZero = allZero && number == 0;
        if (++parts == 4)
            return pos == text.size() && !allZero;
        if (pos == text.size() || text[pos] != '.')
            return false;
        ++pos;
    }
}

std::vector<LocalAdapter> ParseAdapters(std::string_view lines) {
    std::vector<LocalAdapter> adapters;
    while (!lines.empty() && adapters.size() < 4) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        const std::size_t space = line.find(' ');
        adapters.push_back({"fuzz", std::string(line.substr(0, space)),
                            space == std::string_view::npos ? std::string()
                                                            : std::string(line.substr(space + 1))});
    }
    return adapters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string address(input.substr(0, newline));
    const std::vector<LocalAdapter> adapters = ParseAdapters(
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));

    const std::uint32_t value = ParseDottedAddress(address);
    REQUIRE(value == ExpectedValue(address));

    bool broadcast = address == "255.255.255.255";
    for (const LocalAdapter& adapter : adapters) {
        const std::uint32_t mask = ExpectedValue(adapter.mask);
        broadcast = broadcast || (ExpectedValue(adapter.address) | ~mask) == value;
    }
    REQUIRE(IsBroadcastAddress(address, adapters) == broadcast);

    // The socket reads the text as a C string too.
    const bool valid = IsModuleAddress(std::string_view(address).substr(0, address.find('\0')));
    CUdpSocket socket;
    const bool opened = socket.Open(0, address, 9, 0);
    const bool refusedAsBad = !opened && socket.Failure().kind == CauseKind::BadAddress;
    REQUIRE(refusedAsBad == !valid);

    if (const std::optional<DottedNumbers> numbers = ReadDottedAddress(address)) {
        const DottedNumbers& n = *numbers;
        REQUIRE(value == (std::uint32_t{n[0]} << 24 | std::uint32_t{n[1]} << 16 |
                          std::uint32_t{n[2]} << 8 | n[3]));
        REQUIRE(IsModuleAddress(DottedAddressText(n)) == (n != DottedNumbers{}));
    }
    return 0;
}

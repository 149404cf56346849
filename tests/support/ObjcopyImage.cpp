#include "ObjcopyImage.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <charconv>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvar::test {

namespace {

// A run of the dump: its address and its bytes.
struct DumpRun {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

template <typename Number> std::optional<Number> HexNumber(std::string_view digits) {
    Number value{};
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The runs of objcopy's Verilog dump: "@" and the address start a run, the byte tokens
// after it (two digits each, separated by blanks and line ends) follow from there.
std::optional<std::vector<DumpRun>> ReadDump(std::string_view dump) {
    std::vector<DumpRun> runs;
    constexpr std::string_view kBlanks = " \t\r\n";
    while (true) {
        const std::size_t start = dump.find_first_not_of(kBlanks);
        if (start == std::string_view::npos)
            return runs;
        dump.remove_prefix(start);
        const std::string_view token = dump.substr(0, dump.find_first_of(kBlanks));
        dump.remove_prefix(token.size());

        if (token.front() == '@') {
            const std::optional<std::uint32_t> address = HexNumber<std::uint32_t>(token.substr(1));
            if (!address)
                return std::nullopt;
            runs.push_back({*address, {}});
            continue;
        }
        const std::optional<std::uint8_t> byte =
            token.size() == 2 ? HexNumber<std::uint8_t>(token) : std::nullopt;
        if (!byte || runs.empty())
            return std::nullopt;
        runs.back().bytes.push_back(*byte);
    }
}

} // namespace

modulesim::ModuleImage ObjcopyImage(const std::string& firmwareText) {
    const TempDir dir;
    const std::string firmware = dir.WriteFile("firmware.S19", firmwareText);
    const std::string dump = (dir.Path() / "firmware.vh").string();
    const ProcessResult objcopy =
        RunProcess({QUELVAR_GNU_OBJCOPY, "-I", "srec", "-O", "verilog", firmware, dump});
    if (objcopy.exitCode != 0) {
        ADD_FAILURE() << "objcopy cannot read the firmware text: " << objcopy.err;
        return {};
    }
    const std::optional<std::vector<DumpRun>> runs = ReadDump(ReadWholeFile(dump));
    if (!runs) {
        ADD_FAILURE() << "objcopy wrote a dump that is not in the Verilog format";
        return {};
    }

    modulesim::ModuleImage image;
    for (const DumpRun& run : *runs) {
        const std::size_t before = image.ByteCount();
        image.Write(run.address, run.bytes);
        if (image.ByteCount() != before + run.bytes.size())
            ADD_FAILURE() << "records of the firmware text overlap at 0x" << std::hex << run.address
                          << ": objcopy does not say which of their bytes the module keeps";
    }
    return image;
}

} // namespace quelvar::test

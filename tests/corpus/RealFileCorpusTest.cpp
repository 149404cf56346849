// Firmware files made by tools nobody here wrote, converted by quelvar-cli and by objcopy:
// Cortex-M programs assembled and linked by arm-none-eabi binutils in the layouts of real
// projects, a program of this machine's own, and the Intel HEX files that Debian ships.
// Where objcopy makes an image of a file, quelvar-cli must send exactly that image and name
// the same entry; the files objcopy reads but the module must not take are refused.

#include "ChildProcess.h"
#include "ObjcopyImage.h"
#include "SRecordReading.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProcess;

const std::string kCortexM = QUELVAR_CORTEX_M_DIR;
const std::string kArduinoBootloaders = "/usr/share/arduino/hardware/arduino/avr/bootloaders";
const std::string kMicrobit = "/usr/share/firmware-microbit-micropython/firmware.hex";
const std::string kMissingTools = "(scripts/install-deps installs binutils-arm-none-eabi, "
                                  "arduino-core-avr and firmware-microbit-micropython)";

// Runs a tool that makes or reads a file of the corpus; the test fails when it does not
// succeed, and says what to install when the tool is missing.
bool Run(const std::vector<std::string>& argv) {
    return test::RunTool(argv, kMissingTools);
}

// A file of the corpus and what quelvar-cli must make of it.
struct CorpusFile {
    std::string name; // what it is and who made it
    std::string path;
    std::string objcopy;          // the objcopy that reads it as its makers' tools do
    std::string refusal = {};     // empty: objcopy's image; else words of quelvar-cli's refusal
    std::string inputFormat = {}; // for objcopy, where it cannot tell by itself
    std::string recordTypes = {}; // S-record types the file must hold to prove its point
};

// The Cortex-M program linked in each layout, by the toolchain's assembler and linker.
std::vector<CorpusFile> CortexMFiles(const test::TempDir& dir) {
    const std::string little = (dir.Path() / "app.o").string();
    const std::string big = (dir.Path() / "app-be.o").string();
    if (!Run({QUELVAR_ARM_AS, kCortexM + "/app.s", "-o", little}) ||
        !Run({QUELVAR_ARM_AS, "-EB", kCortexM + "/app.s", "-o", big}))
        return {};
    const struct {
        const char* name;
        const char* script; // none: the toolchain's default script
        bool bigEndian = false;
    } layouts[] = {
        {"flash at the bank's start, .data loaded from flash", "bank-start"},
        {"flash behind a 1 KiB bootloader", "boot1k"},
        {"flash behind a 512-byte bootloader, from address 0", "boot512"},
        {"a table in a second flash bank", "two-banks"},
        {"the toolchain's default script", nullptr},
        {"the toolchain's default script, big-endian", nullptr, true},
    };
    std::vector<CorpusFile> files;
    for (const auto& layout : layouts) {
        const std::string elf =
            (dir.Path() / (std::string(layout.script ? layout.script : "default") +
                           (layout.bigEndian ? "-be" : "") + ".elf"))
                .string();
        std::vector<std::string> argv{QUELVAR_ARM_LD, layout.bigEndian ? "-EB" : "-EL"};
        if (layout.script != nullptr)
            argv.insert(argv.end(), {"-L", kCortexM, "-T", kCortexM + "/" + layout.script + ".ld"});
        else
            argv.insert(argv.end(), {"-e", "reset", "--defsym", "_stack_top=0x20010000"});
        argv.insert(argv.end(), {layout.bigEndian ? big : little, "-o", elf});
        if (Run(argv))
            files.push_back(
                {std::string("Cortex-M ELF, ") + layout.name, elf, QUELVAR_ARM_OBJCOPY});
    }
    return files;
}

// Debian's Intel HEX files: the Arduino bootloaders and the micro:bit's MicroPython.
std::vector<CorpusFile> DebianHexFiles() {
    // Two optiboot builds write their version word over the last line of code.
    const struct {
        const char* file;
        const char* refusal;
    } refused[] = {
        {"optiboot_atmega168.hex",
         "line 35: its data at 0x00003FFE-0x00003FFF were already written by line 32"},
        {"optiboot_atmega328.hex",
         "line 35: its data at 0x00007FFE-0x00007FFF were already written by line 32"},
    };
    std::vector<CorpusFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(kArduinoBootloaders, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() != ".hex")
            continue;
        CorpusFile file{"Arduino bootloader " + it->path().filename().string(),
                        it->path().string(),
                        QUELVAR_OBJCOPY,
                        {},
                        "ihex"};
        for (const auto& r : refused) {
            if (it->path().filename() == r.file)
                file.refusal = r.refusal;
        }
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
    EXPECT_GE(files.size(), 17u) << "the Arduino bootloaders " << kMissingTools;
    for (const auto& r : refused) {
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&r](const CorpusFile& f) { return f.path.ends_with(r.file); }))
            << r.file << " " << kMissingTools;
    }
    EXPECT_TRUE(fs::exists(kMicrobit)) << kMicrobit << " " << kMissingTools;
    files.push_back({"micro:bit MicroPython firmware.hex", kMicrobit, QUELVAR_OBJCOPY, {}, "ihex"});
    return files;
}

// S-records of 16- and 24-bit addresses, as objcopy and srec_cat write them unless told
// otherwise, made of files of the corpus: the check refuses them, convert takes them.
std::vector<CorpusFile> ShortAddressFiles(const test::TempDir& dir) {
    const std::string boot512 = (dir.Path() / "boot512.elf").string();
    const std::string mega2560 = kArduinoBootloaders + "/stk500v2/stk500boot_v2_mega2560.hex";
    const std::string s19 = (dir.Path() / "boot512.s19").string();
    const std::string s28 = (dir.Path() / "mega2560.s28").string();
    const std::string mixed = (dir.Path() / "microbit.srec").string();
    std::vector<CorpusFile> files;
    if (Run({QUELVAR_ARM_OBJCOPY, "-O", "srec", boot512, s19}))
        files.push_back({"arm-none-eabi-objcopy's S1 records of the Cortex-M program from 0x200",
                         s19,
                         QUELVAR_OBJCOPY,
                         {},
                         "srec",
                         "019"});
    if (Run({QUELVAR_OBJCOPY, "-I", "ihex", "-O", "srec", mega2560, s28}))
        files.push_back({"objcopy's S2 records of the Arduino Mega's bootloader",
                         s28,
                         QUELVAR_OBJCOPY,
                         {},
                         "srec",
                         "028"});
    if (Run({QUELVAR_SREC_CAT, kMicrobit, "-intel", "-o", mixed}))
        files.push_back({"srec_cat's S1, S2 and S3 records of the micro:bit's MicroPython",
                         mixed,
                         QUELVAR_OBJCOPY,
                         {},
                         "srec",
                         "012358"});
    return files;
}

// Whether `text` holds a record of each of the `types`.
bool HoldsRecordTypes(const std::string& text, const std::string& types) {
    return std::all_of(types.begin(), types.end(), [&text](char type) {
        return text.starts_with(std::string("S") + type) ||
               text.find(std::string("\nS") + type) != std::string::npos;
    });
}

// Only the records the module takes: S0, S3, S5 and S7.
bool OnlyModuleRecords(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start &&
            (end - start < 2 || text[start] != 'S' ||
             std::string_view("0357").find(text[start + 1]) == std::string_view::npos))
            return false;
        start = end + 1;
    }
    return true;
}

// What quelvar-cli and objcopy made of a file that both should read alike.
struct Conversion {
    const CorpusFile* file;
    std::string ours;      // quelvar-cli's S-records
    std::string reference; // objcopy's
};

// Converts the file with quelvar-cli, and with objcopy when quelvar-cli must agree with it;
// checks a refusal at once.
std::optional<Conversion> Convert(const CorpusFile& file, const test::TempDir& dir,
                                  std::size_t number) {
    SCOPED_TRACE(file.name + " (" + file.path + ")");
    EXPECT_TRUE(HoldsRecordTypes(test::ReadWholeFile(file.path), file.recordTypes))
        << "the file should hold records of types " << file.recordTypes;
    const std::string stem = (dir.Path() / std::to_string(number)).string();
    const Conversion conversion{&file, stem + ".S19", stem + ".objcopy.srec"};
    const ProcessResult converted =
        RunProcess({QUELVAR_CLI_PATH, "convert", file.path, "-o", conversion.ours});
    if (!file.refusal.empty()) {
        EXPECT_EQ(converted.exitCode, 1) << converted.out;
        EXPECT_NE(converted.err.find(file.refusal), std::string::npos) << converted.err;
        EXPECT_FALSE(fs::exists(conversion.ours)) << "a refused file leaves no output";
        std::cout << "refused, as it should be: " << file.name << "\n";
        return std::nullopt;
    }
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    if (file.inputFormat == "srec") {
        // The upload's check keeps refusing what the module does not take, and says how to
        // convert it.
        const ProcessResult checked = RunProcess({QUELVAR_CLI_PATH, "check", file.path});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_NE(checked.err.find("writes a file of 32-bit records"), std::string::npos)
            << checked.err;
    }
    std::vector<std::string> argv{file.objcopy};
    if (!file.inputFormat.empty())
        argv.insert(argv.end(), {"-I", file.inputFormat});
    argv.insert(argv.end(), {"-O", "srec", "--srec-forceS3", file.path, conversion.reference});
    if (converted.exitCode != 0 || !Run(argv))
        return std::nullopt;
    return conversion;
}

TEST(RealFileCorpusTest, QuelvarCliSendsWhatObjcopyMakesOfFilesOthersMade) {
    test::TempDir dir;
    std::vector<CorpusFile> files = CortexMFiles(dir);
    EXPECT_EQ(files.size(), 6u) << "the Cortex-M programs " << kMissingTools;
    // A program of this machine's own, linked by Debian for x86-64: headers and padding
    // in its segments, notes, dynamic sections.
    files.push_back({"Debian's /usr/bin/true (x86-64, position-independent)", "/usr/bin/true",
                     QUELVAR_OBJCOPY});
    const std::vector<CorpusFile> hex = DebianHexFiles();
    files.insert(files.end(), hex.begin(), hex.end());
    const std::vector<CorpusFile> shortAddresses = ShortAddressFiles(dir);
    EXPECT_EQ(shortAddresses.size(), 3u);
    files.insert(files.end(), shortAddresses.begin(), shortAddresses.end());

    std::vector<Conversion> conversions;
    std::vector<std::string> srecFiles;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const std::optional<Conversion> conversion = Convert(files[i], dir, i)) {
            conversions.push_back(*conversion);
            srecFiles.insert(srecFiles.end(), {conversion->ours, conversion->reference});
        }
    }
    // objcopy reads both files of every conversion, in one go.
    const std::vector<modulesim::ModuleImage> images = test::ObjcopyImages(srecFiles);
    ASSERT_EQ(images.size(), 2 * conversions.size());
    for (std::size_t i = 0; i < conversions.size(); ++i) {
        const Conversion& conversion = conversions[i];
        SCOPED_TRACE(conversion.file->name + " (" + conversion.file->path + ")");
        const modulesim::ModuleImage& image = images[2 * i];
        const modulesim::ModuleImage& expected = images[2 * i + 1];
        ASSERT_FALSE(expected.IsEmpty());
        EXPECT_TRUE(image == expected)
            << "the image differs from objcopy's: ours " << image.ByteCount() << " bytes in "
            << image.GetRuns().size() << " runs, objcopy's " << expected.ByteCount() << " in "
            << expected.GetRuns().size();
        const std::string ours = test::ReadWholeFile(conversion.ours);
        EXPECT_EQ(test::ReadSRecords(ours).entry,
                  test::ReadSRecords(test::ReadWholeFile(conversion.reference)).entry)
            << "the entry";
        EXPECT_TRUE(OnlyModuleRecords(ours));
        std::cout << "agreed, " << expected.ByteCount() << " bytes: " << conversion.file->name
                  << "\n";
    }
}

} // namespace
} // namespace quelvar

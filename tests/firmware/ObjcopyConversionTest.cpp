// Intel HEX, ELF and raw binary files made by GNU binutils, and S-record files of 16- and
// 24-bit addresses made by objcopy and srec_cat, converted by the local check and by
// objcopy: both must write the same bytes at the same addresses and name the same entry, and
// objcopy must read the records the local check made as the same image.

#include "ChildProcess.h"
#include "ElfFile.h"
#include "ObjcopyImage.h"
#include "RandomBytes.h"
#include "SRecordReading.h"
#include "TempDir.h"
#include "firmware/LocalCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using modulesim::ModuleImage;

using test::RandomBytes;
using test::ReadSRecords;
using test::RecordByte;
using test::RunTool;

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::vector<std::string> With(std::vector<std::string> argv, const std::vector<std::string>& more,
                              const std::vector<std::string>& last) {
    argv.insert(argv.end(), more.begin(), more.end());
    argv.insert(argv.end(), last.begin(), last.end());
    return argv;
}

// Where two images part, for the failure's message.
std::string Difference(const ModuleImage& ours, const ModuleImage& theirs) {
    auto a = ours.GetRuns().begin();
    auto b = theirs.GetRuns().begin();
    for (; a != ours.GetRuns().end() && b != theirs.GetRuns().end(); ++a, ++b) {
        if (*a != *b)
            return "run at " + Hex(a->first) + " (" + std::to_string(a->second.size()) +
                   " bytes) against " + Hex(b->first) + " (" + std::to_string(b->second.size()) +
                   " bytes)";
    }
    return "ours has " + std::to_string(ours.GetRuns().size()) + " runs, objcopy's " +
           std::to_string(theirs.GetRuns().size());
}

// The shape of an upload's record list: the header naming the file, S3 records of 1 to 32
// bytes in address order, a count record after every 65535th data record and one for those
// since the last, the end record last.
void ExpectUploadShape(const UploadRecords& records, const std::string& name) {
    ASSERT_GE(records.GetSize(), 4u);
    const std::string_view header = records[0];
    ASSERT_EQ(header.substr(0, 2), "S0");
    std::string named;
    for (std::size_t i = 3; i < RecordByte(header, 0); ++i)
        named += static_cast<char>(RecordByte(header, i));
    EXPECT_EQ(named, name.substr(0, 252));
    EXPECT_EQ(records[records.GetSize() - 1].substr(0, 2), "S7");

    std::uint32_t since = 0;
    std::uint64_t previousEnd = 0;
    for (std::size_t i = 1; i + 1 < records.GetSize(); ++i) {
        const std::string_view record = records[i];
        if (record[1] == '5') {
            const bool closing = i + 2 == records.GetSize();
            ASSERT_TRUE(since == 65535 || (closing && since > 0))
                << "count record " << i << " after " << since << " data records";
            ASSERT_EQ(record.size(), 10u);
            EXPECT_EQ(RecordByte(record, 1) << 8 | RecordByte(record, 2), since) << "record " << i;
            since = 0;
            continue;
        }
        ASSERT_EQ(record.substr(0, 2), "S3") << "record " << i;
        ASSERT_NE(since, 65535u) << "no count record after the 65535th data record, " << i;
        ++since;
        const std::size_t size = RecordByte(record, 0) - 5;
        ASSERT_GE(size, 1u);
        ASSERT_LE(size, 32u);
        const std::uint64_t address = std::uint64_t{RecordByte(record, 1)} << 24 |
                                      RecordByte(record, 2) << 16 | RecordByte(record, 3) << 8 |
                                      RecordByte(record, 4);
        ASSERT_GE(address, previousEnd) << "record " << i;
        previousEnd = address + size;
    }
    EXPECT_EQ(since, 0u) << "no count record before the end record";
}

std::string Joined(const UploadRecords& records) {
    std::string text;
    for (const std::string_view record : records)
        text.append(record).append("\r\n");
    return text;
}

// Converts `path` with the local check and compares with `reference`, the S-records that
// objcopy wrote of the same file; then objcopy reads the converted records.
void ExpectSameAsObjcopy(const std::string& path, const std::string& reference,
                         const FirmwareReadOptions& options = {}) {
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    ASSERT_EQ(RunLocalCheck(path, text, records, &fault, options), LocalCheckOutcome::Valid)
        << path << ": " << fault.place << ": " << fault.what;
    ExpectUploadShape(records, FirmwareFileName(path));

    const std::string ours = Joined(records);
    const test::WrittenImage converted = ReadSRecords(ours);
    const test::WrittenImage expected = ReadSRecords(test::ReadWholeFile(reference));
    ASSERT_FALSE(expected.image.IsEmpty()) << reference;
    EXPECT_TRUE(converted.image == expected.image)
        << path << ": " << Difference(converted.image, expected.image);
    EXPECT_EQ(converted.entry, expected.entry) << path;
    EXPECT_TRUE(test::ObjcopyImage(ours) == expected.image) << path << ": objcopy reads ours";
}

// objcopy's S-records of `input` (of the format objcopy tells by itself, or `format`).
std::string ObjcopySRecords(const std::string& input, const std::string& format = {}) {
    const std::string output = input + ".srec";
    std::vector<std::string> argv{QUELVAR_OBJCOPY};
    if (!format.empty())
        argv.insert(argv.end(), {"-I", format});
    argv.insert(argv.end(), {"-O", "srec", "--srec-forceS3", input, output});
    RunTool(argv);
    return output;
}

TEST(ObjcopyConversionTest, IntelHexFilesOfOneRangeGiveObjcopysImageAndEntry) {
    const struct {
        std::size_t size;
        std::uint32_t address;
        std::optional<std::uint32_t> start; // before objcopy adds the address to it
    } cases[] = {
        {1, 0, std::nullopt},
        {100, 0x0F008, 0x12345},      // segment addresses (type 02) and CS:IP (type 03)
        {70000, 0x0F008, 0x100},      // crosses segments
        {300, 0xFFF80, std::nullopt}, // from segment to linear addresses
        {70000, 0x0800FFF0, 0x1},     // linear addresses (type 04) and start (type 05)
        {4096, 0xFFFFF000, 0xFF0},    // up to 0xFFFFFFFF
    };
    test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "image" + std::to_string(n++);
        const std::string binary = dir.WriteFile(name + ".bin", RandomBytes(c.size, n));
        const std::string hex = (dir.Path() / (name + ".hex")).string();
        std::vector<std::string> argv{QUELVAR_OBJCOPY,      "-I",          "binary", "-O", "ihex",
                                      "--change-addresses", Hex(c.address)};
        if (c.start)
            argv.insert(argv.end(), {"--set-start", Hex(*c.start)});
        argv.insert(argv.end(), {binary, hex});
        ASSERT_TRUE(RunTool(argv));
        ExpectSameAsObjcopy(hex, ObjcopySRecords(hex, "ihex"));
    }
}

struct Section {
    std::uint32_t address;
    std::string bytes;
    std::size_t memoryOnly = 0; // bytes of a NOBITS section after it, in its segment
};

// Links `sections` into an executable ELF file of `format` (elf32-little, elf64-big, ...),
// one loadable segment for each, at physical addresses `address` and virtual addresses
// elsewhere. Returns its path.
std::string LinkElf(const test::TempDir& dir, const std::string& format,
                    const std::vector<Section>& sections, std::uint32_t entry) {
    std::string phdrs = "PHDRS {";
    std::string layout = "SECTIONS {\n";
    std::vector<std::string> argv{
        QUELVAR_LD, "--accept-unknown-input-arch", "-b", format, "--oformat", format, "-e",
        Hex(entry)};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string binary = dir.WriteFile(format + "-s" + n + ".bin", sections[i].bytes);
        const std::string object = binary + ".o";
        RunTool({QUELVAR_OBJCOPY, "-I", "binary", "-O", format, "--rename-section", ".data=.s" + n,
                 binary, object});
        argv.push_back(object);
        phdrs += " p" + n + " PT_LOAD;";
        layout += "  .s" + n + " " + Hex(0x10000000 * (i + 1)) + " : AT(" +
                  Hex(sections[i].address) + ") { *(.s" + n + ") } :p" + n + "\n";
        if (sections[i].memoryOnly != 0)
            layout += "  .b" + n + " (NOLOAD) : { . += " + Hex(sections[i].memoryOnly) + "; } :p" +
                      n + "\n";
    }
    layout += "  /DISCARD/ : { *(*) }\n}\n";
    const std::string script = dir.WriteFile(format + ".ld", phdrs + " }\n" + layout);
    const std::string elf = (dir.Path() / (format + ".elf")).string();
    argv.insert(argv.end(), {"-T", script, "-o", elf});
    RunTool(argv);
    return elf;
}

// Several ranges far apart: low addresses, one across 1 MiB, one up to 0xFFFFFFFF.
std::vector<Section> SparseSections() {
    return {
        {0x08000000, RandomBytes(1000, 1), 0x40}, {0x00001000, RandomBytes(37, 2)},
        {0x000FFFF0, RandomBytes(64, 3)},         {0xFFFFFFC0, RandomBytes(64, 4)},
        {0x080003E8, RandomBytes(33, 5)}, // right after the first one's contents
    };
}

TEST(ObjcopyConversionTest, SparseIntelHexFilesGiveObjcopysImageAndEntry) {
    test::TempDir dir;
    const std::string elf = LinkElf(dir, "elf32-little", SparseSections(), 0x08000011);
    const std::string hex = (dir.Path() / "sparse.hex").string();
    ASSERT_TRUE(RunTool({QUELVAR_OBJCOPY, "-O", "ihex", elf, hex}));
    ExpectSameAsObjcopy(hex, ObjcopySRecords(hex, "ihex"));
}

TEST(ObjcopyConversionTest, ElfFilesOfEveryClassAndByteOrderGiveObjcopysImageAndEntry) {
    const std::vector<std::vector<Section>> layouts = {
        SparseSections(),
        {{0x20000000, RandomBytes(100000, 6)}},
    };
    for (const char* format : {"elf32-little", "elf32-big", "elf64-little", "elf64-big"}) {
        for (const std::vector<Section>& sections : layouts) {
            test::TempDir dir;
            const std::string elf = LinkElf(dir, format, sections, 0xFFFFFFF1);
            ExpectSameAsObjcopy(elf, ObjcopySRecords(elf));
        }
    }
}

// Files written field by field for the rules of where a section loads, which linked
// programs seldom show: objcopy is the judge of each.
TEST(ObjcopyConversionTest, SectionsLoadWhereObjcopyLoadsThem) {
    using test::ElfFile;
    using Field = ElfFile::Field;
    const struct {
        const char* name;
        std::function<std::string(ElfFile&)> make;
    } cases[] = {
        {"every physical address 0 in two loadable segments: sections load where they run",
         [](ElfFile& elf) {
             elf.AddSegment(0, RandomBytes(48, 1));
             elf.SetVirtualAddress(0, 0x1000);
             elf.AddSegment(0, RandomBytes(16, 2));
             elf.SetVirtualAddress(1, 0x2000);
             elf.AddSection(".text", 0, 8, 40);
             elf.AddSection(".data", 1, 0, 16, ElfFile::kAlloc | ElfFile::kWrite);
             return elf.Build();
         }},
        {"one loadable segment at physical address 0: its sections load from 0 on",
         [](ElfFile& elf) {
             elf.AddSegment(0, RandomBytes(48, 3));
             elf.SetVirtualAddress(0, 0x1000);
             elf.AddSection(".text", 0, 8, 40);
             return elf.Build();
         }},
        {"thread-local data loads where the thread-local storage template says",
         [](ElfFile& elf) {
             elf.AddSegment(0x08000000, RandomBytes(64, 4));
             elf.SetVirtualAddress(0, 0x20000000);
             const std::size_t tls = elf.AddSegment(0x09000000, "", 0, ElfFile::kTls);
             elf.AddSection(".data", 0, 0, 32, ElfFile::kAlloc | ElfFile::kWrite);
             elf.AddSection(".tdata", 0, 32, 32,
                            ElfFile::kAlloc | ElfFile::kWrite | ElfFile::kThreadLocal);
             std::string file = elf.Build();
             // The template covers .tdata's bytes inside the loadable segment.
             elf.Set(file, Field::Offset, elf.ContentsAt(0) + 32, tls);
             elf.Set(file, Field::Virtual, 0x20000020, tls);
             elf.Set(file, Field::FileSize, 32, tls);
             elf.Set(file, Field::MemorySize, 32, tls);
             return file;
         }},
        {"a section in no loadable segment loads where it runs",
         [](ElfFile& elf) {
             elf.AddSegment(0x08000000, RandomBytes(32, 5));
             elf.AddSegment(0x00400000, RandomBytes(24, 6), 0, ElfFile::kNote);
             elf.AddSection(".text", 0, 0, 32);
             elf.AddSection(".note.id", 1, 4, 20);
             return elf.Build();
         }},
    };
    for (const bool wide : {false, true}) {
        for (const auto& c : cases) {
            test::TempDir dir;
            ElfFile elf(wide, false);
            elf.SetEntry(0x1001);
            const std::string path = dir.WriteFile("made.elf", c.make(elf));
            SCOPED_TRACE(std::string(c.name) + (wide ? " (ELF64)" : " (ELF32)"));
            ExpectSameAsObjcopy(path, ObjcopySRecords(path));
        }
    }
}

TEST(ObjcopyConversionTest, AnObjectFileWithoutProgramHeadersIsRefused) {
    test::TempDir dir;
    const std::string binary = dir.WriteFile("data.bin", RandomBytes(64, 7));
    const std::string object = (dir.Path() / "data.o").string();
    ASSERT_TRUE(RunTool({QUELVAR_OBJCOPY, "-I", "binary", "-O", "elf32-little", binary, object}));
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    const LocalCheckOutcome outcome = RunLocalCheck(object, text, records, &fault);
    ASSERT_EQ(outcome, LocalCheckOutcome::BadFormat);
    EXPECT_THAT(DescribeLocalCheckFault(outcome, fault),
                testing::StartsWith("ELF file: the file has no program headers"));
}

TEST(ObjcopyConversionTest, RawBinaryFilesGiveObjcopysImageAndEntry) {
    const struct {
        std::size_t size;
        std::uint32_t base;
        std::optional<std::uint32_t> entry;
    } cases[] = {
        {1, 0, std::nullopt},
        {100, 0x08000000, std::nullopt},
        {1000, 0x08000000, 0x08000123},
        {33, 0xFFFFFFDF, 0x100},
    };
    test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const std::string binary =
            dir.WriteFile("image" + std::to_string(n) + ".bin", RandomBytes(c.size, n));
        const std::string reference = binary + ".srec";
        std::vector<std::string> argv{
            QUELVAR_OBJCOPY,      "-I",       "binary", "-O", "srec", "--srec-forceS3",
            "--change-addresses", Hex(c.base)};
        if (c.entry) // objcopy moves the start address by the base too
            argv.insert(argv.end(), {"--set-start", Hex(std::uint32_t(*c.entry - c.base))});
        argv.insert(argv.end(), {binary, reference});
        ASSERT_TRUE(RunTool(argv));
        ExpectSameAsObjcopy(binary, reference, {c.base, c.entry});
    }
}

// The types of the records of `text`, each once, in ascending order: "019" for S0, S1, S9.
std::string TypesOf(const std::string& text) {
    std::string types;
    for (std::size_t at = text.find('S'); at != std::string::npos; at = text.find('S', at + 1)) {
        if (at + 1 < text.size() && types.find(text[at + 1]) == std::string::npos)
            types += text[at + 1];
    }
    std::sort(types.begin(), types.end());
    return types;
}

// `text` with every digit in lower case; the "S" that begins a record stays.
std::string LowerCaseDigits(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'S')
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return text;
}

// `text` with its line ends (CR LF, as objcopy and srec_cat write them) replaced.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string changed;
    for (const char c : text) {
        if (c == '\n')
            changed += lineEnd;
        else if (c != '\r')
            changed += c;
    }
    return changed;
}

TEST(ObjcopyConversionTest, SRecordFilesOfEveryAddressWidthGiveObjcopysImageAndEntry) {
    test::TempDir dir;
    const std::string small = dir.WriteFile("small.bin", RandomBytes(100, 9));
    const std::string large = dir.WriteFile("large.bin", RandomBytes(3000, 10));
    const std::string tiny = dir.WriteFile("tiny.bin", RandomBytes(30, 11));
    // objcopy writes S1 or S2 records by the highest address, with an S9 or S8 end record;
    // srec_cat writes each record by its own address, so one file mixes S1, S2 and S3, and
    // ends with a count record and an end record of the start address's width.
    const std::vector<std::string> toSRecords = {"-I", "binary", "-O", "srec",
                                                 "--change-addresses"};
    const struct {
        const char* name;
        std::vector<std::string> argv; // the output file follows
        std::string types;             // the record types the file holds
    } tools[] = {
        {"s1", With({QUELVAR_OBJCOPY}, toSRecords, {"0x1000", small}), "019"},
        {"s2", With({QUELVAR_OBJCOPY}, toSRecords, {"0x20000", large}), "028"},
        {"s2-from-16-bit", With({QUELVAR_OBJCOPY}, toSRecords, {"0xFF00", large}), "028"},
        {"mixed",
         {QUELVAR_SREC_CAT, small, "-binary", "-offset", "0xFFF0", tiny, "-binary", "-offset",
          "0xFFFFF0", large, "-binary", "-offset", "0x12345678", "-execution-start-address",
          "0x12345679", "-o"},
         "012357"},
        {"s1-s8",
         {QUELVAR_SREC_CAT, small, "-binary", "-offset", "0x100", "-execution-start-address",
          "0x20000", "-o"},
         "0158"},
        {"s1-s2-s9",
         {QUELVAR_SREC_CAT, large, "-binary", "-offset", "0xFFF0", "-execution-start-address",
          "0xFFF4", "-o"},
         "01259"},
    };
    std::vector<std::pair<std::string, std::string>> files; // name, text
    for (const auto& tool : tools) {
        const std::string path = (dir.Path() / (std::string(tool.name) + ".srec")).string();
        ASSERT_TRUE(RunTool(With(tool.argv, {path}, {})));
        const std::string text = test::ReadWholeFile(path);
        EXPECT_EQ(TypesOf(text), tool.types) << text;
        files.emplace_back(tool.name, text);
    }
    const std::string mixed = files[3].second;
    files.emplace_back("lower-case", LowerCaseDigits(mixed));
    files.emplace_back("lf", WithLineEnds(mixed, "\n"));
    files.emplace_back("cr", WithLineEnds(mixed, "\r"));

    FirmwareReadOptions anyWidth;
    anyWidth.anyAddressWidth = true;
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir.WriteFile(name + ".S19", text);
        ExpectSameAsObjcopy(path, ObjcopySRecords(path, "srec"), anyWidth);
        std::string converted;
        UploadRecords records;
        ASSERT_EQ(RunLocalCheck(path, converted, records, nullptr, anyWidth),
                  LocalCheckOutcome::Valid);
        EXPECT_TRUE(ModuleImage::OfRecords(records.Entries()) == test::ObjcopyImage(text));

        // The upload's check refuses them as they are.
        EXPECT_EQ(RunLocalCheck(path, converted, records), LocalCheckOutcome::BadFormat);
    }
}

// 2.2 MB: more than 65535 data records, so count records stand inside the list too.
TEST(ObjcopyConversionTest, ALargeImageReadsBackByteForByte) {
    test::TempDir dir;
    const std::string image = RandomBytes(2200000, 8);
    const std::string path = dir.WriteFile("large.bin", image);
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    ASSERT_EQ(RunLocalCheck(path, text, records, &fault, {0x08000000, std::nullopt}),
              LocalCheckOutcome::Valid)
        << fault.place << ": " << fault.what;
    ExpectUploadShape(records, "large.bin");
    const std::size_t dataRecords = (image.size() + 31) / 32;
    ASSERT_EQ(records.GetSize(), 1 + dataRecords + 2 + 1);
    EXPECT_EQ(records[65536], "S503FFFFFE");

    const std::string ours = dir.WriteFile("ours.srec", Joined(records));
    const std::string back = (dir.Path() / "back.bin").string();
    ASSERT_TRUE(RunTool({QUELVAR_OBJCOPY, "-I", "srec", "-O", "binary", ours, back}));
    EXPECT_TRUE(test::ReadWholeFile(back) == image);
    const ModuleImage read = ReadSRecords(test::ReadWholeFile(ours)).image;
    ASSERT_EQ(read.GetRuns().size(), 1u);
    EXPECT_EQ(read.GetRuns().begin()->first, 0x08000000u);
    EXPECT_TRUE(std::string(read.GetRuns().begin()->second.begin(),
                            read.GetRuns().begin()->second.end()) == image);
}

} // namespace
} // namespace quelvar

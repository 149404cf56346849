// The ELF reader on files written field by field: both classes and byte orders, what it
// loads and from where, and every refusal with its place.

#include "firmware/ElfReader.h"

#include "ElfFile.h"
#include "ElfVariants.h"
#include "ImageText.h"
#include "TempDir.h"
#include "firmware/LocalCheck.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using test::Counting;
using test::ElfFile;
using Refusal = test::ElfRefusal;
using Variant = test::ElfVariant;
using Field = test::ElfFile::Field;
using testing::HasSubstr;

// Three loadable segments out of address order, one that loads nothing from the file, and
// a note between them.
ElfFile SampleFile(const Variant& variant) {
    // The tests name segments by their position in this function, from 0 to 4, both in the index
    // given to Set and in the expected fault places. Adding or reordering a segment shifts those
    // numbers. Only segments 0, 2 and 4 put bytes into the image.
    ElfFile elf(variant.wide, variant.bigEndian);
    elf.SetEntry(0x08000101);
    // Only 40 bytes come from the file, 0x08000100-0x08000127, although the segment takes 0x200 in
    // memory. The overlap cases rely on that end address.
    elf.AddSegment(0x08000100, Counting(40, 0x10), 0x200); // with memory the file leaves out
    // A reader that ignored the segment type would load these 12 bytes as an extra run at address
    // 0.
    elf.AddSegment(0, Counting(12, 0xE0), 0, ElfFile::kNote);
    // Ends at 0x080000FF, directly before segment 0, so the two touch without overlapping.
    elf.AddSegment(0x08000000, Counting(0x100, 0));
    elf.AddSegment(0x20000000, "", 0x1000); // memory only: writes nothing
    // The last byte lands on 0xFFFFFFFF, the highest address that fits; raising the address or the
    // size by one makes the segment run past 32 bits.
    elf.AddSegment(0xFFFFFFF0, Counting(16, 0xF0));
    return elf;
}

TEST(ElfReaderTest, LoadsTheFileContentsOfLoadableSegmentsAtTheirPhysicalAddresses) {
    for (const Variant& variant : test::kElfVariants) {
        const ElfFile elf = SampleFile(variant);
        // The patch below hits the first byte of segment 2's virtual address, which stands at
        // offset 8 of an ELF32 program header and at offset 16 of an ELF64 one. A little-endian
        // address then ends in 0x55 and a big-endian one begins with it, so a reader that used it
        // could not arrive at 0x08000000.
        std::string file = elf.Build();
        // The virtual address is not where the segment loads.
        file.replace(elf.HeaderSize() + 2 * elf.ProgramHeaderSize() + (variant.wide ? 16 : 8), 1, 1,
                     '\x55');
        FirmwareImage image;
        ConversionFault fault;
        ASSERT_TRUE(ReadElfImage(file, image, fault))
            << variant.name << ": " << fault.place << ": " << fault.what;
        EXPECT_EQ(image.format, FirmwareFormat::Elf);
        EXPECT_EQ(image.places, PlaceKind::Segment);
        // Stops before the loop indexes the runs. Three runs also means that segments 2 and 0 stay
        // separate, although 0x08000000 + 0x100 is exactly where segment 0 begins.
        ASSERT_EQ(image.runs.size(), 3u) << variant.name;
        const struct {
            std::uint32_t address;
            std::size_t segment;
            std::string bytes;
        } expected[] = {
            {0x08000000, 2, Counting(0x100, 0)},
            {0x08000100, 0, Counting(40, 0x10)},
            {0xFFFFFFF0, 4, Counting(16, 0xF0)},
        };
        // The runs come in address order while the places keep the numbers of the program header
        // table, hence 2, 0, 4. Each run stems from a single segment, so its first and last place
        // are equal.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(image.runs[i].address, expected[i].address) << variant.name;
            EXPECT_EQ(image.runs[i].firstPlace, expected[i].segment) << variant.name;
            EXPECT_EQ(image.runs[i].lastPlace, expected[i].segment) << variant.name;
            EXPECT_EQ(image.RunBytes(image.runs[i]), expected[i].bytes) << variant.name;
        }
        // The odd address must come through unchanged, without being rounded to an even one.
        EXPECT_EQ(image.entry, 0x08000101u) << variant.name;
        EXPECT_TRUE(image.entryGiven);
    }
}

TEST(ElfReaderTest, ReadsTheSegmentCountFromTheFirstSectionHeaderWhenTheHeaderHasNoRoom) {
    // ELF reserves the count 0xFFFF to say that the real number of program headers is in sh_info
    // of the first section header. Here that number is 5, the same as before, so the result must
    // not change.
    for (const Variant& variant : test::kElfVariants) {
        const ElfFile elf = SampleFile(variant);
        std::string file = elf.Build();
        // A section header of zeros at the end, whose sh_info holds the count.
        const std::size_t sections = file.size();
        // The offset of sh_info within a section header, which is 64 bytes long in ELF64 and 40 in
        // ELF32.
        const std::size_t info = variant.wide ? 44 : 28;
        file.append(variant.wide ? 64 : 40, '\0');
        // Uses the file size taken before the append, which is where the new section header
        // starts.
        elf.Set(file, Field::SectionsAt, sections);
        elf.Set(file, Field::Count, 0xFFFF);
        // sh_info has four bytes and the rest are zero, so the 5 goes into the lowest one: the
        // first in little-endian order, the fourth in big-endian.
        file[sections + info + (variant.bigEndian ? 3 : 0)] = 5;
        FirmwareImage image;
        ConversionFault fault;
        ASSERT_TRUE(ReadElfImage(file, image, fault)) << variant.name << ": " << fault.what;
        // The third run comes from segment 4, the last entry, so it appears only when all five
        // entries are read.
        EXPECT_EQ(image.runs.size(), 3u) << variant.name;

        // The section header past the end of the file.
        elf.Set(file, Field::SectionsAt, file.size() - 8);
        // Only 8 bytes are left from the new offset, too few for a section header of either class.
        // The count cannot be read then, and the file must be refused rather than read with 0xFFFF
        // entries.
        ASSERT_FALSE(ReadElfImage(file, image, fault)) << variant.name;
        EXPECT_EQ(fault.place, "ELF header");
        EXPECT_THAT(fault.what, HasSubstr("first section header"));
    }
}

// Refusals whose words do not depend on the class or the byte order.
const Refusal kRefusals[] = {
    {"IdentificationCutShort",
     [](const ElfFile&, std::string& file) { file.resize(10); },
     "ELF header",
     {"the file ends after 10 bytes, inside the ELF identification (16 bytes)"}},
    {"UnknownClass",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Class, 3); },
     "ELF header",
     {"ELF class 3 is neither 32-bit (1) nor 64-bit (2)"}},
    {"NoClass",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Class, 0); },
     "ELF header",
     {"ELF class 0"}},
    {"UnknownByteOrder",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::ByteOrder, 0); },
     "ELF header",
     {"byte order 0 is neither little-endian (1) nor big-endian (2)"}},
    {"UnknownVersion",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Version, 2); },
     "ELF header",
     {"ELF version 2, not 1"}},
    {"NoProgramHeaders",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Count, 0); },
     "ELF file",
     {"no program headers"}},
    {"ProgramHeaderTablePastTheEnd",
     [](const ElfFile& elf, std::string& file) {
         // Leaves room for exactly one entry, so the check has to cover the whole table and not
         // just its start.
         elf.Set(file, Field::TableAt, file.size() - elf.ProgramHeaderSize());
     },
     "program header table",
     {"its 5 entries", "run past the end of the file"}},
    {"ProgramHeaderTableFarPastTheEnd",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::TableAt, 0xFFFFFFFF); },
     "program header table",
     {"run past the end of the file"}},
    {"TooManyProgramHeaders",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Count, 0xFFF0); },
     "program header table",
     {"its 65520 entries", "run past the end of the file"}},
    {"SegmentContentsPastTheEnd",
     [](const ElfFile& elf, std::string& file) {
         // The first 8 of the segment's 0x100 bytes are still inside the file, so a check of the
         // offset alone would let this through.
         elf.Set(file, Field::Offset, file.size() - 8, 2);
     },
     "segment 2",
     {"its contents", "run past the end of the file"}},
    {"SegmentContentsFarPastTheEnd",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Offset, 0xFFFFFFF8, 4); },
     "segment 4",
     {"run past the end of the file"}},
    {"FileSizeOverMemorySize",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::MemorySize, 0x08, 4); },
     "segment 4",
     {"its file size 0x00000010 is larger than its memory size 0x00000008"}},
    {"SegmentPast32Bits",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Physical, 0xFFFFFFF8, 4); },
     "segment 4",
     {"its load address 0xFFFFFFF8 and size 0x00000010 run past 0xFFFFFFFF"}},
    {"NoLoadableContents",
     [](const ElfFile& elf, std::string& file) {
         // Takes the three contributing segments out in three different ways: another type, no
         // bytes in the file, and a type that is not loadable. Segments 1 and 3 never contribute
         // any.
         elf.Set(file, Field::Type, ElfFile::kNote, 0);
         elf.Set(file, Field::FileSize, 0, 2);
         elf.Set(file, Field::Type, 0x6474E551, 4); // PT_GNU_STACK
     },
     "ELF file",
     {"no loadable segment has contents in the file"}},
    {"OverlappingSegments",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Physical, 0x08000120, 4); },
     "segment 4",
     {"its contents at 0x08000120-0x08000127 overlap those of segment 0"}},
    {"OverlapOfALowerAddressLater",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Physical, 0x080000F8, 4); },
     "segment 4",
     {"its contents at 0x080000F8-0x080000FF overlap those of segment 2"}},
    {"SegmentInsideAnother",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Physical, 0x08000010, 0); },
     "segment 2",
     {"its contents at 0x08000010-0x08000037 overlap those of segment 0"}},
    {"SameAddressTwice",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Physical, 0x08000000, 4); },
     "segment 4",
     {"its contents at 0x08000000-0x0800000F overlap those of segment 2"}},
};

// Carries no state; it makes each entry of kRefusals a test of its own. In the overlap entries the
// place is the segment later in the table, even when it has the lower address, and the range is
// only the shared part. Segment 4 moved to 0x08000120 reaches 0x0800012F, but segment 0 ends at
// 0x08000127, so the range stops there. Moved to 0x080000F8 it meets both segment 2 and segment 0,
// and the lower overlap is the one named.
class ElfRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(ElfRefusalTest, NamesThePlaceAndWhatIsWrongThereInEveryClassAndByteOrder) {
    // Passes the function rather than a built file, because class and byte order are chosen per
    // variant.
    test::ExpectRefusedInEveryVariant(GetParam(), SampleFile);
}

INSTANTIATE_TEST_SUITE_P(Files, ElfRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores and no duplicates. A name with
                             // spaces in kRefusals would break the suite.
                             return std::string(info.param.name);
                         });

// Refusals that only one class can have, or whose words name the class.
TEST(ElfReaderTest, RefusesWhatOnlyOneClassCanHold) {
    const struct {
        const char* name;
        bool wide;
        // Changes the built bytes in place; the ElfFile argument only serves to find the fields.
        std::function<void(const ElfFile&, std::string&)> spoil;
        const char* place;
        const char* words;
    } cases[] = {
        {"ELF32 header cut short", false,
         [](const ElfFile&, std::string& file) { file.resize(51); }, "ELF header",
         "the file ends after 51 bytes, inside the 32-bit ELF header (52 bytes)"},
        {"ELF64 header cut short", true, [](const ElfFile&, std::string& file) { file.resize(60); },
         "ELF header", "the file ends after 60 bytes, inside the 64-bit ELF header (64 bytes)"},
        {"ELF32 program headers too small", false,
         [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::EntrySize, 28); },
         "ELF header", "program header size 28 is smaller than a 32-bit program header (32)"},
        {"ELF64 program headers too small", true,
         [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::EntrySize, 32); },
         "ELF header", "program header size 32 is smaller than a 64-bit program header (56)"},
        {"entry past 32 bits", true,
         [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Entry, 0x100000000); },
         "ELF header", "the entry point 0x100000000 does not fit in 32 bits"},
        {"segment address past 32 bits", true,
         [](const ElfFile& elf, std::string& file) {
             // Cut to 32 bits this address would be 0, where no loadable segment lies, so a reader
             // that narrowed it too early would accept the file.
             elf.Set(file, Field::Physical, 0x100000000, 2);
         },
         "segment 2", "its load address 0x100000000 and size 0x00000100 run past 0xFFFFFFFF"},
        {"segment far past the end", true,
         [](const ElfFile& elf, std::string& file) {
             // Adding the size 0x100 wraps around in 64 bits to 0xF0, an offset inside the file. A
             // bounds check that simply added the two would pass.
             elf.Set(file, Field::Offset, 0xFFFFFFFFFFFFFFF0, 2);
         },
         "segment 2", "(0x00000100 bytes from 0xFFFFFFFFFFFFFFF0 of the file)"},
        {"segment size past 64-bit offsets", true,
         [](const ElfFile& elf, std::string& file) {
             elf.Set(file, Field::FileSize, 0xFFFFFFFFFFFFFFFF, 2);
             // The memory size is raised as well, since a file size above the memory size is a
             // refusal of its own. The expected words stop at "from 0x" because the offset depends
             // on the file's layout.
             elf.Set(file, Field::MemorySize, 0xFFFFFFFFFFFFFFFF, 2);
         },
         "segment 2", "(0xFFFFFFFFFFFFFFFF bytes from 0x"},
        {"program header table far past the end", true,
         [](const ElfFile& elf, std::string& file) {
             // Five entries of 56 bytes make 280, the 0x118 in the message. Added to this offset
             // they also wrap around, to 0x108.
             elf.Set(file, Field::TableAt, 0xFFFFFFFFFFFFFFF0);
         },
         "program header table", "(0x00000118 bytes from 0xFFFFFFFFFFFFFFF0) run past the end"},
    };
    for (const auto& c : cases) {
        for (const bool bigEndian : {false, true}) {
            const ElfFile elf = SampleFile({c.name, c.wide, bigEndian});
            // Built anew for each byte order, because spoil leaves its changes in the bytes.
            std::string file = elf.Build();
            c.spoil(elf, file);
            FirmwareImage image;
            ConversionFault fault;
            ASSERT_FALSE(ReadElfImage(file, image, fault)) << c.name;
            EXPECT_EQ(fault.place, c.place) << c.name;
            EXPECT_THAT(fault.what, HasSubstr(c.words)) << c.name;
        }
    }
}

// The local check tells an ELF file by its content and says where it is wrong; the records
// it makes name the file and carry the segments' bytes.
TEST(ElfReaderTest, TheLocalCheckReadsElfFilesWhateverTheirName) {
    const ElfFile elf = SampleFile(test::kElfVariants[1]);
    std::string file = elf.Build();
    test::TempDir dir;
    std::string text;
    UploadRecords records;
    LocalCheckFault fault;
    FirmwareSource source;
    // The name ends like an S-record file's, so only the content can lead to the ELF format
    // expected below.
    ASSERT_EQ(RunLocalCheck(dir.WriteFile("program.S19", file), text, records, &fault, {}, &source),
              LocalCheckOutcome::Valid)
        << fault.place << ": " << fault.what;
    EXPECT_EQ(source.format, FirmwareFormat::Elf);
    EXPECT_EQ(source.map.runs.size(), 3u);
    EXPECT_EQ(source.map.entry, 0x08000101u);
    // Must hold before the indexing below, where GetSize() - 1 would wrap around on an empty list.
    ASSERT_GE(records.GetSize(), 4u);
    // The length 0x0E is 14: two address bytes, the 11 characters of the name and the checksum.
    EXPECT_EQ(records[0], "S00E000070726F6772616D2E5331390E"); // "program.S19"
    // The entry makes up the address of S7. The checksum is the complement of 05 + 08 + 00 + 01 +
    // 01 = 0F, which gives F0.
    EXPECT_EQ(records[records.GetSize() - 1], "S70508000101F0");

    elf.Set(file, Field::Physical, 0x08000120, 4);
    // Drops the records of the accepted file, so the size of 0 expected below does not hinge on a
    // refused check clearing the list.
    records = UploadRecords();
    const LocalCheckOutcome outcome =
        RunLocalCheck(dir.WriteFile("overlap.elf", file), text, records, &fault);
    ASSERT_EQ(outcome, LocalCheckOutcome::BadFormat);
    EXPECT_EQ(records.GetSize(), 0u);
    EXPECT_EQ(DescribeLocalCheckFault(outcome, fault),
              "segment 4: its contents at 0x08000120-0x08000127 overlap those of segment 0");

    // Cut inside the identification: the magic alone still makes it an ELF file.
    const LocalCheckOutcome cut =
        RunLocalCheck(dir.WriteFile("cut.elf", file.substr(0, 7)), text, records, &fault);
    // Seven bytes hold the magic, the class, the byte order and the version but not the padding up
    // to 16. The overlap set above plays no part, as its program header is cut off.
    ASSERT_EQ(cut, LocalCheckOutcome::BadFormat);
    EXPECT_EQ(DescribeLocalCheckFault(cut, fault),
              "ELF header: the file ends after 7 bytes, inside the ELF identification (16 bytes)");
}

} // namespace
} // namespace quelvar

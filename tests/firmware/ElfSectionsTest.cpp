// The ELF reader on files with section headers, written field by field: what loads is the
// sections' contents at their load addresses, not the headers or padding that the segments
// also hold; and every refusal of the section headers names its place.

#include "ElfFile.h"
#include "ElfVariants.h"
#include "firmware/ElfReader.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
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

// As a linker lays out a program behind a bootloader: the first segment begins with 64
// bytes of headers below the vector table and has 4 bytes of padding before the read-only
// data; ".data" runs in RAM and loads from flash after them; a note that is not loaded.
//
// Sections: 1 .isr_vector, 2 .text, 3 .rodata, 4 .empty, 5 .data, 6 .bss, 7 .comment.
ElfFile SampleFile(const Variant& variant) {
    ElfFile elf(variant.wide, variant.bigEndian);
    elf.SetEntry(0x08000051);
    const std::string headers(64, 'H');
    elf.AddSegment(0x08000000, headers + Counting(16, 0x10) + Counting(40, 0x40) +
                                   std::string(4, '\xFF') + Counting(12, 0xA0));
    elf.AddSegment(0x08000088, Counting(8, 0xD0), 0x40);
    elf.SetVirtualAddress(1, 0x20000000);
    elf.AddSegment(0, "built by hand", 0, ElfFile::kNote);
    elf.AddSection(".isr_vector", 0, 64, 16);
    elf.AddSection(".text", 0, 80, 40);
    elf.AddSection(".rodata", 0, 124, 12);
    elf.AddSection(".empty", 0, 136, 0);
    elf.AddSection(".data", 1, 0, 8, ElfFile::kAlloc | ElfFile::kWrite);
    elf.AddSection(".bss", 1, 8, 0x40, ElfFile::kAlloc | ElfFile::kWrite, ElfFile::kNoBits);
    elf.AddSection(".comment", 2, 0, 13, 0);
    return elf;
}

TEST(ElfSectionsTest, LoadsTheSectionsAtTheirLoadAddressesAndLeavesOutHeadersAndPadding) {
    for (const Variant& variant : test::kElfVariants) {
        const std::string file = SampleFile(variant).Build();
        FirmwareImage image;
        ConversionFault fault;
        ASSERT_TRUE(ReadElfImage(file, image, fault))
            << variant.name << ": " << fault.place << ": " << fault.what;
        EXPECT_EQ(image.places, PlaceKind::Section);
        const struct {
            std::uint32_t address;
            std::size_t section;
            std::string bytes;
        } expected[] = {
            {0x08000040, 1, Counting(16, 0x10)},
            {0x08000050, 2, Counting(40, 0x40)},
            {0x0800007C, 3, Counting(12, 0xA0)},
            {0x08000088, 5, Counting(8, 0xD0)}, // where it loads, not where it runs
        };
        ASSERT_EQ(image.runs.size(), std::size(expected)) << variant.name;
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(image.runs[i].address, expected[i].address) << variant.name << " " << i;
            EXPECT_EQ(image.runs[i].firstPlace, expected[i].section) << variant.name << " " << i;
            EXPECT_EQ(image.RunBytes(image.runs[i]), expected[i].bytes) << variant.name << " " << i;
        }
        EXPECT_EQ(image.leftOutBytes, 64u + 4u) << variant.name;
        const std::map<std::size_t, std::string> names{
            {1, ".isr_vector"}, {2, ".text"}, {3, ".rodata"}, {5, ".data"}};
        EXPECT_EQ(image.placeNames, names) << variant.name;
        EXPECT_EQ(image.entry, 0x08000051u);
    }
}

// With 65280 sections or more, the count and the name table's index stand in the first
// section header; a reader that does not look there finds no sections at all.
TEST(ElfSectionsTest, ReadsTheSectionCountAndNameTableFromTheFirstSectionHeader) {
    for (const Variant& variant : test::kElfVariants) {
        const ElfFile elf = SampleFile(variant);
        std::string file = elf.Build();
        elf.Set(file, Field::SectionCount, 0);
        elf.Set(file, Field::SectionSize, 9, 0);
        elf.Set(file, Field::NamesIndex, 0xFFFF);
        elf.Set(file, Field::SectionLink, 8, 0);
        FirmwareImage image;
        ConversionFault fault;
        ASSERT_TRUE(ReadElfImage(file, image, fault)) << variant.name << ": " << fault.what;
        EXPECT_EQ(image.places, PlaceKind::Section) << variant.name;
        EXPECT_EQ(image.runs.size(), 4u) << variant.name;
        EXPECT_EQ(image.placeNames.at(5), ".data") << variant.name;
    }
}

const Refusal kRefusals[] = {
    {"SectionTablePastTheEnd",
     [](const ElfFile& elf, std::string& file) {
         elf.Set(file, Field::SectionsAt, file.size() - elf.SectionHeaderSize());
     },
     "section header table",
     {"its 9 entries", "run past the end of the file"}},
    {"SectionHeadersTooSmall",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::SectionEntrySize, 20); },
     "ELF header",
     {"section header size 20 is smaller than a", "section header"}},
    {"ExtendedCountPastTheEnd",
     [](const ElfFile& elf, std::string& file) {
         elf.Set(file, Field::SectionCount, 0);
         elf.Set(file, Field::SectionsAt, file.size() - 8);
     },
     "section header table",
     {"the section count stands in the first section header", "past the end of the file"}},
    {"SectionContentsPastTheEnd",
     [](const ElfFile& elf, std::string& file) {
         elf.Set(file, Field::SectionOffset, file.size() - 4, 2);
     },
     "section 2 (.text)",
     {"its contents", "run past the end of the file"}},
    {"SectionPast32Bits",
     [](const ElfFile& elf, std::string& file) { elf.Set(file, Field::Physical, 0xFFFFFFF0, 0); },
     "section 1 (.isr_vector)",
     {"its load address 0x100000030 and size 0x00000010 run past 0xFFFFFFFF"}},
    {"OverlappingSections",
     [](const ElfFile& elf, std::string& file) {
         // .rodata made to load from inside .text's bytes.
         elf.Set(file, Field::SectionOffset, elf.ContentsAt(0) + 88, 3);
     },
     "section 3 (.rodata)",
     {"its contents at 0x08000058-0x08000063 overlap those of section 2 (.text)"}},
    {"NothingLoads",
     [](const ElfFile& elf, std::string& file) {
         for (const std::size_t section : {1, 2, 3, 5})
             elf.Set(file, Field::SectionFlags, 0, section);
     },
     "ELF file",
     {"no section that occupies memory has contents in the file"}},
    {"NamesThatAreNotText",
     [](const ElfFile& elf, std::string& file) {
         file.replace(file.find(".text"), 5, "\x1B[31m");
         elf.Set(file, Field::SectionOffset, file.size() - 4, 2);
     },
     "section 2 (?[31m)",
     {"run past the end of the file"}},
    {"NoNameTable",
     [](const ElfFile& elf, std::string& file) {
         elf.Set(file, Field::NamesIndex, 40);
         elf.Set(file, Field::SectionOffset, file.size() - 4, 2);
     },
     "section 2",
     {"run past the end of the file"}},
};

class ElfSectionRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(ElfSectionRefusalTest, NamesThePlaceAndWhatIsWrongThereInEveryClassAndByteOrder) {
    test::ExpectRefusedInEveryVariant(GetParam(), SampleFile);
}

INSTANTIATE_TEST_SUITE_P(Files, ElfSectionRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quelvar

// What the ELF reader's tests share: the four kinds of ELF file, bytes to tell apart, and
// a refusal checked in every kind.
#pragma once

#include "ElfFile.h"
#include "firmware/ElfReader.h"

#include <cstddef>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace quelvar::test {

struct ElfVariant {
    const char* name;
    bool wide;
    bool bigEndian;
};

inline const ElfVariant kElfVariants[] = {
    {"ELF32 little-endian", false, false},
    {"ELF32 big-endian", false, true},
    {"ELF64 little-endian", true, false},
    {"ELF64 big-endian", true, true},
};

// `size` bytes counting up from `first`.
inline std::string Counting(std::size_t size, unsigned first) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + i);
    return bytes;
}

// A sample file spoiled in one way, and the place and words of the reader's refusal.
struct ElfRefusal {
    const char* name;
    std::function<void(const ElfFile&, std::string&)> spoil;
    const char* place;
    std::vector<std::string> words; // parts of the fault's description
};

inline void PrintTo(const ElfRefusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

// The sample file of every variant, spoiled as `refusal` says, must be refused so.
inline void ExpectRefusedInEveryVariant(const ElfRefusal& refusal,
                                        ElfFile (*sample)(const ElfVariant&)) {
    for (const ElfVariant& variant : kElfVariants) {
        const ElfFile elf = sample(variant);
        std::string file = elf.Build();
        refusal.spoil(elf, file);
        FirmwareImage image;
        ConversionFault fault;
        ASSERT_FALSE(ReadElfImage(file, image, fault)) << variant.name;
        EXPECT_EQ(fault.place, refusal.place) << variant.name;
        for (const std::string& words : refusal.words)
            EXPECT_THAT(fault.what, testing::HasSubstr(words)) << variant.name;
    }
}

} // namespace quelvar::test

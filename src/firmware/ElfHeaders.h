#pragma once

#include "firmware/FirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {

inline constexpr std::uint32_t kElfLoadSegment = 1; // PT_LOAD
inline constexpr std::uint32_t kElfTlsSegment = 7;  // PT_TLS

// A program header, as the file gives it.
struct ElfSegment {
    std::size_t index = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t virtualAddress = 0;
    std::uint64_t physicalAddress = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t memorySize = 0;
};

// A section header, as the file gives it.
struct ElfSection {
    std::size_t index = 0;
    std::uint32_t nameAt = 0; // in the section name table
    std::uint32_t type = 0;
    std::uint64_t flags = 0;
    std::uint64_t address = 0; // where it runs (its virtual address)
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    // Occupies memory while the program runs and has its contents in the file: the sections
    // a flash image is made of.
    bool LoadsContents() const;
    bool IsThreadLocal() const;
};

// The headers of an ELF file (32- or 64-bit, either byte order): its entry point, its
// program headers and, when the file has them, its section headers. Every table has been
// checked to lie inside the file; the contents of segments and sections have not.
struct ElfHeaders {
    std::uint64_t entry = 0;
    std::vector<ElfSegment> segments;
    // Empty when the file has no section header table (stripped of it).
    std::vector<ElfSection> sections;
    // The section that holds the sections' names; 0 when there is none.
    std::size_t nameTable = 0;
};

// Reads the headers of `file`. False, with why in `fault`, for a file that is cut short, is
// not well formed, or has no program headers.
bool ReadElfHeaders(std::string_view file, ElfHeaders& headers, ConversionFault& fault);

// Whether `size` bytes from `at` lie inside a file of `fileLength` bytes.
bool FitsInFile(std::uint64_t at, std::uint64_t size, std::size_t fileLength);

// "bytes 0x00000400-0x000004FF" of a file: `size` (at least 1) bytes from `first`; by their
// start and size when the last of them would lie past the largest 64-bit offset.
std::string FileBytesText(std::uint64_t first, std::uint64_t size);

// "the file has N bytes".
std::string FileLengthText(std::size_t length);

// A section as a message names it: "section 3 (.text)", or "section 3" for an empty name.
std::string ElfSectionPlace(std::size_t index, const std::string& name);

// The name of `section` from the file's name table, with every byte that is not printable
// ASCII shown as "?"; empty when it has none or it cannot be read.
std::string ElfSectionName(std::string_view file, const ElfHeaders& headers,
                           const ElfSection& section);

} // namespace quelvar

#pragma once

#include "firmware/FirmwareFormat.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {

// What a place in a converted file is: a line of an Intel HEX file, a section of an ELF file
// (numbered as its section headers are), a segment of an ELF file without section headers
// (numbered from 0 as its program headers are), or the bytes of a raw binary file.
enum class PlaceKind { Line, Section, Segment, FileBytes };

// A run of data that one place or a row of places wrote at consecutive addresses.
struct ImageRun {
    std::uint32_t address = 0;
    std::size_t offset = 0; // where its bytes start in FirmwareImage::bytes
    std::size_t size = 0;   // never 0
    std::size_t firstPlace = 0;
    std::size_t lastPlace = 0;

    std::uint64_t End() const { return std::uint64_t{address} + size; }
};

// The memory image of a converted firmware file: the data it writes and where, and the
// address the end record names.
struct FirmwareImage {
    FirmwareFormat format = FirmwareFormat::IntelHex;
    PlaceKind places = PlaceKind::Line;
    // The data of every run. For an ELF or raw binary file, the whole file.
    std::string bytes;
    // In ascending address order, no two overlapping (the readers refuse overlaps).
    std::vector<ImageRun> runs;
    // The end record's address: the file's start address, or the one the user gave.
    std::uint32_t entry = 0;
    // Whether the file (or the user) named the entry; without it the end record names 0.
    bool entryGiven = false;
    // The names of the places that wrote the runs, where places have names (ELF sections).
    std::map<std::size_t, std::string> placeNames;
    // Bytes of the file that lie in its loadable parts but belong to no place that loads:
    // the headers and alignment padding inside an ELF file's segments. They are not sent.
    std::uint64_t leftOutBytes = 0;

    // Which places wrote which bytes, when a run can hold several (the lines of an Intel HEX
    // file): in offset order, each stretch `count` places numbered on from `first`, each
    // writing `size` bytes from `offset` on (the last one maybe fewer). Empty when each run
    // is one place. A file's lines come in long regular stretches, so this stays short.
    struct PlaceStretch {
        std::size_t offset = 0;
        std::size_t first = 0;
        std::size_t size = 0;
        std::size_t count = 0;
        bool open = true; // all its places so far wrote `size` bytes
    };
    std::vector<PlaceStretch> placeStretches;

    std::string_view RunBytes(const ImageRun& run) const {
        return std::string_view(bytes).substr(run.offset, run.size);
    }
    std::uint64_t DataBytes() const;
    // The place that wrote `address`, which `run` holds.
    std::size_t PlaceOf(const ImageRun& run, std::uint32_t address) const;
    // Notes that `place` wrote `size` bytes from `offset` of `bytes` on, after every place
    // noted so far.
    void NotePlace(std::size_t offset, std::size_t place, std::size_t size);
    // Appends the `data` (not empty) that `place`, a line after every place appended so far,
    // writes at `address`: to the last run when they follow it, else as a run of their own.
    // The caller keeps them inside the 32-bit space.
    void AppendLineData(std::uint32_t address, std::string_view data, std::size_t place);
};

// Why a file could not be converted: the place ("line 12", "segment 2", "ELF header") and
// what is wrong there, in words for the person who has to mend the file.
struct ConversionFault {
    std::string place;
    std::string what;
};

// Two runs that write the same address, found by SortRuns: `later` is the one of the later
// place in the file.
struct RunOverlap {
    std::size_t laterPlace = 0;   // the place in the file written after the other
    std::size_t earlierPlace = 0; // the place that wrote the address first
    std::uint32_t first = 0;      // the addresses both write: [first, last]
    std::uint32_t last = 0;
};

// Sorts the image's runs by address. Returns the overlap at the lowest address, if two
// runs write the same address.
std::optional<RunOverlap> SortRuns(FirmwareImage& image);

} // namespace quelvar

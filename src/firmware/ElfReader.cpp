/*
 * Builds a firmware image from an ELF file by noting which stretches of the file load at which
 * addresses. The headers are read and every loadable segment is checked first; then the sections
 * supply the runs, or the segments do when there are no section headers. The runs hold offsets
 * into the file instead of copies, so the file itself becomes the image's bytes at the end.
 * SortRuns comes after all runs are added, and an overlap that it reports refuses the file. The
 * caller's image is replaced only when everything has succeeded.
 */
#include "firmware/ElfReader.h"

#include "firmware/ElfHeaders.h"
#include "firmware/ElfLoadAddress.h"
#include "firmware/ShownText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvar {

namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

// The first test keeps the subtraction from wrapping. 0x100 bytes at 0xFFFFFF00 end exactly at the
// limit and pass; one byte more does not.
bool PastAddressSpace(std::uint64_t address, std::uint64_t size) {
    return address >= kAddressSpace || size > kAddressSpace - address;
}

std::string PastAddressSpaceText(std::uint64_t address, std::uint64_t size) {
    return "its load address " + HexAddress(address) + " and size " + HexAddress(size) +
           " run past 0xFFFFFFFF: the addresses must fit in 32 bits";
}

// A stretch of the file: [first, end).
struct FileStretch {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// How many bytes of [first, end) the stretches (sorted by their start) cover.
std::uint64_t CoveredBytes(const std::vector<FileStretch>& stretches, std::uint64_t first,
                           std::uint64_t end) {
    std::uint64_t covered = 0;
    // Everything before this point has been counted, so overlapping stretches count once. For the
    // range 0 to 16, the stretches [0, 10) and [5, 20) add 10 and then 6, since the second is
    // taken from 10 up to 16.
    std::uint64_t reached = first;
    for (const FileStretch& stretch : stretches) {
        const std::uint64_t from = std::max(stretch.first, reached);
        const std::uint64_t to = std::min(stretch.end, end);
        if (from < to) {
            covered += to - from;
            reached = to;
        }
    }
    return covered;
}

class ElfImageReader {
public:
    ElfImageReader(std::string_view file, FirmwareImage& image) : m_file(file), m_image(image) {}

    bool Read() {
        if (!ReadElfHeaders(m_file, m_headers, fault))
            return false;
        // Nothing is lost in the cast: ReadElfHeaders refuses an entry point that needs more than
        // 32 bits.
        m_image.entry = static_cast<std::uint32_t>(m_headers.entry);
        m_image.entryGiven = true;
        // This also covers files read by sections, where the count of left-out bytes relies on
        // segments that lie inside the file.
        for (const ElfSegment& segment : m_headers.segments) {
            if (!CheckSegment(segment))
                return false;
        }
        // Without section headers the segments are all there is to go by.
        const bool bySections = !m_headers.sections.empty();
        // Must be set before an overlap is reported, because PlaceName goes by it to say "segment"
        // or "section".
        m_image.places = bySections ? PlaceKind::Section : PlaceKind::Segment;
        if (bySections ? !ReadSections() : !ReadSegments())
            return false;
        if (const std::optional<RunOverlap> overlap = SortRuns(m_image)) {
            return Refuse(PlaceName(overlap->laterPlace),
                          "its contents at " + HexAddressRange(overlap->first, overlap->last) +
                              " overlap those of " + PlaceName(overlap->earlierPlace));
        }
        return true;
    }

    ConversionFault fault;

private:
    bool Refuse(std::string place, std::string what) {
        fault = {std::move(place), std::move(what)};
        return false;
    }

    std::string PlaceName(std::size_t place) const {
        if (m_image.places == PlaceKind::Segment)
            return "segment " + std::to_string(place);
        // Only the sections that load take part in an overlap: the image has their names.
        const auto named = m_image.placeNames.find(place);
        return ElfSectionPlace(place, named == m_image.placeNames.end() ? "" : named->second);
    }

    // "its contents (bytes A-B of the file) run past the end of the file (...)".
    std::string ContentsPastEndText(std::uint64_t offset, std::uint64_t size) const {
        return "its contents (" + FileBytesText(offset, size) +
               " of the file) run past the end of the file (" + FileLengthText(m_file.size()) + ")";
    }

    // A loadable segment whose contents the file does not hold is a damaged file, whether
    // or not its bytes are sent.
    bool CheckSegment(const ElfSegment& segment) {
        // A segment without file contents, which only reserves memory, has nothing that could be
        // cut off.
        if (segment.type != kElfLoadSegment || segment.fileSize == 0)
            return true;
        const std::string place = "segment " + std::to_string(segment.index);
        if (segment.fileSize > segment.memorySize)
            return Refuse(place, "its file size " + HexAddress(segment.fileSize) +
                                     " is larger than its memory size " +
                                     HexAddress(segment.memorySize));
        if (!FitsInFile(segment.offset, segment.fileSize, m_file.size()))
            return Refuse(place, ContentsPastEndText(segment.offset, segment.fileSize));
        return true;
    }

    // The file contents of every loadable segment at its physical address.
    bool ReadSegments() {
        for (const ElfSegment& segment : m_headers.segments) {
            if (segment.type != kElfLoadSegment || segment.fileSize == 0)
                continue;
            if (PastAddressSpace(segment.physicalAddress, segment.fileSize))
                return Refuse("segment " + std::to_string(segment.index),
                              PastAddressSpaceText(segment.physicalAddress, segment.fileSize));
            AddRun(segment.physicalAddress, segment.offset, segment.fileSize, segment.index);
        }
        if (m_image.runs.empty())
            return Refuse("ELF file", "no loadable segment has contents in the file: there is "
                                      "nothing to load");
        return true;
    }

    // The contents of every section that occupies memory at its load address; what else
    // the segments hold (the file's headers, padding between sections) is left out.
    bool ReadSections() {
        const ElfLoadAddresses loadAddresses(m_headers);
        std::vector<FileStretch> loaded;
        for (const ElfSection& section : m_headers.sections) {
            if (!section.LoadsContents())
                continue;
            // The name is fetched before the checks so that a refusal can show it.
            std::string name = ElfSectionName(m_file, m_headers, section);
            if (!FitsInFile(section.offset, section.size, m_file.size()))
                return Refuse(ElfSectionPlace(section.index, name),
                              ContentsPastEndText(section.offset, section.size));
            const std::uint64_t address = loadAddresses.Of(section);
            if (PastAddressSpace(address, section.size))
                return Refuse(ElfSectionPlace(section.index, name),
                              PastAddressSpaceText(address, section.size));
            AddRun(address, section.offset, section.size, section.index);
            // The name may be moved away only now, after the last refusal that uses it.
            m_image.placeNames[section.index] = std::move(name);
            // The sum cannot wrap, since FitsInFile has accepted this stretch.
            loaded.push_back({section.offset, section.offset + section.size});
        }
        if (m_image.runs.empty())
            return Refuse("ELF file", "no section that occupies memory has contents in the "
                                      "file: there is nothing to load");
        NoteLeftOutFileBytesText(loaded);
        return true;
    }

    // Adds up the bytes of loadable segments that no loaded section covers: a segment of 0x1000
    // file bytes with 0xF00 of them in sections adds 0x100. The sorting is needed by CoveredBytes,
    // which goes through the stretches once from front to back.
    void NoteLeftOutFileBytesText(std::vector<FileStretch>& loaded) {
        std::sort(loaded.begin(), loaded.end(),
                  [](const FileStretch& a, const FileStretch& b) { return a.first < b.first; });
        for (const ElfSegment& segment : m_headers.segments) {
            if (segment.type != kElfLoadSegment || segment.fileSize == 0)
                continue;
            const std::uint64_t end = segment.offset + segment.fileSize;
            // Cannot go below 0, because CoveredBytes counts each byte of the segment at most
            // once.
            m_image.leftOutBytes += segment.fileSize - CoveredBytes(loaded, segment.offset, end);
        }
    }

    // The casts narrow without a check, so callers must first have the address range pass
    // PastAddressSpace and the file range pass FitsInFile. The place is given twice because the
    // run begins and ends in the same section or segment.
    void AddRun(std::uint64_t address, std::uint64_t offset, std::uint64_t size,
                std::size_t place) {
        m_image.runs.push_back({static_cast<std::uint32_t>(address),
                                static_cast<std::size_t>(offset), static_cast<std::size_t>(size),
                                place, place});
    }

    std::string_view m_file;
    FirmwareImage& m_image;
    ElfHeaders m_headers;
};

} // namespace

bool ReadElfImage(std::string file, FirmwareImage& image, ConversionFault& fault) {
    FirmwareImage read;
    read.format = FirmwareFormat::Elf;
    // The reader looks into the file through a view, so the file has to stay where it is until the
    // reading is done.
    ElfImageReader reader(file, read);
    if (!reader.Read()) {
        fault = std::move(reader.fault);
        return false;
    }
    // The runs stay valid after the move, as they refer to the bytes by offset.
    read.bytes = std::move(file);
    image = std::move(read);
    return true;
}

} // namespace quelvar

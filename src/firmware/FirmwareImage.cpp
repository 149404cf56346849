/*
 * Builds an image's runs from lines taken in file order, then sorts them by address and looks for
 * two that write the same one. Runs and place stretches both point into the bytes by offset.
 * Sorting moves only the runs, so an address can still be traced to its place afterwards.
 * Appending has to be finished before the sort, since it extends whichever run stands last.
 */
#include "firmware/FirmwareImage.h"

#include <algorithm>

namespace quelvar {

std::uint64_t FirmwareImage::DataBytes() const {
    std::uint64_t total = 0;
    for (const ImageRun& run : runs)
        total += run.size;
    return total;
}

std::size_t FirmwareImage::PlaceOf(const ImageRun& run, std::uint32_t address) const {
    const std::size_t offset = run.offset + (address - run.address);
    const auto after = std::upper_bound(
        placeStretches.begin(), placeStretches.end(), offset,
        [](std::size_t value, const PlaceStretch& stretch) { return value < stretch.offset; });
    // Without a stretch at or before the offset, the whole run is one place.
    if (after == placeStretches.begin())
        return run.firstPlace;
    const PlaceStretch& stretch = *std::prev(after);
    // With first 5, size 16 and count 3 from offset 0, offset 40 gives 40 / 16 = 2, so place 7.
    return stretch.first + std::min((offset - stretch.offset) / stretch.size, stretch.count - 1);
}

void FirmwareImage::NotePlace(std::size_t offset, std::size_t place, std::size_t size) {
    if (!placeStretches.empty()) {
        PlaceStretch& last = placeStretches.back();
        if (last.open && size <= last.size && offset == last.offset + last.count * last.size &&
            place == last.first + last.count) {
            ++last.count;
            // A shorter place may join, but only as the last: sizes 16, 16, 8 make one stretch of
            // 3, now closed, as a further place would break the division by size.
            last.open = size == last.size;
            return;
        }
    }
    placeStretches.push_back({offset, place, size, 1, true});
}

void FirmwareImage::AppendLineData(std::uint32_t address, std::string_view data,
                                   std::size_t place) {
    // End() is 64 bits wide, so a run that ends at 0x100000000 is not continued by data at address
    // 0.
    if (runs.empty() || runs.back().End() != address)
        runs.push_back({address, bytes.size(), 0, place, place});
    runs.back().size += data.size();
    runs.back().lastPlace = place;
    // Must come before the append, while the size of the bytes is still the offset of the new
    // data.
    NotePlace(bytes.size(), place, data.size());
    bytes.append(data);
}

namespace {

// The address after the last byte that the place which wrote `address` wrote in `run`.
std::uint64_t PlaceEnd(const FirmwareImage& image, const ImageRun& run, std::uint32_t address) {
    const std::size_t offset = run.offset + (address - run.address);
    const auto& stretches = image.placeStretches;
    const auto after =
        std::upper_bound(stretches.begin(), stretches.end(), offset,
                         [](std::size_t value, const FirmwareImage::PlaceStretch& stretch) {
                             return value < stretch.offset;
                         });
    const std::size_t runEnd = run.offset + run.size;
    if (after == stretches.begin())
        return run.End();
    // Places follow one another in `bytes`: a place ends where the next one starts.
    const FirmwareImage::PlaceStretch& stretch = *std::prev(after);
    const std::size_t place = std::min((offset - stretch.offset) / stretch.size, stretch.count - 1);
    std::size_t end = std::min(stretch.offset + (place + 1) * stretch.size, runEnd);
    // Cuts a short last place to its real length: for sizes 16, 16, 8 from offset 0 the line above
    // gives 48, the next stretch starts at 40.
    if (after != stretches.end())
        end = std::min(end, after->offset);
    return run.address + std::uint64_t{end - run.offset};
}

} // namespace

std::optional<RunOverlap> SortRuns(FirmwareImage& image) {
    std::vector<ImageRun>& runs = image.runs;
    std::stable_sort(runs.begin(), runs.end(),
                     [](const ImageRun& a, const ImageRun& b) { return a.address < b.address; });
    // The run reaching furthest so far: a run that starts before its end overlaps it.
    std::size_t furthest = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].address < runs[furthest].End()) {
            const ImageRun& a = runs[furthest];
            const ImageRun& b = runs[i];
            // The runs are sorted, so b starts no lower than a, and its start is the first address
            // they share.
            const std::uint32_t first = b.address;
            // Up to where the first of the two places that write `first` ends.
            const auto last = static_cast<std::uint32_t>(
                std::min(PlaceEnd(image, a, first), PlaceEnd(image, b, first)) - 1);
            const std::size_t placeA = image.PlaceOf(a, first);
            const std::size_t placeB = image.PlaceOf(b, first);
            return RunOverlap{std::max(placeA, placeB), std::min(placeA, placeB), first, last};
        }
        if (runs[i].End() > runs[furthest].End())
            furthest = i;
    }
    return std::nullopt;
}

} // namespace quelvar

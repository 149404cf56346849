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
    if (placeStarts.empty())
        return run.firstPlace;
    const std::size_t offset = run.offset + (address - run.address);
    const auto after =
        std::upper_bound(placeStarts.begin(), placeStarts.end(), offset,
                         [](std::size_t value, const auto& start) { return value < start.first; });
    return after == placeStarts.begin() ? run.firstPlace : std::prev(after)->second;
}

namespace {

// The address after the last byte that the place which wrote `address` wrote in `run`.
std::uint64_t PlaceEnd(const FirmwareImage& image, const ImageRun& run, std::uint32_t address) {
    if (image.placeStarts.empty())
        return run.End();
    const std::size_t offset = run.offset + (address - run.address);
    const auto after =
        std::upper_bound(image.placeStarts.begin(), image.placeStarts.end(), offset,
                         [](std::size_t value, const auto& start) { return value < start.first; });
    const std::size_t runEnd = run.offset + run.size;
    const std::size_t end =
        after == image.placeStarts.end() ? runEnd : std::min(after->first, runEnd);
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

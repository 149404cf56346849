/*
 * Writes a firmware image as text: its runs with their bytes, then the entry address and the place
 * stretches.
 */
#include "ImageText.h"

#include <cstdio>
#include <string>

namespace quelvar::test {

std::string ImageText(const FirmwareImage& image) {
    std::string text;
    char line[96];
    for (const ImageRun& run : image.runs) {
        std::snprintf(line, sizeof line, "%08X", static_cast<unsigned>(run.address));
        // Two bytes at 0x1000 from place 1 read "00001000 +2 (places 1-1, at 0): AB CD".
        text += std::string(line) + " +" + std::to_string(run.size) + " (places " +
                std::to_string(run.firstPlace) + "-" + std::to_string(run.lastPlace) + ", at " +
                std::to_string(run.offset) + "):";
        for (const char byte : image.RunBytes(run)) {
            // Without the cast a negative char would print as FFFFFFAB instead of AB.
            std::snprintf(line, sizeof line, " %02X", static_cast<unsigned char>(byte));
            text += line;
        }
        text += '\n';
    }
    std::snprintf(line, sizeof line,
                  "entry %08X%s\nplace stretches:", static_cast<unsigned>(image.entry),
                  image.entryGiven ? "" : " (not given)");
    text += line;
    // Offset 0, first place 1, 3 places of 16 bytes give " 0@1+3x16".
    for (const FirmwareImage::PlaceStretch& stretch : image.placeStretches)
        text += " " + std::to_string(stretch.offset) + "@" + std::to_string(stretch.first) + "+" +
                std::to_string(stretch.count) + "x" + std::to_string(stretch.size);
    return text + '\n';
}

} // namespace quelvar::test

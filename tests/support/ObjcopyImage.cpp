/*
 * Gets the expected module images by running an external script on firmware files and parsing its
 * output with ModuleImage::FromText. A failed run or unreadable output is recorded as a non-fatal
 * test failure and yields an empty image, so the caller carries on. Several files share one run,
 * whose output is cut apart at its header lines.
 */
#include "ObjcopyImage.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace quelvar::test {

// scripts/objcopy-image does the reading, for the demo and the package test too: one
// reading of objcopy's dump, written as the module writes its image file.
modulesim::ModuleImage ObjcopyImage(const std::string& firmwareText) {
    // The script takes a path, so the text goes through a file; the folder object has to outlive
    // the run.
    const TempDir dir;
    const std::string firmware = dir.WriteFile("firmware.S19", firmwareText);
    const ProcessResult dump = RunProcess({QUELVAR_OBJCOPY_IMAGE, firmware});
    if (dump.exitCode != 0) {
        ADD_FAILURE() << "objcopy's image of the firmware text: " << dump.err;
        return {};
    }
    const std::optional<modulesim::ModuleImage> image = modulesim::ModuleImage::FromText(dump.out);
    if (!image) {
        ADD_FAILURE() << "scripts/objcopy-image wrote no image file:\n" << dump.out;
        return {};
    }
    return *image;
}

std::vector<modulesim::ModuleImage> ObjcopyImages(const std::vector<std::string>& paths) {
    // The output for a single file is parsed whole, without looking for header lines. No paths at
    // all give an empty result and start no process.
    if (paths.size() < 2) {
        std::vector<modulesim::ModuleImage> images;
        for (const std::string& path : paths)
            images.push_back(ObjcopyImage(ReadWholeFile(path)));
        return images;
    }
    std::vector<std::string> argv{QUELVAR_OBJCOPY_IMAGE};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const ProcessResult dump = RunProcess(argv);
    if (dump.exitCode != 0) {
        ADD_FAILURE() << "objcopy's images of the firmware files: " << dump.err;
        // One empty image per path, so that callers can still index the result as they index the
        // paths.
        return std::vector<modulesim::ModuleImage>(paths.size());
    }
    // Each image follows a line "== PATH", in the order of the paths.
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < dump.out.size()) {
        std::size_t end = dump.out.find('\n', at);
        // The end lies past the newline, so each line keeps its own: "ab\ncd" splits into "ab\n"
        // and "cd".
        end = end == std::string::npos ? dump.out.size() : end + 1;
        const std::string_view line = std::string_view(dump.out).substr(at, end - at);
        // A header starts a new text and is not part of it; what comes before the first header is
        // dropped.
        if (line.starts_with("== "))
            texts.emplace_back();
        else if (!texts.empty())
            texts.back() += line;
        at = end;
    }
    std::vector<modulesim::ModuleImage> images;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Images are matched to paths by position, not by the name in the header. A missing text
        // counts as a failure, and an empty image holds its place.
        const std::optional<modulesim::ModuleImage> image =
            i < texts.size() ? modulesim::ModuleImage::FromText(texts[i]) : std::nullopt;
        if (!image)
            ADD_FAILURE() << "scripts/objcopy-image wrote no image of " << paths[i];
        images.push_back(image.value_or(modulesim::ModuleImage{}));
    }
    return images;
}

} // namespace quelvar::test

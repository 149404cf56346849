#include "ObjcopyImage.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <optional>

namespace quelvar::test {

// scripts/objcopy-image does the reading, for the demo and the package test too: one
// reading of objcopy's dump, written as the module writes its image file.
modulesim::ModuleImage ObjcopyImage(const std::string& firmwareText) {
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

} // namespace quelvar::test

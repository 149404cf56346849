#pragma once

#include "module-sim/ModuleImage.h"

#include <string>
#include <vector>

namespace quelvar::test {

// The bytes a firmware text puts at their addresses as GNU objcopy reads the text: what
// the module's image must hold after a complete upload of it. The expectation owes nothing
// to the loader's reading of the file, so a loader that drops, moves or changes data
// cannot make its own expectation agree with what it sent.
//
// objcopy writes the bytes as a Verilog memory dump, every run of consecutive addresses
// from its own address: unlike its flat binary, which starts at the lowest address and
// fills the gaps, the dump keeps the gaps and the addresses as the module's image does.
// Where two records write the same address objcopy does not say which wins, so a text
// whose records overlap is a failure of the test.
modulesim::ModuleImage ObjcopyImage(const std::string& firmwareText);

// The images of several S-record files, by path, in one reading: for tests of many files.
std::vector<modulesim::ModuleImage> ObjcopyImages(const std::vector<std::string>& paths);

} // namespace quelvar::test

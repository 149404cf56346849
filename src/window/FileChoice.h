#pragma once

#include <string>
#include <vector>

namespace quelvar {

// One entry of a file chooser's type list.
struct FileFilter {
    std::string description; // "S19 Firmware Files (*.S19)"
    std::string pattern;     // "*.S19"
};

// What Browse asks of the toolkit's file-open dialog: one existing file, from these
// filters (the first one chosen), starting in `folder` with `fileName` chosen; an empty
// folder is the chooser's own default. Paths are UTF-8.
struct FileChoice {
    std::vector<FileFilter> filters;
    std::string folder;
    std::string fileName;
};

// Where the path in the file path field leads: the folder it names, or the folder of the
// file it names, with that file chosen when it is there. Nothing for an empty field or a
// path whose folder does not exist.
FileChoice FirmwareFileChoice(const std::string& currentPath);

} // namespace quelvar

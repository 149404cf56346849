/*
 * Works out where the file-open dialog starts from the text of the path field. The filters are set
 * first, so an early return still gives a usable choice, just without a folder or file name.
 */
#include "window/FileChoice.h"

#include "platform/Utf8Path.h"

#include <filesystem>
#include <system_error>

namespace quelvar {

FileChoice FirmwareFileChoice(const std::string& currentPath) {
    // Other names are offered too (.srec, .mot, .s37, .ihex): the check tells the format by
    // the file's contents.
    FileChoice choice{{{"S19 Firmware Files (*.S19)", "*.S19"},
                       {"Firmware files (*.S19 *.hex *.elf)", "*.S19;*.hex;*.elf"},
                       {"All files (*)", "*"}},
                      {},
                      {}};
    if (currentPath.empty())
        return choice;
    namespace fs = std::filesystem;
    std::error_code error;
    // Resolves a relative entry against the current directory: "a.S19" typed while in /fw gives
    // folder /fw and file name a.S19. The error_code overloads report a bad path without throwing.
    const fs::path current = fs::absolute(PathFromUtf8(currentPath), error);
    if (error)
        return choice;
    if (fs::is_directory(current, error)) {
        choice.folder = Utf8FromPath(current);
        return choice;
    }
    const fs::path folder = current.parent_path();
    if (!fs::is_directory(folder, error))
        return choice;
    choice.folder = Utf8FromPath(folder);
    if (fs::is_regular_file(current, error))
        choice.fileName = Utf8FromPath(current.filename());
    return choice;
}

} // namespace quelvar

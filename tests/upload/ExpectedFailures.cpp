/*
 * Builds the reports expected when an upload step fails: status line, reason line, box caption,
 * box text and, for sending, whether the box comes first. The rows about the firmware file are
 * written before its path is known, so WithPath() has to fill them in before they can match real
 * output.
 */
#include "ExpectedFailures.h"

#include <utility>

namespace quelvar::test {

// The caption is the last parameter so that it can have a default, yet the third member of the
// struct; the return statement reorders them.
ExpectedFailure Sending(std::string reason, std::string box, bool boxFirst, std::string caption) {
    return {"Firmware sending error...", std::move(reason), std::move(caption), std::move(box),
            boxFirst};
}

ExpectedFailure UnknownSending(bool boxFirst) {
    return Sending("Firmware sending -> Unknow error", "Unknow error during firmware sending",
                   boxFirst, "Unknow error");
}

ExpectedFailure Erase(const std::string& what, std::string box) {
    // With no box text given, `what` serves twice: "X" gives the reason "Flash buffer erase -> X"
    // and the box "X".
    if (box.empty())
        box = what;
    return {"Flash buffer erase error...", "Flash buffer erase -> " + what,
            "Flash buffer erase error", box};
}

ExpectedFailure UnknownErase() {
    return {"Flash buffer erase error...", "Flash buffer erase -> Unknow error", "Unknown error",
            "Unknown error during flash buffer erase"};
}

ExpectedFailure Flashing(const std::string& what, std::string box) {
    if (box.empty())
        box = what;
    return {"Firmware flashing error...", "Firmware flashing -> " + what, "Firmware flashing error",
            box};
}

ExpectedFailure UnknownFlashing() {
    return {"Firmware flashing error...", "Firmware flashing -> Unknown error", "Unknown error",
            "Unknown error during firmware flashing"};
}

ExpectedFailure CannotOpen() {
    return {"Firmware file checking error...", "Local firmware check -> Can not open file \"PATH\"",
            "Can not open a file", "The file \"PATH\" can not be open"};
}

ExpectedFailure BadFile(int record) {
    const std::string detail =
        "Record #" + std::to_string(record) +
        " has bad format. The file \"PATH\" is not a valid S19 Firmware File";
    return {"Firmware file checking error...", "Local firmware check -> " + detail, "Invalid file",
            detail};
}

ExpectedFailure WithPath(ExpectedFailure failure, const std::string& path) {
    // Each text is searched once, so only its first PATH is replaced and a path that itself
    // contains PATH goes in unchanged. Texts without PATH stay as they are.
    for (std::string* text : {&failure.reasonLine, &failure.boxText}) {
        const std::size_t at = text->find("PATH");
        if (at != std::string::npos)
            text->replace(at, 4, path);
    }
    return failure;
}

} // namespace quelvar::test

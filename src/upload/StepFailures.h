#pragma once

#include "link/ModuleReply.h"
#include "upload/FailureTable.h"
#include "upload/UploadRun.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// The failure tables of one link: one for each step that waits on the module.
struct LinkFailureTables {
    FailureTable link; // the link test, or the wait for the bootloader hook
    FailureTable erase;
    FailureTable sending;
    FailureTable flashing;
};

extern const LinkFailureTables kNetworkFailureTables;
extern const LinkFailureTables kSerialFailureTables;

// The network's failures, each from its step's table.
StepFailure BroadcastFailure(const std::string& address);
StepFailure LinkTestFailure(ModuleReply reply, const std::string& address);
StepFailure NetworkEraseFailure(ModuleReply reply, std::string_view header);
// `recordNumber` counts the header as #0; `record` is that record's text.
StepFailure NetworkSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                  std::string_view record);
StepFailure NetworkFlashingFailure(ModuleReply reply);

// The serial line's failures; `portIndex` is 0 for COM1.
StepFailure BootloaderHookFailure(ModuleReply reply, int portIndex);
StepFailure SerialEraseFailure(ModuleReply reply, std::string_view header, int portIndex);
StepFailure SerialSendingFailure(ModuleReply reply, std::size_t recordNumber,
                                 std::string_view record, int portIndex);
StepFailure SerialFlashingFailure(ModuleReply reply, int portIndex);

// The local check's failures, the same on both links.
StepFailure FileOpenFailure(const std::string& path);
StepFailure BadFileFailure(std::size_t recordNumber, const std::string& path);

// The file "PATH" can not be open
std::string CannotOpenFileText(const std::string& path);

// Record #N has bad format. The file "PATH" is not a valid S19 Firmware File
std::string BadFormatFileText(std::size_t recordNumber, const std::string& path);

} // namespace quelvar

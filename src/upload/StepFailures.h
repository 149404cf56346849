#pragma once

#include "link/ModuleReply.h"
#include "upload/UploadRun.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// "Can not open port COM%d..." for the COM port at `portIndex` (0 for COM1).
std::string PortText(int portIndex);

// The texts of every failure of every step. `portText` is used by the serial rows only.
StepFailure BroadcastFailure(const std::string& address);
StepFailure LinkTestFailure(ModuleReply reply, const std::string& address);
StepFailure BootloaderHookFailure(ModuleReply reply, const std::string& portText);
StepFailure FileOpenFailure(const std::string& path);
StepFailure BadFileFailure(std::size_t recordNumber, const std::string& path);
StepFailure EraseFailure(UploadLink link, ModuleReply reply, std::string_view header,
                         const std::string& portText);
// `recordNumber` counts the header as #0; `record` is that record's text.
StepFailure SendingFailure(UploadLink link, ModuleReply reply, std::size_t recordNumber,
                           std::string_view record, const std::string& portText);
StepFailure FlashingFailure(UploadLink link, ModuleReply reply, const std::string& portText);

} // namespace quelvar

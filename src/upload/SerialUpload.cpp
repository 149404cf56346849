/*
 * Runs one upload over a SerialLink that lives on the stack until UploadProc returns.
 */
#include "upload/SerialUpload.h"

#include "seriallink/SerialLink.h"
#include "upload/UploadSequence.h"

namespace quelvar {

void SerialUploadProc(IUploadHost& host, CLogger& logger, const SerialSettings& settings) {
    SerialLink link(settings);
    UploadProc(host, logger, link);
}

} // namespace quelvar

/*
 * Runs one upload over a NetworkLink that lives on the stack until UploadProc returns.
 */
#include "upload/NetworkUpload.h"

#include "netlink/NetworkLink.h"
#include "upload/UploadSequence.h"

namespace quelvar {

void NetworkUploadProc(IUploadHost& host, CLogger& logger, const NetworkSettings& settings) {
    NetworkLink link(settings);
    UploadProc(host, logger, link);
}

} // namespace quelvar

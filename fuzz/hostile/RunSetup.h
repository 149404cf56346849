#pragma once

#include "firmware/UploadRecords.h"
#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"

#include <string>

namespace quelvar::hostile {

// What every run of the fuzz target works with: one small valid firmware file, the
// module's address and COM port, the short time-outs of both links.
struct RunSetup {
    std::string path;
    std::string text;      // the file's content
    UploadRecords records; // its record list, header first (views into `text`)
    std::string address = "127.0.0.1";
    int comPortIndex = 0; // COM1
    NetworkSettings network;
    SerialSettings serial;
};

} // namespace quelvar::hostile

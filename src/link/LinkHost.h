#pragma once

#include "link/UploadProgress.h"

#include <string>

namespace quelvar {

// What a link reads from its front end, the window's fields or the console's options, and
// the progress bar its record sending drives.
class ILinkHost : public IUploadProgress {
public:
    virtual std::string GetModuleAddress() = 0; // dotted "%d.%d.%d.%d"
    virtual int GetComPortIndex() = 0;          // 0 for COM1 .. 19 for COM20

protected:
    ~ILinkHost() = default;
};

} // namespace quelvar

/*
 * Builds one module's upload options by overwriting the link, address and port fields in a copy of
 * the shared ones.
 */
#include "cli/StationTarget.h"

namespace quelvar::cli {

UploadOptions OptionsFor(const UploadOptions& shared, const StationTarget& target) {
    UploadOptions options = shared;
    options.link = target.link;
    options.address = target.address;
    options.comNumber = target.comNumber;
    options.device = target.device;
    return options;
}

} // namespace quelvar::cli

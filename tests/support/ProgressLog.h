#pragma once

#include "link/UploadProgress.h"

#include <string>
#include <vector>

namespace quelvar::test {

// A progress bar that writes down every call: "range N", "pos N".
struct ProgressLog final : IUploadProgress {
    std::vector<std::string> calls;
    void SetProgressRange(std::size_t maximum) override {
        calls.push_back("range " + std::to_string(maximum));
    }
    void SetProgressPos(std::size_t position) override {
        calls.push_back("pos " + std::to_string(position));
    }
};

} // namespace quelvar::test

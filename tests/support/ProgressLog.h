#pragma once

#include "link/LinkHost.h"

#include <string>
#include <vector>

namespace quelvar::test {

// A front end for a link on its own: it names the module (`address`, `comPortIndex`) and
// writes down every call of the progress bar: "range N", "pos N".
struct ProgressLog final : ILinkHost {
    std::string address = "127.0.0.1";
    int comPortIndex = 0;
    std::vector<std::string> calls;

    std::string GetModuleAddress() override { return address; }
    int GetComPortIndex() override { return comPortIndex; }
    void SetProgressRange(std::size_t maximum) override {
        calls.push_back("range " + std::to_string(maximum));
    }
    void SetProgressPos(std::size_t position) override {
        calls.push_back("pos " + std::to_string(position));
    }
};

} // namespace quelvar::test

#pragma once

#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"
#include "upload/UploadHost.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::cli {

struct UploadOptions {
    std::string path;
    UploadLink link = UploadLink::Serial; // Network when --ip is given
    std::string address;                  // --ip, as GetModuleAddress gives it
    int comNumber = 0;                    // --com: 1 for COM1; 0 when not given
    std::string device;                   // --device
    bool json = false;
    NetworkSettings network; // ports and time-outs: defaults unless a test changes them
    SerialSettings serial;
};

// The address as the window's field holds it: four parts of one to three digits, each
// 0..255, written "%d.%d.%d.%d". Nothing for any other text.
std::optional<std::string> ParseModuleAddress(std::string_view typed);

// Adds "upload" to the command line, its options going to `options`.
CLI::App* AddUploadCommand(CLI::App& app, UploadOptions& options);

// Runs one upload on this thread and reports it on `out` (and the progress bar and any
// hint on `err`). Returns the process exit code.
int RunUploadCommand(const UploadOptions& options, std::FILE* out, std::FILE* err);

} // namespace quelvar::cli

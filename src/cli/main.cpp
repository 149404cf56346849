// quelvar-cli: the console front end, for automation and production lines.

#include "cli/CheckCommand.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/PortsCommand.h"
#include "cli/UploadCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <quelvar/Version.h>
#include <string>
#include <vector>

namespace {

int Run(int argc, char** argv) {
    using namespace quelvar::cli;

    CLI::App app{"Quelvar firmware loader: console front end"};
    app.name("quelvar-cli");
    app.set_version_flag("--version", std::string("quelvar-cli ") + quelvar::kVersion);
    app.require_subcommand(1);

    CheckOptions check;
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Read and check a firmware file as an upload would, without sending anything");
    checkCommand->add_flag("--list", check.list,
                           "Print every entry of the record list, one a line, instead of the "
                           "summary");
    checkCommand->add_option("FILE", check.path, "The S-record firmware file")->required();

    CLI::App* portsCommand = app.add_subcommand(
        "ports", "List the COM port names and the serial devices they stand for");

    UploadOptions upload;
    CLI::App* uploadCommand = AddUploadCommand(app, upload);

    // CLI11 reads C strings: the UTF-8 texts, kept alive for the whole run.
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size());
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    if (checkCommand->parsed())
        return RunCheckCommand(check, stdout, stderr);
    if (portsCommand->parsed())
        return RunPortsCommand(stdout);
    if (uploadCommand->parsed())
        return RunUploadCommand(upload, stdout, stderr);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    quelvar::cli::PrepareConsole();
    return Run(argc, argv);
}

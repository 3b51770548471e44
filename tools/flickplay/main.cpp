// flickplay: a stand-in host for the plugin. It loads flickwright.vxm, opens
// a movie through the POSIX host and reports on it or plays it into one of
// its outputs.
//
// Exit status: 0 the movie opened (and played), 1 it did not open, the
// plugin could not be loaded or playback failed, 2 a usage error.
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_line/command_line.h"
#include "flickplay/command.h"

namespace fp = flickwright::flickplay;
namespace command_line = flickwright::command_line;

int main(int argc, char** argv) {
    CLI::App app{"Plays Flickwright movies through the flickwright.vxm plugin.", "flickplay"};
    command_line::AddVersionFlag(app);
    std::vector<std::unique_ptr<fp::Command>> commands;
    commands.push_back(fp::AddInfoCommand(app));
    commands.push_back(fp::AddDumpCommand(app));
    commands.push_back(fp::AddExportCommand(app));
    app.require_subcommand(1);

    if (argc <= 1) {
        std::cerr << app.help();
        return fp::kExitUsage;
    }
    if (const std::optional<int> status = command_line::Parse(app, argc, argv)) return *status;

    try {
        for (const auto& command : commands) {
            if (command->Parsed()) return command->Run();
        }
        return fp::kExitUsage;
    } catch (const fp::UsageError& error) {
        return command_line::ReportUsageError(app, error.message);
    } catch (const std::exception& error) {
        fp::PrintFailure(error.what());
        return fp::kExitFailed;
    }
}

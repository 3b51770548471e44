// flickmake: makes Flickwright movies from PNG pictures, sounds and a TOML
// description.
//
// Exit status: 0 the movie was made, 1 it was not (one line on stderr says
// why, and nothing was written), 2 a usage error.
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_line/command_line.h"
#include "flickmake/command.h"

namespace fm = flickwright::flickmake;
namespace command_line = flickwright::command_line;

int main(int argc, char** argv) {
    CLI::App app{"Makes Flickwright movies from PNG pictures, WAV, AIFF or FLAC sounds and a TOML description.",
                 "flickmake"};
    command_line::AddVersionFlag(app);
    std::vector<std::unique_ptr<fm::Command>> commands;
    commands.push_back(fm::AddBuildCommand(app));
    commands.push_back(fm::AddUnpackCommand(app));
    commands.push_back(fm::AddRepackCommand(app));
    app.require_subcommand(1);

    if (argc <= 1) {
        std::cerr << app.help();
        return command_line::kExitUsage;
    }
    if (const std::optional<int> status = command_line::Parse(app, argc, argv)) return *status;
    try {
        for (const auto& command : commands) {
            if (command->Parsed()) return command->Run();
        }
        return command_line::kExitUsage;
    } catch (const command_line::UsageError& error) {
        return command_line::ReportUsageError(app, error.message);
    } catch (const std::exception& error) {
        fm::PrintFailure(error.what());
        return fm::kExitFailed;
    }
}

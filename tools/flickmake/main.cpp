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

#include "flickmake/command.h"

namespace fm = flickwright::flickmake;

int main(int argc, char** argv) {
    CLI::App app{"Makes Flickwright movies from PNG pictures, WAV, AIFF or FLAC sounds and a TOML description.",
                 "flickmake"};
    app.set_version_flag("--version", "flickmake " FW_VERSION);
    std::vector<std::unique_ptr<fm::Command>> commands;
    commands.push_back(fm::AddBuildCommand(app));
    app.require_subcommand(1);

    if (argc <= 1) {
        std::cerr << app.help();
        return fm::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        fm::PrintFailure(std::string(error.what()) + " (see flickmake --help)");
        return fm::kExitUsage;
    }
    try {
        for (const auto& command : commands) {
            if (command->Parsed()) return command->Run();
        }
        return fm::kExitUsage;
    } catch (const std::exception& error) {
        fm::PrintFailure(error.what());
        return fm::kExitFailed;
    }
}

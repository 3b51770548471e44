// flickplay: a stand-in host for the plugin. It loads flickwright.vxm, opens
// a movie through the POSIX host and reports on it or plays it into one of
// its outputs.
//
// Exit status: 0 the movie opened (and played), 1 it did not open, the
// plugin could not be loaded or playback failed, 2 a usage error.
#include <sys/stat.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_line/command_line.h"
#include "flickplay/command.h"

namespace fp = flickwright::flickplay;
namespace command_line = flickwright::command_line;

namespace {

// "flickplay MOVIE" plays the movie, as a viewer's habit expects, when the
// word names a file and no command of that name exists.
bool NamesMovieToPlay(const CLI::App& app, std::string_view word) {
    if (word.empty() || word.front() == '-') return false;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == word) return false;
    }
    struct stat status {};
    return stat(std::string(word).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The whole command line on `arguments` (the program's name first): parse,
// then run the command given.
int RunArguments(std::vector<char*> arguments) {
    CLI::App app{"Plays Flickwright movies through the flickwright.vxm plugin.\n"
                 "Start with: flickplay demo (the built-in demo movie), or flickplay MOVIE.",
                 "flickplay"};
    command_line::AddVersionFlag(app);
    std::vector<std::unique_ptr<fp::Command>> commands;
    commands.push_back(fp::AddInfoCommand(app));
    commands.push_back(fp::AddDumpCommand(app));
    commands.push_back(fp::AddExportCommand(app));
    commands.push_back(fp::AddPlayCommand(app));
    commands.push_back(fp::AddDemoCommand(app));
    app.require_subcommand(1);

    if (arguments.size() <= 1) {
        std::cerr << app.help();
        return fp::kExitUsage;
    }
    char play[] = "play";
    if (NamesMovieToPlay(app, arguments[1])) arguments.insert(arguments.begin() + 1, play);
    if (const std::optional<int> status =
            command_line::Parse(app, static_cast<int>(arguments.size()), arguments.data())) {
        return *status;
    }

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

}  // namespace

int flickwright::flickplay::RunFlickplay(std::vector<std::string> arguments) {
    std::string program = "flickplay";
    std::vector<char*> pointers{program.data()};
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    return RunArguments(std::move(pointers));
}

int main(int argc, char** argv) { return RunArguments({argv, argv + argc}); }

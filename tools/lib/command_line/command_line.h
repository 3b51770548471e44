// What every program of the project does alike on its command line: it
// answers --help and --version, names a mistyped command with the nearest
// one, and reports usage errors with exit status 2 and a pointer to --help.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "posix_host/volume_answers.h"

namespace flickwright::command_line {

inline constexpr int kExitUsage = 2;

// A usage error found after CLI11 has parsed the line.
struct UsageError {
    std::string message;
};

// A program's subcommand: it registers its options on the command line and
// runs once the line is parsed.
class Command {
public:
    virtual ~Command() = default;
    // The exit status.
    virtual int Run() = 0;
    bool Parsed() const { return app_->parsed(); }

protected:
    explicit Command(CLI::App* app) : app_(app) {}
    CLI::App* app_;
};

// Adds --volume NAME=DIR to `command`, one pair per option, its texts going
// to `texts`: the host directory that stands for an Amiga volume the movie
// names.
void AddVolumeOption(CLI::App& command, std::vector<std::string>& texts);

// The answers that --volume NAME=DIR options give, one directory per
// volume; a UsageError for a text without a name or a directory, or for a
// volume given twice.
posix_host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts);

// "NAME VERSION", as --version prints it (help2man reads it).
std::string VersionText(std::string_view program);

// Gives `app` its --version flag. Call before adding subcommands.
void AddVersionFlag(CLI::App& app);

// Parses the line. Nothing when the program should go on; otherwise the exit
// status, after the help, the version or the usage error was printed (usage
// errors as one line on stderr: "PROGRAM: MESSAGE (see PROGRAM --help)").
std::optional<int> Parse(CLI::App& app, int argc, char** argv);

// Prints a usage error found after parsing, for the subcommand that was
// given (or the program), with its pointer to --help; the exit status.
int ReportUsageError(const CLI::App& app, const std::string& message);

// Of `names`, the one closest to `word` in edits, when it is close enough to
// be what was meant.
std::optional<std::string> NearestName(std::string_view word, const std::vector<std::string>& names);

}  // namespace flickwright::command_line

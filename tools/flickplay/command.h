// flickplay's subcommands. Each registers its options on the command line
// and runs once the line is parsed; what they share is here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "player/session.h"
#include "command_line/command_line.h"
#include "posix_host/volume_answers.h"

namespace flickwright::flickplay {

inline constexpr int kExitOpened = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = command_line::kExitUsage;

using command_line::UsageError;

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

std::unique_ptr<Command> AddInfoCommand(CLI::App& flickplay);
std::unique_ptr<Command> AddDumpCommand(CLI::App& flickplay);
std::unique_ptr<Command> AddExportCommand(CLI::App& flickplay);

// The options every command that opens a movie takes.
struct MovieOptions {
    std::string movie;
    std::string plugin;
    std::vector<std::string> volumes;
    bool noPrompt = false;
};
void AddMovieOptions(CLI::App& command, MovieOptions& options);
posix_host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts);

// Starts the session and opens `movie`; null, with one line in `error`,
// when the plugin cannot be loaded or the movie does not open.
Movie* OpenMovie(player::Session& session, const std::string& movie, StreamInfo& stream, std::string& error);

// For the commands that look for a volume's directory beyond --volume (a
// disk beside the movie, then the user at a terminal): --no-prompt, and the
// sources and dialog its value gives.
void AddVolumeSearchOptions(CLI::App& command, MovieOptions& options);
posix_host::VolumeSources VolumeSourcesOf(const MovieOptions& options);
posix_host::VolumeDialog TerminalDialog();

// One line on stderr, after the program's name.
void PrintFailure(const std::string& message);
void PrintNote(const std::string& message);
// Warnings about a movie (inspect::DescribeWarnings), one line each on
// stderr, after what the command printed on stdout so far.
void PrintWarnings(const std::vector<std::string>& warnings);

}  // namespace flickwright::flickplay

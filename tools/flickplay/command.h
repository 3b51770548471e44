// flickplay's subcommands. Each registers its options on the command line
// and runs once the line is parsed; what they share is here.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_line/command_line.h"
#include "files/file_identity.h"
#include "inspect/inspection.h"
#include "player/picture_scaling.h"
#include "player/session.h"
#include "posix_host/volume_answers.h"

namespace flickwright::flickplay {

inline constexpr int kExitOpened = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = command_line::kExitUsage;

using command_line::Command;
using command_line::ParseVolumes;
using command_line::UsageError;

std::unique_ptr<Command> AddInfoCommand(CLI::App& flickplay);
std::unique_ptr<Command> AddDumpCommand(CLI::App& flickplay);
std::unique_ptr<Command> AddExportCommand(CLI::App& flickplay);
std::unique_ptr<Command> AddPlayCommand(CLI::App& flickplay);
std::unique_ptr<Command> AddDemoCommand(CLI::App& flickplay);

// Runs flickplay's command line on `arguments` (without the program's name),
// for a command made of others; the exit status.
int RunFlickplay(std::vector<std::string> arguments);

// The options every command that opens a movie takes.
struct MovieOptions {
    std::string movie;
    std::string plugin;
    std::vector<std::string> volumes;
    bool noPrompt = false;
};
void AddMovieOptions(CLI::App& command, MovieOptions& options);

// Starts the session and opens `movie`; null, with one line in `error`,
// when the plugin cannot be loaded or the movie does not open.
Movie* OpenMovie(player::Session& session, const std::string& movie, StreamInfo& stream, std::string& error);

// The inspection of the movie `session` opened, with the answers of the
// run, once its warnings are printed (PrintWarnings), for the commands that
// play it.
inspect::Inspection InspectAndWarn(const player::Session& session, const std::string& movie);

// What --aspect asks for: the shape of one source pixel it gives, or the
// picture's own, known once the movie is open.
struct AspectChoice {
    bool picture = false;
    player::PixelAspect given;
};
// "square", "picture" or W:H; throws UsageError for any other text.
AspectChoice ParseAspectChoice(const std::string& text);
// The shape `choice` stands for in the inspected movie. The picture's own is
// the first backdrop's xAspect:yAspect when --aspect would take it as W:H
// (both 1 to 255, neither more than four times the other), else square.
player::PixelAspect ChosenAspect(const AspectChoice& choice, const inspect::Inspection& inspection);

// A file no output may replace, and what it is to the user.
struct ProtectedFile {
    files::FileIdentity identity;
    std::string what;
};

// Adds the file `path` names, when there is one, as `what`.
void ProtectFile(std::vector<ProtectedFile>& protectedFiles, const std::string& path, const std::string& what);

// Everything a run that opened (or tried to open) `movie` in `session`
// reads: the plugin, the movie, and every file the host opened for it, a
// picture that a failed open read included. Known in full only once the
// movie was opened.
std::vector<ProtectedFile> FilesRead(const player::Session& session, const std::string& movie);

// Refuses, with a usage error that names both, the first of `outputs` that
// would write over one of `inputs` (empty names are no output).
void RefuseOutputsOverInputs(std::span<const std::string> outputs, std::span<const ProtectedFile> inputs);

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

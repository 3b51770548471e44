// flickmake's subcommands. Each registers its options on the command line
// and runs once the line is parsed; what they share is here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "authoring/diagnostic.h"
#include "authoring/movie_builder.h"
#include "authoring/movie_unpacker.h"
#include "command_line/command_line.h"
#include "files/file_identity.h"
#include "files/output_file.h"
#include "posix_host/volume_answers.h"

namespace flickwright::flickmake {

inline constexpr int kExitMade = 0;
inline constexpr int kExitFailed = 1;

using command_line::Command;
using command_line::ParseVolumes;

std::unique_ptr<Command> AddBuildCommand(CLI::App& flickmake);
std::unique_ptr<Command> AddUnpackCommand(CLI::App& flickmake);
std::unique_ptr<Command> AddRepackCommand(CLI::App& flickmake);

void PrintFailure(const std::string& message);
void PrintWarnings(const authoring::Warnings& warnings);

// --plugin, for the commands that open movies through it.
void AddPluginOption(CLI::App& command, std::string& plugin);

// Opens a built movie through the plugin, from a scratch copy laid out as
// it will be written, so that a movie that builds also opens; throws with
// the reason when it does not.
void OpenAsPlayerWould(const authoring::BuiltMovie& built, const std::string& pluginPath);

// The options of the commands that read a movie: its volumes.
struct MovieInput {
    std::string movie;
    std::vector<std::string> volumes;  // NAME=DIR
    std::string plugin;
};
void AddMovieInput(CLI::App& command, MovieInput& input);

// A movie that opens, taken apart: opened through the plugin first (with
// the volumes given, or a disk beside the movie), then read back with the
// files it opened; throws with the reason when it does not open or cannot
// be described. `protectedFiles` gets every file read.
authoring::UnpackedMovie UnpackMovieFile(const MovieInput& input, std::vector<files::FileIdentity>& protectedFiles);

// -y: replace files that exist.
files::ExistingFile ExistingFileChoice(bool replace);

}  // namespace flickwright::flickmake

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

// The bytes of the file at `path`; throws, naming it and why, when it cannot
// be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void PrintWarnings(const authoring::Warnings& warnings);

// Opens a built movie with the plugin's code (the inspection library), from
// a scratch copy laid out as it will be written, so that a movie that builds
// also opens; throws with the reason when it does not, naming the cap it
// reached.
void OpenAsPlayerWould(const authoring::BuiltMovie& built);

// The options of the commands that read a movie: its volumes.
struct MovieInput {
    std::string movie;
    std::vector<std::string> volumes;  // NAME=DIR
};
void AddMovieInput(CLI::App& command, MovieInput& input);

// A movie that opens, taken apart: opened with the plugin's code (with the
// volumes given, or a disk beside the movie), which loads its pictures, cel
// sets and sounds as playback sees them; throws with the reason when it does
// not open or cannot be described. `protectedFiles` gets every file read.
authoring::UnpackedMovie UnpackMovieFile(const MovieInput& input, std::vector<files::FileIdentity>& protectedFiles);

// -y: replace files that exist.
files::ExistingFile ExistingFileChoice(bool replace);

}  // namespace flickwright::flickmake

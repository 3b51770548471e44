// The --volume NAME=DIR option of every program that opens movies: which
// host directory stands for an Amiga volume the movie names.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "posix_host/volume_answers.h"

namespace flickwright::command_line {

// Adds --volume to `command`, its texts going to `texts`.
void AddVolumeOption(CLI::App& command, std::vector<std::string>& texts);

// The answers the texts of --volume give; throws UsageError for a text that
// is not NAME=DIR or a volume given twice.
posix_host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts);

}  // namespace flickwright::command_line

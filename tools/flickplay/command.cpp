#include "flickplay/command.h"

#include <iostream>

namespace flickwright::flickplay {

void AddMovieOptions(CLI::App& command, MovieOptions& options) {
    command.add_option("MOVIE", options.movie, "The movie file")->required();
    command.add_option("--plugin", options.plugin, "The plugin module (default: flickwright.vxm next to flickplay)");
    command.add_option("--volume", options.volumes, "NAME=DIR: the directory that stands for Amiga volume NAME")
        ->allow_extra_args(false);
}

posix_host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts) {
    posix_host::VolumeAnswers answers;
    for (const std::string& text : texts) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
            throw UsageError{"--volume takes NAME=DIR, not \"" + text + "\""};
        }
        if (!answers.Add(text.substr(0, equals), text.substr(equals + 1))) {
            throw UsageError{"--volume gives volume \"" + text.substr(0, equals) + "\" twice or without a name"};
        }
    }
    return answers;
}

void PrintFailure(const std::string& message) { std::cerr << "flickplay: " << message << '\n'; }

void PrintWarnings(const std::vector<std::string>& warnings) {
    std::cout.flush();
    for (const std::string& warning : warnings) PrintFailure("warning: " + warning);
}

}  // namespace flickwright::flickplay

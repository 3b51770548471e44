/*
 * Registers the repeatable --volume option and turns the texts it gathers into volume answers. The
 * parser fills the vector bound by AddVolumeOption, so that vector must outlive parsing, and
 * ParseVolumes is meant to run afterwards. The NAME=DIR shape is checked there, not by the option
 * itself.
 */
#include "command_line/volume_option.h"

#include "command_line/command_line.h"

namespace flickwright::command_line {

void AddVolumeOption(CLI::App& command, std::vector<std::string>& texts) {
    // One pair per option, so that a movie named after it is never taken
    // for a second pair.
    command
        .add_option("--volume", texts,
                    "The directory that stands for Amiga volume NAME; one pair per option, repeated for more "
                    "volumes")
        ->type_name("NAME=DIR")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

posix_host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts) {
    posix_host::VolumeAnswers answers;
    for (const std::string& text : texts) {
        // The first "=" splits the text, so a directory may contain more: "Work=/a=b" gives "Work"
        // and "/a=b".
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

}  // namespace flickwright::command_line

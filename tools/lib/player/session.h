// A program's hold on the plugin: the module loaded through its entries,
// initialised with the POSIX host, and the one movie it opened. Closing the
// movie and the plugin happens when the session goes.
#pragma once

#include <string>

#include "player/plugin_entries.h"
#include "posix_host/volume_answers.h"

namespace flickwright::player {

// Where a program finds the plugin when it is not told: next to itself, as
// in the build tree, else where an install puts it relative to the program
// (../lib/flickwright/flickwright.vxm), so a staged or moved install works.
std::string DefaultPluginPath();

// The directory of the running program; empty when it cannot be told.
std::string ProgramDirectory();

class Session {
public:
    // The plugin's directory requests are answered from `answers`, then from
    // the further `sources`; with kAnswersOnly nothing is searched and no one
    // is asked, so a script gets the same answer everywhere.
    Session(std::string pluginPath, posix_host::VolumeAnswers answers,
            posix_host::VolumeSources sources = posix_host::VolumeSources::kAnswersOnly,
            posix_host::VolumeDialog dialog = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Loads and initialises the plugin; false with the reason in `error`.
    bool Start(std::string& error);
    // Opens `movie`, closing a movie opened before; null when the plugin
    // refused it (DescribeOpenFailure then says why).
    Movie* Open(const std::string& movie, StreamInfo& stream);
    // Why the last Open failed, as far as the host can tell: one line.
    std::string DescribeOpenFailure(const std::string& movie) const;

    const PluginEntries& plugin() const { return module_.entries(); }
    const std::string& pluginPath() const { return pluginPath_; }
    // Every volume answer of this run, given, found beside the movie or
    // typed by the user: a second open of the same movie (such as an
    // inspection's) answers from them and never asks again.
    const posix_host::VolumeAnswers& GivenAnswers() const { return volumes_.answers(); }
    const posix_host::VolumeRequester& volumes() const { return volumes_; }

private:
    std::string pluginPath_;
    posix_host::VolumeRequester volumes_;
    PluginModule module_;
    Movie* movie_ = nullptr;
    bool started_ = false;
};

}  // namespace flickwright::player

// A program's hold on the plugin: the module loaded through its entries,
// initialised with the POSIX host, and the one movie it opened. Closing the
// movie and the plugin happens when the session goes.
#pragma once

#include <string>

#include "player/plugin_entries.h"
#include "posix_host/volume_answers.h"

namespace flickwright::player {

// flickwright.vxm next to the running program.
std::string DefaultPluginPath();

class Session {
public:
    Session(std::string pluginPath, posix_host::VolumeAnswers answers);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Loads and initialises the plugin; false with the reason in `error`.
    bool Start(std::string& error);
    // Opens `movie`; null when the plugin refused it (DescribeOpenFailure
    // then says why).
    Movie* Open(const std::string& movie, StreamInfo& stream);
    // Why the last Open failed, as far as the host can tell: one line.
    std::string DescribeOpenFailure(const std::string& movie) const;

    const PluginEntries& plugin() const { return module_.entries(); }
    const std::string& pluginPath() const { return pluginPath_; }
    const posix_host::VolumeAnswers& answers() const { return answers_; }

private:
    std::string pluginPath_;
    posix_host::VolumeAnswers answers_;
    PluginModule module_;
    Movie* movie_ = nullptr;
    bool started_ = false;
};

}  // namespace flickwright::player

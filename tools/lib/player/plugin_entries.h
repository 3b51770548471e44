// The plugin's thirteen entry points, as a host holds them after resolving
// them by name, and loading them from a module file.
#pragma once

#include <string>

#include "flickwright/plugin_abi.h"

namespace flickwright::player {

struct PluginEntries {
    FwInitPluginFunction initPlugin = nullptr;
    FwClosePluginFunction closePlugin = nullptr;
    FwOpenVideoFunction openVideo = nullptr;
    FwCloseVideoFunction closeVideo = nullptr;
    FwGetVideoFramesFunction getVideoFrames = nullptr;
    FwGetVideoFormatFunction getVideoFormat = nullptr;
    FwNextPacketFunction nextPacket = nullptr;
    FwFreePacketFunction freePacket = nullptr;
    FwDecodeVideoFrameFunction decodeVideoFrame = nullptr;
    FwDecodeAudioFrameFunction decodeAudioFrame = nullptr;
    FwSeekVideoFunction seekVideo = nullptr;
    FwFlushAudioFunction flushAudio = nullptr;
    FwFlushVideoFunction flushVideo = nullptr;
};

// A loaded module file; unloaded when the record goes.
class PluginModule {
public:
    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    ~PluginModule();

    // Loads the module at `path` and resolves every entry. False, with a
    // one-line reason in `error`, when it cannot be loaded or lacks an entry.
    bool Load(const std::string& path, std::string& error);

    const PluginEntries& entries() const { return entries_; }

private:
    void* handle_ = nullptr;
    PluginEntries entries_;
};

}  // namespace flickwright::player

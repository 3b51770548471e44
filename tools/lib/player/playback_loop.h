// The host's playback loop: packets until the end of the stream, stream 0
// rendered as pictures and stream 1 mixed as sound, with seeks placed
// between packets.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/plugin_entries.h"

namespace flickwright::player {

// SeekVideo(ms) just before call number `beforeCall` of NextPacket (counted
// from 0). Requests for the same call are applied in the order given.
struct SeekRequest {
    uint64_t beforeCall = 0;
    uint32_t ms = 0;
};

// Receives each decoded picture or audio buffer; false when it could not
// keep it, which ends playback.
using FrameSink = std::function<bool(const void* bytes, size_t size)>;

enum class PlaybackEnd {
    kEndOfStream,       // NextPacket returned -1
    kOutOfMemory,       // NextPacket returned -2
    kUnexpectedResult,  // NextPacket returned something else
    kPictureTooLarge,   // width × height × 4 does not fit in memory sizes
    kSinkFailed,
};

struct PlaybackResult {
    PlaybackEnd end = PlaybackEnd::kEndOfStream;
    uint64_t videoPackets = 0;
    uint64_t audioPackets = 0;
    int32_t lastResult = 0;  // the last result of NextPacket
};

PlaybackResult PlayMovie(const PluginEntries& plugin, Movie* movie, uint32_t width, uint32_t height,
                         std::vector<SeekRequest> seeks, const FrameSink& video, const FrameSink& audio);

}  // namespace flickwright::player

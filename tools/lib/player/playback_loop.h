// The host's one playback loop: packets until the end of the stream, stream
// 0 decoded as pictures and stream 1 as sound, each packet exactly once,
// everything handed to one sink. Every program and test that plays a movie
// goes through it.
#pragma once

#include <cstdint>
#include <span>

#include "player/plugin_entries.h"
#include "player/sink.h"

namespace flickwright::player {

// SeekVideo(ms) just before call number `beforeCall` of NextPacket (counted
// from 0). Requests for the same call are applied in the order given.
struct SeekRequest {
    uint64_t beforeCall = 0;
    uint32_t ms = 0;
};

enum class PlaybackEnd {
    kEndOfStream,       // NextPacket returned -1 (or the sink had enough)
    kOutOfMemory,       // NextPacket returned -2
    kUnexpectedResult,  // NextPacket returned something else
    kPictureTooLarge,   // width × height × 4 does not fit in memory sizes
    kSinkFailed,        // the sink could not open, take a buffer or finish
};

struct PlaybackResult {
    PlaybackEnd end = PlaybackEnd::kEndOfStream;
    uint64_t videoPackets = 0;
    uint64_t audioPackets = 0;
    int32_t lastResult = 0;  // the last result of NextPacket
};

// The stream of an opened movie, as sinks are told it.
StreamDescription DescribeStream(const StreamInfo& stream);

// Video packets (as many as sound packets) a movie of `lengthMs` gives when
// played from its start without a seek; also the number of packets whose
// times lie below `lengthMs` in a longer movie.
uint64_t CountVideoPackets(uint32_t lengthMs);

// Milliseconds of a packet time stamp, cut as the plugin cuts them.
uint32_t PacketMs(double seconds);

// Plays `movie` (the host's opaque name for the plugin's record) into `sink`: opens it, feeds it, and commits it when the
// stream ended (or the sink had enough); abandons it on any other end.
// Every packet is decoded exactly once (colour cycling advances with each
// picture decoded), and the picture buffer is not cleared between packets:
// the plugin fills it. Sinks are told the buffer's own pitch.
PlaybackResult PlayMovie(const PluginEntries& plugin, ::Movie* movie, const StreamDescription& stream,
                         std::span<const SeekRequest> seeks, Sink& sink);

// One line for a user about an end other than kEndOfStream (for
// kSinkFailed, the sink's own reason).
std::string DescribePlaybackEnd(const PlaybackResult& result, const Sink& sink);

}  // namespace flickwright::player

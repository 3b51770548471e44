// Plays an open movie through the host's one playback loop, with the
// linked plugin's entries, and keeps everything the decoders produced: what
// the sink received and the raw fields of every decode record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flickwright/plugin_abi.h"

namespace fwtest {

// What one successful NextPacket described.
struct PlayedPacket {
    int32_t stream = 0;
    int32_t size = 0;
    double time = 0.0;
    double storedTime = 0.0;  // the double inside the packet itself
};

// One DecodeVideoFrame call: its result, the VideoFrameInfo outputs and the
// picture words.
struct DecodedPicture {
    int32_t result = 0;
    int32_t pitch = 0;
    bool otherPitchesUntouched = false;
    int32_t field3 = 0;
    int32_t field4 = 0;
    double time = 0.0;
    double field6 = 0.0;
    std::vector<uint32_t> words;
};

// One DecodeAudioFrame call: its result, the AudioFrameInfo outputs and the
// samples, left and right interleaved.
struct DecodedSound {
    int32_t result = 0;
    int32_t bytesWritten = 0;
    int32_t filled = 0;
    uint32_t unused1 = 0;
    bool bytesAfterBufferUntouched = false;
    std::vector<int16_t> samples;

    // Sample frame k of the left side.
    int16_t Left(size_t frame) const { return samples[2 * frame]; }
    bool BothSidesEqual() const;
};

struct Playback {
    std::vector<PlayedPacket> packets;
    std::vector<DecodedPicture> pictures;
    std::vector<DecodedSound> sounds;
    int32_t lastResult = 0;  // of the NextPacket call that ended the loop
};

// Plays until NextPacket returns anything but 0 or `maxPackets` packets
// were decoded. Stream 0 goes to DecodeVideoFrame (into the loop's picture
// buffer of the stream's size), stream 1 to DecodeAudioFrame; every packet
// is handed back with FreePacket.
Playback PlayPackets(Movie* movie, const StreamInfo& stream, size_t maxPackets = 100000);

}  // namespace fwtest

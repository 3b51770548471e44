// Drives an open movie through the exported entries the way a host's
// playback loop does, and keeps everything the decoders produced.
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

// Pulls packets until NextPacket returns anything but 0 or `maxPackets`
// were made. Stream 0 goes to DecodeVideoFrame (with a picture buffer of
// width × height words), stream 1 to DecodeAudioFrame; every packet is
// handed back with FreePacket.
Playback PlayPackets(Movie* movie, uint32_t width, uint32_t height, size_t maxPackets = 100000);

}  // namespace fwtest

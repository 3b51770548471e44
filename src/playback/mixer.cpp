#include "playback/mixer.h"

#include "playback/packet_clock.h"

namespace flickwright {

namespace {

constexpr int kGainShift = 10;
constexpr int32_t kAccumulatorLowest = -8388608;
constexpr int32_t kAccumulatorHighest = 8388607;

// Starts the sounds of the current frame on the channels that did not start
// them yet. A sample without bytes leaves its channel idle, and since the
// channel remembers the frame it is not tried again while the frame lasts.
void StartSounds(Movie& movie, int32_t current) noexcept {
    const MovieFrame& frame = movie.frames[current];
    for (int c = 0; c < kChannelCount; ++c) {
        const SoundSample* sample = frame.sounds[c];
        AudioChannel& channel = movie.channels[c];
        if (sample == nullptr || channel.triggerFrame == current) continue;
        channel.length = sample->length;
        channel.rate = frame.soundRates[c];
        channel.position = 0.0;
        channel.data = sample->length == 0 ? nullptr : sample->data;
        channel.step = static_cast<double>(channel.rate) / kOutputRate;
        channel.gain = int32_t{frame.soundVolumes[c]} << kGainShift;
        channel.triggerFrame = current;
    }
}

// Adds the channel's next sample to `sum` and moves its read position on;
// a channel that passes the end of its sound goes idle.
inline void MixChannel(AudioChannel& channel, int32_t& sum) noexcept {
    if (channel.data == nullptr) return;
    sum += int32_t{channel.data[static_cast<uint64_t>(channel.position)]} * channel.gain;
    channel.position += channel.step;
    if (static_cast<uint64_t>(channel.position) >= channel.length) {
        channel.data = nullptr;
        channel.triggerFrame = 0;
    }
}

int16_t ClipSample(int32_t sum) noexcept {
    if (sum < kAccumulatorLowest) return -32768;
    if (sum > kAccumulatorHighest) return 32767;
    return static_cast<int16_t>(sum >> 8);  // arithmetic: rounds toward minus infinity
}

}  // namespace

int32_t DecodeAudioFrame(Movie& movie, const void* packet, AudioFrameInfo& info) noexcept {
    // Without a buffer the channels stay where they are, so nothing is lost.
    if (info.buffer == nullptr) {
        info.bytesWritten = 0;
        info.filled = 0;
        return 0;
    }
    StartSounds(movie, LookupFrame(movie, SecondsToMs(PacketTime(packet))));

    // Local copies keep the four position chains in registers and
    // independent of each other while they run side by side.
    AudioChannel channels[kChannelCount] = {movie.channels[0], movie.channels[1], movie.channels[2],
                                            movie.channels[3]};
    int16_t* out = static_cast<int16_t*>(info.buffer);
    for (int k = 0; k < kAudioFramesPerPacket; ++k) {
        int32_t sum = 0;
        for (AudioChannel& channel : channels) MixChannel(channel, sum);
        const int16_t sample = ClipSample(sum);
        out[2 * k] = sample;
        out[2 * k + 1] = sample;
    }
    for (int c = 0; c < kChannelCount; ++c) movie.channels[c] = channels[c];

    info.bytesWritten = kAudioFramesPerPacket * 4;
    info.filled = 1;
    return 0;
}

}  // namespace flickwright

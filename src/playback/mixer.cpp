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

// A channel as the mixing loop keeps it: the read position together with the
// byte index it truncates to, so that each step converts only once.
struct Voice {
    const int8_t* data;  // null: idle or ended
    uint64_t index;
    uint64_t length;
    int32_t gain;
    double position;
    double step;
};

// Positions stay far below 2^63, where the signed conversion truncates
// exactly like an unsigned one and costs less.
uint64_t TruncatePosition(double position) noexcept {
    return static_cast<uint64_t>(static_cast<int64_t>(position));
}

Voice VoiceOf(const AudioChannel& channel) noexcept {
    return {channel.data, TruncatePosition(channel.position), channel.length, channel.gain, channel.position,
            channel.step};
}

// Adds the voice's current sample to `sum` and moves its read position on;
// a voice that passes the end of its sound falls silent.
inline void MixVoice(Voice& voice, int32_t& sum) noexcept {
    if (voice.data == nullptr) return;
    sum += int32_t{voice.data[voice.index]} * voice.gain;
    voice.position += voice.step;
    voice.index = TruncatePosition(voice.position);
    if (voice.index >= voice.length) voice.data = nullptr;
}

// A channel whose voice ended forgets the frame that started it, so that
// frame starts the sound again at the next call.
void KeepVoice(AudioChannel& channel, const Voice& voice) noexcept {
    channel.position = voice.position;
    if (channel.data != nullptr && voice.data == nullptr) {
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

    // Four separate locals rather than an array, so that the four position
    // chains live in registers and run side by side, independent of each
    // other and of the stores into the host's buffer.
    static_assert(kChannelCount == 4);
    Voice voice0 = VoiceOf(movie.channels[0]);
    Voice voice1 = VoiceOf(movie.channels[1]);
    Voice voice2 = VoiceOf(movie.channels[2]);
    Voice voice3 = VoiceOf(movie.channels[3]);
    int16_t* out = static_cast<int16_t*>(info.buffer);
    for (int k = 0; k < kAudioFramesPerPacket; ++k) {
        int32_t sum = 0;
        MixVoice(voice0, sum);
        MixVoice(voice1, sum);
        MixVoice(voice2, sum);
        MixVoice(voice3, sum);
        const int16_t sample = ClipSample(sum);
        out[2 * k] = sample;
        out[2 * k + 1] = sample;
    }
    KeepVoice(movie.channels[0], voice0);
    KeepVoice(movie.channels[1], voice1);
    KeepVoice(movie.channels[2], voice2);
    KeepVoice(movie.channels[3], voice3);

    info.bytesWritten = kAudioFramesPerPacket * 4;
    info.filled = 1;
    return 0;
}

}  // namespace flickwright

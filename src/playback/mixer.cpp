#include "playback/mixer.h"

#include <algorithm>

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

// A channel as the mixing loop keeps it. A read position is never negative,
// so its byte index reaches the sound's length exactly when the position
// reaches the length as a double: the end test stays in floating point and
// the loop needs no integer copy of the index or the length, which keeps all
// four voices in registers.
struct Voice {
    const int8_t* data;  // null: idle or ended
    int32_t gain;
    double position;
    double step;
    double end;
};

// Positions stay far below 2^63, where the signed conversion truncates
// exactly like an unsigned one and costs less.
uint64_t TruncatePosition(double position) noexcept {
    return static_cast<uint64_t>(static_cast<int64_t>(position));
}

// A playing channel always stands before the end of its sound: the mixer
// stops it as soon as its position reaches the end.
Voice VoiceOf(const AudioChannel& channel) noexcept {
    return {channel.data, channel.gain, channel.position, channel.step, static_cast<double>(channel.length)};
}

// Adds the voice's current sample to `sum` and moves its read position on;
// a voice that passes the end of its sound falls silent.
inline void MixVoice(Voice& voice, int32_t& sum) noexcept {
    if (voice.data == nullptr) return;
    sum += int32_t{voice.data[TruncatePosition(voice.position)]} * voice.gain;
    voice.position += voice.step;
    if (voice.position >= voice.end) voice.data = nullptr;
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

// The limits shift to -32768 and 32767 themselves, so clamping first gives
// the clipped sample without a branch; loud mixes clip at random, and a
// branch would be mispredicted each time. The shift is arithmetic: it rounds
// toward minus infinity.
int16_t ClipSample(int32_t sum) noexcept {
    return static_cast<int16_t>(std::clamp(sum, kAccumulatorLowest, kAccumulatorHighest) >> 8);
}

void WriteFrame(int16_t* out, int k, int32_t sum) noexcept {
    const int16_t sample = ClipSample(sum);
    out[2 * k] = sample;
    out[2 * k + 1] = sample;
}

// Whether the voice is idle or certain not to reach the end of its sound
// within one packet. The margin of a whole sample is far above what the
// rounding of 882 additions can take away from the sum.
bool StaysInsideForAPacket(const Voice& voice) noexcept {
    return voice.data == nullptr || voice.position + kAudioFramesPerPacket * voice.step + 1.0 < voice.end;
}

// An idle voice as the packet loop plays it: a silent byte read over and over.
constexpr int8_t kSilence[1] = {0};

Voice Playing(const Voice& voice) noexcept {
    return voice.data != nullptr ? voice : Voice{kSilence, 0, 0.0, 0.0, 1.0};
}

// The usual packet: no voice ends in it, so the loop needs neither the test
// for an idle voice nor the test for the end, and is straight code around
// the four position chains. Each chain adds the same steps in the same order
// as the general loop.
void MixVoicesInside(Voice& voice0, Voice& voice1, Voice& voice2, Voice& voice3, int16_t* out) noexcept {
    Voice a = Playing(voice0);
    Voice b = Playing(voice1);
    Voice c = Playing(voice2);
    Voice d = Playing(voice3);
    for (int k = 0; k < kAudioFramesPerPacket; ++k) {
        int32_t sum = int32_t{a.data[TruncatePosition(a.position)]} * a.gain;
        sum += int32_t{b.data[TruncatePosition(b.position)]} * b.gain;
        sum += int32_t{c.data[TruncatePosition(c.position)]} * c.gain;
        sum += int32_t{d.data[TruncatePosition(d.position)]} * d.gain;
        a.position += a.step;
        b.position += b.step;
        c.position += c.step;
        d.position += d.step;
        WriteFrame(out, k, sum);
    }
    if (voice0.data != nullptr) voice0.position = a.position;
    if (voice1.data != nullptr) voice1.position = b.position;
    if (voice2.data != nullptr) voice2.position = c.position;
    if (voice3.data != nullptr) voice3.position = d.position;
}

// A packet in which a voice may end: every voice is tested at every step.
void MixVoicesToTheirEnds(Voice& voice0, Voice& voice1, Voice& voice2, Voice& voice3, int16_t* out) noexcept {
    for (int k = 0; k < kAudioFramesPerPacket; ++k) {
        int32_t sum = 0;
        MixVoice(voice0, sum);
        MixVoice(voice1, sum);
        MixVoice(voice2, sum);
        MixVoice(voice3, sum);
        WriteFrame(out, k, sum);
    }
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
    if (StaysInsideForAPacket(voice0) && StaysInsideForAPacket(voice1) && StaysInsideForAPacket(voice2) &&
        StaysInsideForAPacket(voice3)) {
        MixVoicesInside(voice0, voice1, voice2, voice3, out);
    } else {
        MixVoicesToTheirEnds(voice0, voice1, voice2, voice3, out);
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

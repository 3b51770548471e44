#include "playback/mixer.h"

#include <algorithm>
#include <cstring>

#include "movie/frame_index.h"
#include "playback/packet_clock.h"
#include "support/cpu_features.h"

#if FW_X86_VECTOR_CODE
#include <immintrin.h>
#endif

namespace flickwright {

namespace {

// Every frame gets the same sample in both channels.
static_assert(FW_AUDIO_CHANNELS == 2);

// The output rate in the type the read steps are worked out in.
constexpr double kOutputRate = FW_AUDIO_SAMPLE_RATE;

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

// The four voices of a packet, each with its own position chain. A frame's
// sum of the four products is exact in 32 bits in any order: each product
// lies within 128 × (255 << 10).
using Voices = Voice[kChannelCount];

// How many of the next `frames` frames the voice is certain to play without
// reaching the end of its sound, checked the way the position moves: the
// margin of a whole sample is far above what the rounding of a packet's
// additions can take away from the sum. An idle voice never ends.
int FramesInside(const Voice& voice, int frames) noexcept {
    if (voice.data == nullptr || voice.step <= 0.0) return frames;
    const double room = (voice.end - 1.0 - voice.position) / voice.step;
    int inside = room <= 0.0 ? 0 : room >= frames ? frames : static_cast<int>(room);
    while (inside > 0 && !(voice.position + inside * voice.step + 1.0 < voice.end)) --inside;
    return inside;
}

int FramesInside(const Voices& voices, int frames) noexcept {
    for (const Voice& voice : voices) frames = std::min(frames, FramesInside(voice, frames));
    return frames;
}

// An idle voice as the loops without end tests play it: a silent byte read
// over and over.
constexpr int8_t kSilence[1] = {0};

Voice Playing(const Voice& voice) noexcept {
    return voice.data != nullptr ? voice : Voice{kSilence, 0, 0.0, 0.0, 1.0};
}

void KeepPositions(Voices& voices, const double (&positions)[kChannelCount]) noexcept {
    for (int c = 0; c < kChannelCount; ++c) {
        if (voices[c].data != nullptr) voices[c].position = positions[c];
    }
}

// Frames in which no voice ends need neither the test for an idle voice nor
// the test for the end: straight code around the four position chains, each
// adding the same steps in the same order as the general loop. Four locals
// rather than an array, so that the chains live in registers and run side
// by side, independent of each other and of the stores.
void MixVoicesInside(Voices& voices, int32_t* sums, int frames) noexcept {
    Voice a = Playing(voices[0]);
    Voice b = Playing(voices[1]);
    Voice c = Playing(voices[2]);
    Voice d = Playing(voices[3]);
    for (int k = 0; k < frames; ++k) {
        int32_t sum = int32_t{a.data[TruncatePosition(a.position)]} * a.gain;
        sum += int32_t{b.data[TruncatePosition(b.position)]} * b.gain;
        sum += int32_t{c.data[TruncatePosition(c.position)]} * c.gain;
        sum += int32_t{d.data[TruncatePosition(d.position)]} * d.gain;
        a.position += a.step;
        b.position += b.step;
        c.position += c.step;
        d.position += d.step;
        sums[k] = sum;
    }
    KeepPositions(voices, {a.position, b.position, c.position, d.position});
}

// Frames in which a voice may end: every voice is tested at every step.
void MixVoicesToTheirEnds(Voices& voices, int32_t* sums, int frames) noexcept {
    Voice a = voices[0];
    Voice b = voices[1];
    Voice c = voices[2];
    Voice d = voices[3];
    for (int k = 0; k < frames; ++k) {
        int32_t sum = 0;
        MixVoice(a, sum);
        MixVoice(b, sum);
        MixVoice(c, sum);
        MixVoice(d, sum);
        sums[k] = sum;
    }
    voices[0] = a;
    voices[1] = b;
    voices[2] = c;
    voices[3] = d;
}

// The stereo frames from `first` to the end of the packet.
void WriteSamplesFrom(const int32_t* sums, int16_t* out, int first) noexcept {
    for (int k = first; k < FW_AUDIO_FRAMES_PER_PACKET; ++k) {
        const int16_t sample = ClipSample(sums[k]);
        out[2 * k] = sample;
        out[2 * k + 1] = sample;
    }
}

void WriteSamples(const int32_t* sums, int16_t* out) noexcept { WriteSamplesFrom(sums, out, 0); }

#if FW_X86_VECTOR_CODE
// Whether every playing voice's sound is short enough for the 32-bit
// truncation of the vector form; sounds come from blocks far smaller.
bool PositionsFitInt32(const Voices& voices) noexcept {
    for (const Voice& voice : voices) {
        if (voice.data != nullptr && voice.end > 2147483647.0) return false;
    }
    return true;
}

// The four position chains in one AVX2 register: one addition moves all
// four (each lane adds its own step, rounded as a scalar addition is), and
// one conversion truncates all four positions, whose integer parts then
// reach the byte loads through two 64-bit moves. The truncation to 32 bits
// equals the 64-bit one while positions stay below 2^31 (see
// PositionsFitInt32).
__attribute__((target("avx2"))) void MixVoicesInsideAvx2(Voices& voices, int32_t* sums, int frames) noexcept {
    const Voice a = Playing(voices[0]);
    const Voice b = Playing(voices[1]);
    const Voice c = Playing(voices[2]);
    const Voice d = Playing(voices[3]);
    __m256d positions = _mm256_setr_pd(a.position, b.position, c.position, d.position);
    const __m256d steps = _mm256_setr_pd(a.step, b.step, c.step, d.step);
    for (int k = 0; k < frames; ++k) {
        const __m128i indices = _mm256_cvttpd_epi32(positions);
        positions = _mm256_add_pd(positions, steps);
        const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(indices));
        const auto high = static_cast<uint64_t>(_mm_extract_epi64(indices, 1));
        int32_t sum = int32_t{a.data[static_cast<uint32_t>(low)]} * a.gain;
        sum += int32_t{b.data[low >> 32]} * b.gain;
        sum += int32_t{c.data[static_cast<uint32_t>(high)]} * c.gain;
        sum += int32_t{d.data[high >> 32]} * d.gain;
        sums[k] = sum;
    }
    double kept[kChannelCount];
    _mm256_storeu_pd(kept, positions);
    KeepPositions(voices, kept);
}

// Eight frames per step: clamp, shift, and the 16-bit sample copied into
// both halves of its stereo frame.
__attribute__((target("avx2"))) void WriteSamplesAvx2(const int32_t* sums, int16_t* out) noexcept {
    const __m256i lowest = _mm256_set1_epi32(kAccumulatorLowest);
    const __m256i highest = _mm256_set1_epi32(kAccumulatorHighest);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    int k = 0;
    for (; k + 8 <= FW_AUDIO_FRAMES_PER_PACKET; k += 8) {
        const __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + k));
        const __m256i sample = _mm256_srai_epi32(_mm256_min_epi32(_mm256_max_epi32(sum, lowest), highest), 8);
        const __m256i frame = _mm256_or_si256(_mm256_and_si256(sample, lowHalf), _mm256_slli_epi32(sample, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k), frame);
    }
    WriteSamplesFrom(sums, out, k);
}
#endif

// The frames near an end that the general loop takes at a time, before the
// voices are checked again.
constexpr int kEndingFrames = 16;

// One packet: runs of frames in which no voice can end go through the loop
// without end tests, the frames around an end through the general one; the
// sums are clipped into the stereo frames at the end.
void MixPacket(Voices& voices, int16_t* out) noexcept {
    int32_t sums[FW_AUDIO_FRAMES_PER_PACKET];
    auto mixInside = MixVoicesInside;
    auto writeSamples = WriteSamples;
#if FW_X86_VECTOR_CODE
    if (ProcessorHasAvx2()) {
        if (PositionsFitInt32(voices)) mixInside = MixVoicesInsideAvx2;
        writeSamples = WriteSamplesAvx2;
    }
#endif
    int k = 0;
    while (k < FW_AUDIO_FRAMES_PER_PACKET) {
        const int remaining = FW_AUDIO_FRAMES_PER_PACKET - k;
        const int inside = FramesInside(voices, remaining);
        if (inside > 0) {
            mixInside(voices, sums + k, inside);
            k += inside;
        } else {
            const int ending = std::min(remaining, kEndingFrames);
            MixVoicesToTheirEnds(voices, sums + k, ending);
            k += ending;
        }
    }
    writeSamples(sums, out);
}

bool AllIdle(const AudioChannel (&channels)[kChannelCount]) noexcept {
    for (const AudioChannel& channel : channels) {
        if (channel.data != nullptr) return false;
    }
    return true;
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

    int16_t* out = static_cast<int16_t*>(info.buffer);
    if (AllIdle(movie.channels)) {
        // Nothing plays: the packet is silence, written as such, without
        // the voices that a mix works on.
        std::memset(out, 0, FW_AUDIO_FRAME_BYTES);
    } else {
        Voices voices;
        for (int c = 0; c < kChannelCount; ++c) voices[c] = VoiceOf(movie.channels[c]);
        MixPacket(voices, out);
        for (int c = 0; c < kChannelCount; ++c) KeepVoice(movie.channels[c], voices[c]);
    }

    info.bytesWritten = FW_AUDIO_FRAME_BYTES;
    info.filled = 1;
    return 0;
}

}  // namespace flickwright

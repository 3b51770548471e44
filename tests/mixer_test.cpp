// Mixing the four channels: starts by frame, resampling by a running read
// position, volume, clipping and the shape of the output.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "playback/mixer.h"
#include "playback/packet_clock.h"
#include "playback_movie_helpers.h"
#include "support/allocation.h"
#include "support/cpu_features.h"

namespace {

using flickwright::Movie;
using flickwright::MovieGuard;
using flickwright::SoundSample;
using fwtest::AddSample;
using fwtest::MakeMovie;
using fwtest::SetDurations;
using fwtest::SetSound;

constexpr int kFrames = 882;

// One call of the mixer at `time`; returns the left samples after checking
// that every right sample equals its left one and the descriptor is filled.
std::vector<int16_t> Mix(Movie& movie, double time) {
    std::vector<int16_t> buffer(2 * kFrames + 2, 0x5A5A);
    AudioFrameInfo info{buffer.data(), 0xCAFEu, 0, 0};
    EXPECT_EQ(flickwright::DecodeAudioFrame(movie, &time, info), 0);
    EXPECT_EQ(info.bytesWritten, 3528);
    EXPECT_EQ(info.filled, 1);
    EXPECT_EQ(info.unused1, 0xCAFEu);
    EXPECT_EQ(buffer[2 * kFrames], 0x5A5A);
    std::vector<int16_t> left(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        left[k] = buffer[2 * k];
        EXPECT_EQ(buffer[2 * k + 1], buffer[2 * k]) << k;
    }
    return left;
}

std::vector<int8_t> Ramp(size_t length, int modulus) {
    std::vector<int8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<int8_t>(static_cast<int>(i % modulus) - modulus / 2);
    return bytes;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { flickwright::allocation_hook::ResetAllocationHook(); }
};

TEST_F(MixerTest, SamplePlaysToItsEndThenRepeatsWhileItsFrameLasts) {
    MovieGuard movie = MakeMovie(1);
    SetDurations(*movie, {500});
    const std::vector<int8_t> bytes = Ramp(1000, 256);  // -128 to 127 and round again
    SetSound(movie->frames[1], 0, AddSample(*movie, bytes), 22050, 64);

    const std::vector<int16_t> first = Mix(*movie, 0.0);
    for (int k = 0; k < kFrames; ++k) ASSERT_EQ(first[k], bytes[k] * 256) << k;
    const std::vector<int16_t> second = Mix(*movie, 0.04);
    for (int k = 0; k < 118; ++k) ASSERT_EQ(second[k], bytes[882 + k] * 256) << k;
    for (int k = 118; k < kFrames; ++k) ASSERT_EQ(second[k], 0) << k;
    EXPECT_EQ(movie->channels[0].data, nullptr);
    EXPECT_EQ(movie->channels[0].triggerFrame, 0);
    const std::vector<int16_t> third = Mix(*movie, 0.08);
    EXPECT_EQ(third, first);
}

TEST_F(MixerTest, ReadPositionIsARunningSumCarriedAcrossCalls) {
    MovieGuard movie = MakeMovie(1);
    SetDurations(*movie, {500});
    std::vector<int8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<int8_t>(i % 120);
    SetSound(movie->frames[1], 2, AddSample(*movie, bytes), 8287, 1);  // an Amiga period of 428
    EXPECT_EQ(movie->frames[1].soundRates[2], 8287);

    // Volume 1 maps byte b to 4b. Each byte is held for two or three samples.
    const std::vector<int16_t> first = Mix(*movie, 0.0);
    const int expectedStart[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4};
    for (int k = 0; k < 14; ++k) EXPECT_EQ(first[k], 4 * expectedStart[k]) << k;
    EXPECT_EQ(first[880], 4 * (330 % 120));
    EXPECT_EQ(first[881], 4 * (331 % 120));
    const std::vector<int16_t> second = Mix(*movie, 0.04);
    EXPECT_EQ(second[0], 4 * (331 % 120));
    EXPECT_EQ(second[1], 4 * (331 % 120));
    EXPECT_EQ(second[881], 4 * (662 % 120));
}

TEST_F(MixerTest, RateZeroHoldsTheFirstByte) {
    MovieGuard movie = MakeMovie(1);
    SetDurations(*movie, {500});
    SetSound(movie->frames[1], 3, AddSample(*movie, {-7, 50}), 0, 2);
    for (double time : {0.0, 0.04, 0.08}) {
        EXPECT_EQ(Mix(*movie, time), std::vector<int16_t>(kFrames, -7 * 8)) << time;
    }
}

TEST_F(MixerTest, FrameChangesRestartOrLetSoundsPlayOn) {
    MovieGuard movie = MakeMovie(3);
    SetDurations(*movie, {2, 2, 2});  // 0 to 39, 40 to 79, 80 ms on
    const std::vector<int8_t> bytes = Ramp(3000, 200);
    SoundSample* sample = AddSample(*movie, bytes);
    SetSound(movie->frames[1], 1, sample, 22050, 4);
    SetSound(movie->frames[2], 1, sample, 22050, 4);  // the same sample again: restarts
    // Frame 3 names nothing on channel 1: the sound plays on.

    const std::vector<int16_t> first = Mix(*movie, 0.0);
    const std::vector<int16_t> again = Mix(*movie, 0.04);
    EXPECT_EQ(again, first);
    EXPECT_EQ(movie->channels[1].triggerFrame, 2);
    const std::vector<int16_t> onward = Mix(*movie, 0.08);
    for (int k = 0; k < kFrames; ++k) ASSERT_EQ(onward[k], bytes[882 + k] * 16) << k;
    EXPECT_EQ(movie->channels[1].triggerFrame, 2);
}

TEST_F(MixerTest, SampleWithoutBytesSilencesItsChannelForTheFrame) {
    MovieGuard movie = MakeMovie(2);
    SetDurations(*movie, {2, 500});
    SetSound(movie->frames[1], 0, AddSample(*movie, Ramp(5000, 100)), 22050, 64);
    SetSound(movie->frames[2], 0, AddSample(*movie, {}), 22050, 64);  // no BODY
    // Bytes that a length of 0 says are not there must not be heard.
    SoundSample* empty = AddSample(*movie, {100});
    empty->length = 0;
    SetSound(movie->frames[2], 1, empty, 22050, 64);

    EXPECT_NE(Mix(*movie, 0.0), std::vector<int16_t>(kFrames, 0));
    for (double time : {0.04, 0.08}) EXPECT_EQ(Mix(*movie, time), std::vector<int16_t>(kFrames, 0)) << time;
    for (int c : {0, 1}) {
        EXPECT_EQ(movie->channels[c].data, nullptr);
        EXPECT_EQ(movie->channels[c].triggerFrame, 2);
    }
}

TEST_F(MixerTest, ChannelsSumAndClipAtTheLimits) {
    struct Case {
        std::vector<int8_t> bytes;  // one byte per channel, 0 for an idle one
        std::vector<uint8_t> volumes;
        int16_t output;
    };
    const Case cases[] = {
        {{10, 0, 0, -3}, {1, 0, 0, 2}, 16},  // 10240 - 6144 = 4096
        {{127, 0, 0, 0}, {64, 0, 0, 0}, 32512},
        {{-128, 0, 0, 0}, {64, 0, 0, 0}, -32768},  // exactly the lowest unclipped sum
        {{64, 0, 0, 0}, {128, 0, 0, 0}, 32767},    // 8388608 is past the top
        {{-65, 0, 0, 0}, {128, 0, 0, 0}, -32768},
        {{127, 127, 127, 127}, {64, 64, 64, 64}, 32767},  // 33292288
        {{-128, -128, -128, -128}, {64, 64, 64, 64}, -32768},
        {{-128, -128, -128, -128}, {255, 255, 255, 255}, -32768},
        {{100, -100, 0, 0}, {255, 255, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.bytes[0]} << " at " << int{c.volumes[0]} << ", ...");
        MovieGuard movie = MakeMovie(1);
        SetDurations(*movie, {50});
        for (int channel = 0; channel < 4; ++channel) {
            if (c.bytes[channel] == 0) continue;
            SetSound(movie->frames[1], channel, AddSample(*movie, std::vector<int8_t>(2000, c.bytes[channel])),
                     22050, c.volumes[channel]);
        }
        EXPECT_EQ(Mix(*movie, 0.0), std::vector<int16_t>(kFrames, c.output));
    }
}

// One channel's sound for the rule below.
struct ChannelSound {
    std::vector<int8_t> bytes;  // empty: the channel stays idle
    uint16_t rate;
    uint8_t volume;
};

// The left samples of `packets` calls on a movie of one long frame that
// names these sounds, worked out sample by sample as the mixing rule says:
// each channel's read position is a running sum of rate / 22050, the byte
// at its integer part times (volume << 10) goes into the sum, a sound ends
// when the position's integer part reaches its length, and a sound that
// ended starts again at the next call while its frame lasts.
std::vector<std::vector<int16_t>> ExpectedPackets(const std::vector<ChannelSound>& sounds, int packets) {
    struct Channel {
        bool playing = false;
        bool started = false;
        double position = 0.0;
    };
    std::vector<Channel> channels(sounds.size());
    std::vector<std::vector<int16_t>> result;
    for (int p = 0; p < packets; ++p) {
        for (size_t c = 0; c < sounds.size(); ++c) {
            if (sounds[c].bytes.empty() || channels[c].started) continue;
            channels[c] = {true, true, 0.0};
        }
        std::vector<int16_t> left(kFrames);
        for (int k = 0; k < kFrames; ++k) {
            int32_t sum = 0;
            for (size_t c = 0; c < sounds.size(); ++c) {
                Channel& channel = channels[c];
                if (!channel.playing) continue;
                const ChannelSound& sound = sounds[c];
                sum += sound.bytes[static_cast<size_t>(channel.position)] * (int32_t{sound.volume} << 10);
                channel.position += sound.rate / 22050.0;
                if (static_cast<uint64_t>(channel.position) >= sound.bytes.size()) channel = {};
            }
            left[k] = static_cast<int16_t>(sum < -8388608 ? -32768 : sum > 8388607 ? 32767 : sum >> 8);
        }
        result.push_back(left);
    }
    return result;
}

// Every path of the mixer in the processor-specific and the portable form:
// runs of frames where no sound can end, sounds ending at their own frames
// within a packet and starting again, a sound so slow that its end takes
// many frames to reach, idle channels between playing ones, and sums that
// clip.
TEST_F(MixerTest, EachFormMixesAsTheRuleSays) {
    const auto bytes = [](size_t length, int seed) {
        std::vector<int8_t> values(length);
        for (size_t i = 0; i < length; ++i) values[i] = static_cast<int8_t>((i * (3 + seed) + 7 * seed) % 256 - 128);
        return values;
    };
    struct Case {
        const char* name;
        std::vector<ChannelSound> sounds;
    };
    const Case cases[] = {
        {"long sounds", {{bytes(5000, 0), 8363, 40}, {bytes(5000, 1), 11025, 45}, {bytes(5000, 2), 16726, 50},
                         {bytes(5000, 3), 28000, 55}}},
        {"sounds ending within packets", {{bytes(57, 0), 8363, 40}, {bytes(175, 1), 11025, 45},
                                          {bytes(417, 2), 16726, 50}, {bytes(952, 3), 28000, 55}}},
        {"a slow sound among idle channels", {{bytes(2000, 4), 65535, 64}, {}, {bytes(3, 5), 150, 200}, {}}},
        {"loud sums", {{std::vector<int8_t>(3000, 127), 22050, 255}, {bytes(3000, 6), 20000, 255},
                       {std::vector<int8_t>(1500, -128), 30000, 255}, {bytes(2500, 7), 9000, 255}}},
    };
    constexpr int kPackets = 4;
    for (bool processorSpecific : {true, false}) {
        flickwright::AllowProcessorSpecificCode(processorSpecific);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (processorSpecific ? "specific: " : "portable: ") << c.name);
            MovieGuard movie = MakeMovie(1);
            SetDurations(*movie, {500});
            for (size_t channel = 0; channel < c.sounds.size(); ++channel) {
                const ChannelSound& sound = c.sounds[channel];
                if (sound.bytes.empty()) continue;
                SetSound(movie->frames[1], static_cast<int>(channel), AddSample(*movie, sound.bytes), sound.rate,
                         sound.volume);
            }
            const std::vector<std::vector<int16_t>> expected = ExpectedPackets(c.sounds, kPackets);
            for (int p = 0; p < kPackets; ++p) EXPECT_EQ(Mix(*movie, 0.04 * p), expected[p]) << "packet " << p;
        }
    }
    flickwright::AllowProcessorSpecificCode(true);
}

TEST_F(MixerTest, MovieWithoutFramesStaysSilent) {
    MovieGuard movie = MakeMovie(0);
    SetSound(movie->frames[0], 0, AddSample(*movie, std::vector<int8_t>(2000, 50)), 22050, 64);
    for (double time : {0.0, 0.04, 5.0}) EXPECT_EQ(Mix(*movie, time), std::vector<int16_t>(kFrames, 0));
}

TEST_F(MixerTest, FrameIsChosenFromTheTruncatedPacketTime) {
    MovieGuard movie = MakeMovie(2);
    SetDurations(*movie, {20, 20});  // frame 2 begins at 400 ms
    SetSound(movie->frames[2], 0, AddSample(*movie, std::vector<int8_t>(2000, 9)), 22050, 4);
    EXPECT_EQ(Mix(*movie, 0.39999999999999997), std::vector<int16_t>(kFrames, 0));  // 399 ms
    EXPECT_EQ(Mix(*movie, 0.43999999999999995), std::vector<int16_t>(kFrames, 9 * 16));
}

TEST_F(MixerTest, SoundsStartAfreshAfterASeek) {
    MovieGuard movie = MakeMovie(1);
    SetDurations(*movie, {500});
    const std::vector<int8_t> bytes = Ramp(5000, 250);
    SetSound(movie->frames[1], 0, AddSample(*movie, bytes), 22050, 64);
    const std::vector<int16_t> first = Mix(*movie, 0.0);
    Mix(*movie, 0.04);
    flickwright::SeekVideo(*movie, 3000);  // still frame 1
    EXPECT_EQ(Mix(*movie, 3.0), first);
}

TEST_F(MixerTest, WithoutABufferNothingPlaysOn) {
    MovieGuard movie = MakeMovie(1);
    SetDurations(*movie, {500});
    const std::vector<int8_t> bytes = Ramp(5000, 250);
    SetSound(movie->frames[1], 0, AddSample(*movie, bytes), 22050, 64);
    AudioFrameInfo info{nullptr, 0, 77, 77};
    const double time = 0.0;
    EXPECT_EQ(flickwright::DecodeAudioFrame(*movie, &time, info), 0);
    EXPECT_EQ(info.bytesWritten, 0);
    EXPECT_EQ(info.filled, 0);
    EXPECT_EQ(movie->channels[0].data, nullptr);  // not started either
    const std::vector<int16_t> first = Mix(*movie, 0.0);
    for (int k = 0; k < kFrames; ++k) ASSERT_EQ(first[k], bytes[k] * 256) << k;
}

}  // namespace

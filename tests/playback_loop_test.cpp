// The player's playback loop against a scripted plugin: packet routing,
// picture and sound sizes, seek placement, packet release and the ways the
// loop ends.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/playback_loop.h"

namespace {

using flickwright::player::PlaybackEnd;
using flickwright::player::PlaybackResult;
using flickwright::player::PlayMovie;
using flickwright::player::PluginEntries;
using flickwright::player::SeekRequest;

// The scripted plugin: NextPacket hands out `streams` in order, then
// `finalResult`. Each packet carries its own index; the decoders fill every
// 32-bit pixel with 0x00AABB00 + index and every audio byte with index.
struct Script {
    std::vector<int32_t> streams;
    int32_t finalResult = -1;
    size_t nextIndex = 0;
    int livePackets = 0;
    std::vector<std::string> log;
};

Script* gScript = nullptr;

int32_t FakeNextPacket(Movie*, PacketInfo* packet) {
    gScript->log.push_back("next");
    if (gScript->nextIndex == gScript->streams.size()) return gScript->finalResult;
    const size_t index = gScript->nextIndex++;
    packet->data = new size_t(index);
    packet->stream = gScript->streams[index];
    packet->size = sizeof(size_t);
    ++gScript->livePackets;
    return 0;
}

void FakeFreePacket(void* packet) {
    gScript->log.push_back("free");
    delete static_cast<size_t*>(packet);
    --gScript->livePackets;
}

int32_t FakeDecodeVideo(Movie*, void* packet, VideoFrameInfo* frame) {
    const size_t index = *static_cast<size_t*>(packet);
    gScript->log.push_back("video " + std::to_string(index));
    frame->pitches[0] = 2 * 4;
    auto* pixels = static_cast<uint32_t*>(frame->planes[0]);
    for (int i = 0; i < 2 * 3; ++i) pixels[i] = 0x00AABB00u + static_cast<uint32_t>(index);
    return 0;
}

int32_t FakeDecodeAudio(Movie*, void* packet, AudioFrameInfo* frame) {
    const size_t index = *static_cast<size_t*>(packet);
    gScript->log.push_back("audio " + std::to_string(index));
    std::memset(frame->buffer, static_cast<int>(index), FW_AUDIO_FRAME_BYTES);
    frame->bytesWritten = FW_AUDIO_FRAME_BYTES;
    frame->filled = 1;
    return 0;
}

int32_t FakeSeek(Movie*, uint32_t ms) {
    gScript->log.push_back("seek " + std::to_string(ms));
    return 0;
}

class PlaybackLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScript = &script_;
        plugin_.nextPacket = &FakeNextPacket;
        plugin_.freePacket = &FakeFreePacket;
        plugin_.decodeVideoFrame = &FakeDecodeVideo;
        plugin_.decodeAudioFrame = &FakeDecodeAudio;
        plugin_.seekVideo = &FakeSeek;
    }
    void TearDown() override {
        EXPECT_EQ(script_.livePackets, 0) << "a packet was not given back";
        gScript = nullptr;
    }

    // Plays a 2 × 3 movie, keeping every buffer the sinks receive.
    PlaybackResult Play(std::vector<SeekRequest> seeks = {}, size_t failAtVideo = SIZE_MAX) {
        return PlayMovie(
            plugin_, nullptr, 2, 3, std::move(seeks),
            [this, failAtVideo](const void* bytes, size_t size) {
                if (pictures_.size() == failAtVideo) return false;
                pictures_.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
                return true;
            },
            [this](const void* bytes, size_t size) {
                sounds_.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
                return true;
            });
    }

    Script script_;
    PluginEntries plugin_;
    std::vector<std::vector<uint8_t>> pictures_;
    std::vector<std::vector<uint8_t>> sounds_;
};

TEST_F(PlaybackLoopTest, RoutesStreamsAndKeepsWholeBuffersInPacketOrder) {
    script_.streams = {0, 1, 0, 1};
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(result.videoPackets, 2u);
    EXPECT_EQ(result.audioPackets, 2u);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"next", "video 0", "free", "next", "audio 1", "free", "next",
                                                     "video 2", "free", "next", "audio 3", "free", "next"}));
    ASSERT_EQ(pictures_.size(), 2u);
    ASSERT_EQ(sounds_.size(), 2u);
    // 2 × 3 pixels of 4 bytes; every word of picture k is 0x00AABB00 + k.
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(pictures_[k].size(), 24u);
        const uint32_t expected = 0x00AABB00u + static_cast<uint32_t>(2 * k);
        for (size_t i = 0; i < 6; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, pictures_[k].data() + 4 * i, 4);
            EXPECT_EQ(word, expected);
        }
        EXPECT_EQ(sounds_[k], std::vector<uint8_t>(3528, static_cast<uint8_t>(2 * k + 1)));
    }
}

TEST_F(PlaybackLoopTest, SeeksComeJustBeforeTheirCallInTheOrderGiven) {
    script_.streams = {0, 1, 0};
    const PlaybackResult result = Play({{2, 100}, {0, 5}, {2, 200}, {99, 1}});
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"seek 5", "next", "video 0", "free", "next", "audio 1", "free",
                                                     "seek 100", "seek 200", "next", "video 2", "free", "next"}));
}

TEST_F(PlaybackLoopTest, EndsOnAnyResultOtherThanAPacket) {
    struct EndCase {
        int32_t finalResult;
        PlaybackEnd end;
    };
    for (const EndCase& ending : {EndCase{-2, PlaybackEnd::kOutOfMemory}, EndCase{7, PlaybackEnd::kUnexpectedResult},
                                  EndCase{-3, PlaybackEnd::kUnexpectedResult}}) {
        script_ = Script{};
        script_.streams = {0, 1, 0};
        script_.finalResult = ending.finalResult;
        const PlaybackResult result = Play();
        EXPECT_EQ(result.end, ending.end) << ending.finalResult;
        EXPECT_EQ(result.lastResult, ending.finalResult);
        EXPECT_EQ(result.videoPackets, 2u);
        EXPECT_EQ(result.audioPackets, 1u);
    }
}

TEST_F(PlaybackLoopTest, OtherStreamsAreGivenBackUndecoded) {
    script_.streams = {5, 0};
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(result.videoPackets, 1u);
    EXPECT_EQ(result.audioPackets, 0u);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"next", "free", "next", "video 1", "free", "next"}));
}

TEST_F(PlaybackLoopTest, AFailedSinkStopsPlaybackAfterGivingThePacketBack) {
    script_.streams = {0, 1, 0, 1};
    const PlaybackResult result = Play({}, 1);
    EXPECT_EQ(result.end, PlaybackEnd::kSinkFailed);
    EXPECT_EQ(script_.log,
              (std::vector<std::string>{"next", "video 0", "free", "next", "audio 1", "free", "next", "video 2", "free"}));
}

TEST_F(PlaybackLoopTest, APictureTooLargeForMemorySizesMakesNoPacket) {
    const uint32_t huge = std::numeric_limits<uint32_t>::max();
    const PlaybackResult result = PlayMovie(
        plugin_, nullptr, huge, huge, {}, [](const void*, size_t) { return true; },
        [](const void*, size_t) { return true; });
    EXPECT_EQ(result.end, PlaybackEnd::kPictureTooLarge);
    EXPECT_TRUE(script_.log.empty());
}

}  // namespace

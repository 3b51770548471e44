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
using flickwright::player::Direction;
using flickwright::player::Picture;
using flickwright::player::SeekRequest;
using flickwright::player::Sink;
using flickwright::player::SinkStatus;
using flickwright::player::SoundBuffer;
using flickwright::player::StreamDescription;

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

// Keeps every buffer, logs its lifetime, and can be told to fail or to have
// enough at a given picture, or to steer the loop.
class RecordingSink final : public Sink {
public:
    bool Open(const StreamDescription& stream) override {
        gScript->log.push_back("open " + std::to_string(stream.width) + "x" + std::to_string(stream.height));
        return !failOpen;
    }
    SinkStatus TakePicture(const Picture& picture) override {
        if (pictures.size() == failAtPicture) return Fail("full");
        pictures.emplace_back(picture.bytes.begin(), picture.bytes.end());
        return pictures.size() == doneAfterPictures ? SinkStatus::kDone : SinkStatus::kContinue;
    }
    SinkStatus TakeSound(const SoundBuffer& sound) override {
        const auto bytes = std::as_bytes(sound.samples);
        sounds.emplace_back(reinterpret_cast<const uint8_t*>(bytes.data()),
                            reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
        return SinkStatus::kContinue;
    }
    bool Finish() override {
        gScript->log.push_back("finish");
        return !failFinish;
    }
    bool Commit() override {
        gScript->log.push_back("commit");
        return true;
    }
    void Abandon() override { gScript->log.push_back("abandon"); }
    Direction BeforePacket() override {
        if (directions.empty()) return Direction::Play();
        const Direction next = directions.front();
        directions.erase(directions.begin());
        return next;
    }
    Direction AtEndOfStream() override {
        if (endDirections.empty()) return Direction::Stop();
        const Direction next = endDirections.front();
        endDirections.erase(endDirections.begin());
        return next;
    }

    size_t failAtPicture = SIZE_MAX;
    size_t doneAfterPictures = SIZE_MAX;
    bool failOpen = false;
    bool failFinish = false;
    std::vector<Direction> directions;
    std::vector<Direction> endDirections;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<uint8_t>> sounds;
};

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

    // Plays a 2 × 3 movie, keeping every buffer the sink receives.
    PlaybackResult Play(std::vector<SeekRequest> seeks = {}) {
        StreamDescription stream;
        stream.width = 2;
        stream.height = 3;
        stream.pitch = 8;
        return PlayMovie(plugin_, nullptr, stream, seeks, sink_);
    }

    Script script_;
    PluginEntries plugin_;
    RecordingSink sink_;
};

TEST_F(PlaybackLoopTest, RoutesStreamsAndKeepsWholeBuffersInPacketOrder) {
    script_.streams = {0, 1, 0, 1};
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(result.videoPackets, 2u);
    EXPECT_EQ(result.audioPackets, 2u);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "next", "video 0", "free", "next", "audio 1", "free",
                                                     "next", "video 2", "free", "next", "audio 3", "free", "next",
                                                     "finish", "commit"}));
    ASSERT_EQ(sink_.pictures.size(), 2u);
    ASSERT_EQ(sink_.sounds.size(), 2u);
    // 2 × 3 pixels of 4 bytes; every word of picture k is 0x00AABB00 + k.
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(sink_.pictures[k].size(), 24u);
        const uint32_t expected = 0x00AABB00u + static_cast<uint32_t>(2 * k);
        for (size_t i = 0; i < 6; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, sink_.pictures[k].data() + 4 * i, 4);
            EXPECT_EQ(word, expected);
        }
        EXPECT_EQ(sink_.sounds[k], std::vector<uint8_t>(3528, static_cast<uint8_t>(2 * k + 1)));
    }
}

TEST_F(PlaybackLoopTest, SeeksComeJustBeforeTheirCallInTheOrderGiven) {
    script_.streams = {0, 1, 0};
    const PlaybackResult result = Play({{2, 100}, {0, 5}, {2, 200}, {99, 1}});
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "seek 5", "next", "video 0", "free", "next", "audio 1",
                                                     "free", "seek 100", "seek 200", "next", "video 2", "free", "next",
                                                     "finish", "commit"}));
}

TEST_F(PlaybackLoopTest, EndsOnAnyResultOtherThanAPacket) {
    struct EndCase {
        int32_t finalResult;
        PlaybackEnd end;
    };
    for (const EndCase& ending : {EndCase{-2, PlaybackEnd::kOutOfMemory}, EndCase{7, PlaybackEnd::kUnexpectedResult},
                                  EndCase{-3, PlaybackEnd::kUnexpectedResult}}) {
        script_ = Script{};
        sink_ = RecordingSink{};
        script_.streams = {0, 1, 0};
        script_.finalResult = ending.finalResult;
        const PlaybackResult result = Play();
        EXPECT_EQ(result.end, ending.end) << ending.finalResult;
        EXPECT_EQ(result.lastResult, ending.finalResult);
        EXPECT_EQ(result.videoPackets, 2u);
        EXPECT_EQ(result.audioPackets, 1u);
        EXPECT_EQ(script_.log.back(), "abandon") << "a movie that stops early leaves no output";
    }
}

TEST_F(PlaybackLoopTest, OtherStreamsAreGivenBackUndecoded) {
    script_.streams = {5, 0};
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(result.videoPackets, 1u);
    EXPECT_EQ(result.audioPackets, 0u);
    EXPECT_EQ(script_.log,
              (std::vector<std::string>{"open 2x3", "next", "free", "next", "video 1", "free", "next", "finish", "commit"}));
}

TEST_F(PlaybackLoopTest, AFailedSinkStopsPlaybackAfterGivingThePacketBackAndIsAbandoned) {
    script_.streams = {0, 1, 0, 1};
    sink_.failAtPicture = 1;
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kSinkFailed);
    EXPECT_EQ(flickwright::player::DescribePlaybackEnd(result, sink_), "full");
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "next", "video 0", "free", "next", "audio 1", "free",
                                                     "next", "video 2", "free", "abandon"}));
}

TEST_F(PlaybackLoopTest, ASinkThatCannotOpenOrFinishLeavesNothing) {
    script_.streams = {0, 1};
    sink_.failOpen = true;
    EXPECT_EQ(Play().end, PlaybackEnd::kSinkFailed);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "abandon"})) << "no packet before the sink opened";

    script_ = Script{};
    script_.streams = {0, 1};
    sink_ = RecordingSink{};
    sink_.failFinish = true;
    EXPECT_EQ(Play().end, PlaybackEnd::kSinkFailed);
    EXPECT_EQ(std::vector<std::string>(script_.log.end() - 2, script_.log.end()),
              (std::vector<std::string>{"finish", "abandon"}));
}

TEST_F(PlaybackLoopTest, ASinkWithEnoughEndsPlaybackAsASuccess) {
    script_.streams = {0, 1, 0, 1, 0, 1};
    sink_.doneAfterPictures = 2;
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(result.videoPackets, 2u);
    EXPECT_EQ(result.audioPackets, 1u);
    EXPECT_EQ(std::vector<std::string>(script_.log.end() - 3, script_.log.end()),
              (std::vector<std::string>{"free", "finish", "commit"}));
}

// A window's sink seeks between packets and, at the end, starts again or
// stops; each seek goes to the plugin before the next packet.
TEST_F(PlaybackLoopTest, SinkSteersSeeksBetweenPacketsAndAtTheEnd) {
    script_.streams = {0, 1};
    sink_.directions = {Direction::Play(), Direction::Seek(70)};
    sink_.endDirections = {Direction::Seek(0), Direction::Play()};
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "next", "video 0", "free", "seek 70", "next",
                                                     "audio 1", "free", "next", "seek 0", "next", "next", "finish",
                                                     "commit"}));
}

TEST_F(PlaybackLoopTest, APictureTooLargeForMemorySizesMakesNoPacket) {
    StreamDescription stream;
    stream.width = std::numeric_limits<uint32_t>::max();
    stream.height = stream.width;
    const PlaybackResult result = PlayMovie(plugin_, nullptr, stream, {}, sink_);
    EXPECT_EQ(result.end, PlaybackEnd::kPictureTooLarge);
    EXPECT_TRUE(script_.log.empty());
}

}  // namespace

// The host's playback loop against a scripted plugin: packet routing,
// picture and sound sizes, seek placement, packet release, the ways the
// loop ends, and the sinks it feeds: a group kept or dropped whole, raw
// files that a failed run leaves untouched, and digests of the bytes.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/md5_sink.h"
#include "player/playback_loop.h"
#include "player/raw_sinks.h"
#include "temporary_directory.h"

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
// 32-bit pixel with 0x00AABB00 + index (with `firstPixelOnly`, pixel 0 alone
// after the first picture) and every audio byte with index.
struct Script {
    std::vector<int32_t> streams;
    // -1 is the value the loop reads as a normal end of stream, so a test that leaves it alone
    // plays through to finish and commit. The tests also use -2 for running out of memory.
    int32_t finalResult = -1;
    bool firstPixelOnly = false;
    size_t picturesDecoded = 0;
    // Moves forward only. FakeSeek does not touch it, so packets already handed out do not come
    // again after a seek, and once the list is used up every further call returns `finalResult`.
    size_t nextIndex = 0;
    // Goes up when a packet is handed out and down when it is freed, so zero after a run means the
    // host gave everything back.
    int livePackets = 0;
    // Shared by the fake plugin and the recording sinks, which lets a test check the order of
    // calls across both sides of the loop in one comparison.
    std::vector<std::string> log;
};

// The plugin entries are plain function pointers and the tests pass a null movie, so the fakes
// reach their state through this global. It points at the fixture's member, so assigning a fresh
// Script to that member resets the state without changing the pointer.
Script* gScript = nullptr;

int32_t FakeNextPacket(Movie*, PacketInfo* packet) {
    // Logged before the end check, so the call that finds the stream finished shows up too: a
    // two-packet script gives three "next" entries.
    gScript->log.push_back("next");
    if (gScript->nextIndex == gScript->streams.size()) return gScript->finalResult;
    const size_t index = gScript->nextIndex++;
    // The packet owns a heap copy of its index. The decoders read it back through the opaque
    // pointer, and FakeFreePacket must delete it as the same type.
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
    // A row is 2 pixels of 4 bytes, 8 in all. The size is fixed to the 2 × 3 movie the tests play,
    // so the host's buffer must hold at least 24 bytes.
    frame->pitches[0] = 2 * 4;
    auto* pixels = static_cast<uint32_t*>(frame->planes[0]);
    // With `firstPixelOnly`, the first picture still writes all 6 pixels and later ones write 1.
    // The other 5 then show whatever the host left in the buffer.
    const int written = gScript->firstPixelOnly && gScript->picturesDecoded > 0 ? 1 : 2 * 3;
    for (int i = 0; i < written; ++i) pixels[i] = 0x00AABB00u + static_cast<uint32_t>(index);
    ++gScript->picturesDecoded;
    return 0;
}

int32_t FakeDecodeAudio(Movie*, void* packet, AudioFrameInfo* frame) {
    const size_t index = *static_cast<size_t*>(packet);
    gScript->log.push_back("audio " + std::to_string(index));
    // memset stores the index as a single byte, so each audio packet is recognisable from any byte
    // of its buffer as long as indices stay below 256.
    std::memset(frame->buffer, static_cast<int>(index), FW_AUDIO_FRAME_BYTES);
    frame->bytesWritten = FW_AUDIO_FRAME_BYTES;
    frame->filled = 1;
    return 0;
}

int32_t FakeSeek(Movie*, uint32_t ms) {
    // Records the target and nothing else; the script carries on with its next packet wherever the
    // seek points.
    gScript->log.push_back("seek " + std::to_string(ms));
    return 0;
}

// Keeps every buffer, logs its lifetime, and can be told to fail or to have
// enough at a given picture, or to steer the loop.
class RecordingSink final : public Sink {
public:
    bool Open(const StreamDescription& stream) override {
        // Written before the result is decided, so an open that fails still leaves its "open"
        // entry in the log.
        gScript->log.push_back("open " + std::to_string(stream.width) + "x" + std::to_string(stream.height));
        openedPitch = stream.pitch;
        return !failOpen;
    }
    SinkStatus TakePicture(const Picture& picture) override {
        // Compares with the number of pictures already kept, so the value counts from zero: 1
        // keeps the first picture and refuses the second. The SIZE_MAX default is out of reach.
        if (pictures.size() == failAtPicture) return Fail("full");
        pitches.push_back(picture.pitch);
        // Copies the bytes out, because the loop decodes the next picture into the same buffer and
        // a kept view would change under the test.
        pictures.emplace_back(picture.bytes.begin(), picture.bytes.end());
        // Checked after the picture is stored, so this one is a count and not an index: 2 means
        // the second picture is kept and then reported as enough.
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
        // An empty list means carry on, so tests that do not steer need no setup. Otherwise one
        // direction is used up per call, from the front.
        if (directions.empty()) return Direction::Play();
        const Direction next = directions.front();
        directions.erase(directions.begin());
        return next;
    }
    Direction AtEndOfStream() override {
        // Without a scripted answer the sink stops at the end of the stream. That default is what
        // lets a steered run terminate once its list is empty.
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
    uint32_t openedPitch = 0;
    std::vector<uint32_t> pitches;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<uint8_t>> sounds;
};

class PlaybackLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any play, since every fake and both logging sinks dereference the
        // global without checking it.
        gScript = &script_;
        plugin_.nextPacket = &FakeNextPacket;
        plugin_.freePacket = &FakeFreePacket;
        plugin_.decodeVideoFrame = &FakeDecodeVideo;
        plugin_.decodeAudioFrame = &FakeDecodeAudio;
        plugin_.seekVideo = &FakeSeek;
    }
    void TearDown() override {
        // Runs after every test in this fixture and those derived from it, so failing and
        // early-ending runs are held to the same rule. The count covers what happened since
        // `script_` was last reset.
        EXPECT_EQ(script_.livePackets, 0) << "a packet was not given back";
        gScript = nullptr;
    }

    // Plays a 2 × 3 movie into `sink`, by default the one that keeps every
    // buffer it receives.
    PlaybackResult Play(std::vector<SeekRequest> seeks = {}) { return PlayInto(sink_, seeks); }
    PlaybackResult PlayInto(Sink& sink, std::vector<SeekRequest> seeks = {}) {
        StreamDescription stream;
        stream.width = 2;
        stream.height = 3;
        stream.pitch = 8;
        // The movie pointer can be null because the fakes ignore that argument. The seeks are
        // passed on in the caller's order.
        return PlayMovie(plugin_, nullptr, stream, seeks, sink);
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
    // The whole cycle is pinned here: a packet is fetched, decoded and freed before the next is
    // asked for. The fifth "next" gets -1, after which the sink is finished and then committed.
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "next", "video 0", "free", "next", "audio 1", "free",
                                                     "next", "video 2", "free", "next", "audio 3", "free", "next",
                                                     "finish", "commit"}));
    ASSERT_EQ(sink_.pictures.size(), 2u);
    ASSERT_EQ(sink_.sounds.size(), 2u);
    // 2 × 3 pixels of 4 bytes; every word of picture k is 0x00AABB00 + k.
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(sink_.pictures[k].size(), 24u);
        // Streams alternate, so pictures come from packets 0 and 2 and sounds from packets 1 and
        // 3: picture k has index 2k and sound k has index 2k + 1.
        const uint32_t expected = 0x00AABB00u + static_cast<uint32_t>(2 * k);
        for (size_t i = 0; i < 6; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, sink_.pictures[k].data() + 4 * i, 4);
            EXPECT_EQ(word, expected);
        }
        EXPECT_EQ(sink_.sounds[k], std::vector<uint8_t>(3528, static_cast<uint8_t>(2 * k + 1)));
    }
}

// The plugin fills the buffer; clearing it would hide a plugin that does
// not, and a host that decoded twice would show each picture's successor.
TEST_F(PlaybackLoopTest, EachPictureIsDecodedOnceIntoABufferThatIsNeverCleared) {
    script_.streams = {0, 1, 0};
    script_.firstPixelOnly = true;
    ASSERT_EQ(Play().end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(script_.picturesDecoded, 2u);
    ASSERT_EQ(sink_.pictures.size(), 2u);
    std::vector<uint32_t> words(6);
    std::memcpy(words.data(), sink_.pictures[1].data(), 24);
    // The second picture is packet 2, which writes pixel 0 only. The other five words must still
    // be those of packet 0; zeros there would mean the buffer was cleared, and a count above 2
    // that a packet was decoded twice.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x00AABB02, 0x00AABB00, 0x00AABB00, 0x00AABB00, 0x00AABB00, 0x00AABB00}));
}

TEST_F(PlaybackLoopTest, SinksAreToldThePitchOfTheLoopsOwnBuffer) {
    script_.streams = {0};
    StreamDescription stream;
    stream.width = 2;
    stream.height = 3;
    // Deliberately unlike the packed row of 2 × 4 = 8 bytes. Both Open and TakePicture must report
    // 8, so the caller's pitch does not reach the sink.
    stream.pitch = 4000;
    ASSERT_EQ(PlayMovie(plugin_, nullptr, stream, {}, sink_).end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(sink_.openedPitch, 8u);
    EXPECT_EQ(sink_.pitches, std::vector<uint32_t>{8});
}

TEST_F(PlaybackLoopTest, SeeksComeJustBeforeTheirCallInTheOrderGiven) {
    script_.streams = {0, 1, 0};
    // The first number is the zero-based NextPacket call the seek precedes, the second the
    // milliseconds. Seek 5 goes before call 0, while 100 and 200 go before call 2 in the order
    // listed although another request stands between them. Call 99 is not reached, so its seek is
    // dropped without an error.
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
    // -2 has an end of its own; 7 and -3 show that unknown values on either side of zero are
    // treated alike. The raw value stays available in `lastResult`.
    for (const EndCase& ending : {EndCase{-2, PlaybackEnd::kOutOfMemory}, EndCase{7, PlaybackEnd::kUnexpectedResult},
                                  EndCase{-3, PlaybackEnd::kUnexpectedResult}}) {
        // Script and sink are both replaced in each round, as the log and the packet index would
        // otherwise carry over from the previous ending.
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
    // Stream 5 is neither video (0) nor audio (1), so its packet is freed with no decode and
    // counted nowhere. The picture that follows is packet 1, hence "video 1".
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
    // Packet 0 is kept and packet 2, the second picture, is refused. Packet 2 must still be freed
    // before the abandon, and packet 3 is not fetched.
    sink_.failAtPicture = 1;
    const PlaybackResult result = Play();
    EXPECT_EQ(result.end, PlaybackEnd::kSinkFailed);
    // The description is the very text the sink passed to Fail, which is why the sink is handed
    // over together with the result.
    EXPECT_EQ(flickwright::player::DescribePlaybackEnd(result, sink_), "full");
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "next", "video 0", "free", "next", "audio 1", "free",
                                                     "next", "video 2", "free", "abandon"}));
}

TEST_F(PlaybackLoopTest, ASinkThatCannotOpenOrFinishLeavesNothing) {
    script_.streams = {0, 1};
    sink_.failOpen = true;
    EXPECT_EQ(Play().end, PlaybackEnd::kSinkFailed);
    EXPECT_EQ(script_.log, (std::vector<std::string>{"open 2x3", "abandon"})) << "no packet before the sink opened";

    // Starts a second run within the test: the log must be empty again, and the new sink opens
    // normally but fails at Finish.
    script_ = Script{};
    script_.streams = {0, 1};
    sink_ = RecordingSink{};
    sink_.failFinish = true;
    EXPECT_EQ(Play().end, PlaybackEnd::kSinkFailed);
    // Only the last two entries matter here: after a failed finish comes an abandon and no commit.
    EXPECT_EQ(std::vector<std::string>(script_.log.end() - 2, script_.log.end()),
              (std::vector<std::string>{"finish", "abandon"}));
}

TEST_F(PlaybackLoopTest, ASinkWithEnoughEndsPlaybackAsASuccess) {
    script_.streams = {0, 1, 0, 1, 0, 1};
    // The second picture is packet 2, so playback stops after packets 0, 1 and 2: two pictures and
    // one sound, with three packets left unread. Having enough is a success, so the output is
    // committed.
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
    // Play applies before packet 0 and Seek(70) before packet 1; after that the empty list means
    // play.
    sink_.directions = {Direction::Play(), Direction::Seek(70)};
    // The third "next" hits the end and is answered with Seek(0). The script stays at its end, so
    // the fourth "next" ends again and is answered with Play, and the fifth finds the list empty
    // and stops. That gives "next, seek 0, next, next, finish".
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
    // An empty log shows that the size is checked before the sink is even opened, so there is
    // nothing to abandon.
    EXPECT_TRUE(script_.log.empty());
    // A row whose bytes do not fit the 32-bit pitch.
    stream.width = std::numeric_limits<uint32_t>::max() / 4 + 1;
    // The width is 4294967295 / 4 + 1 = 1073741824 pixels, or 4294967296 bytes a row, one more
    // than 32 bits can hold. With a single row, the row length itself is what must be refused.
    stream.height = 1;
    EXPECT_EQ(PlayMovie(plugin_, nullptr, stream, {}, sink_).end, PlaybackEnd::kPictureTooLarge);
    EXPECT_TRUE(script_.log.empty());
}

// Counts what it is given and has enough after `enough` pictures.
class CountingSink final : public Sink {
public:
    explicit CountingSink(size_t enough = SIZE_MAX) : enough_(enough) {}
    bool Open(const StreamDescription&) override { return true; }
    SinkStatus TakePicture(const Picture&) override {
        // Equality holds for one picture only; a later one would answer kContinue again. The
        // caller is therefore expected to stop sending after kDone.
        return ++pictures == enough_ ? SinkStatus::kDone : SinkStatus::kContinue;
    }
    SinkStatus TakeSound(const SoundBuffer&) override {
        ++sounds;
        return SinkStatus::kContinue;
    }
    bool Commit() override { return true; }
    void Abandon() override {}
    size_t pictures = 0;
    size_t sounds = 0;

private:
    size_t enough_;
};

TEST_F(PlaybackLoopTest, AGroupMemberWithEnoughStopsReceivingAndTheGroupEndsWhenAllHave) {
    script_.streams = {0, 1, 0, 1, 0, 1, 0, 1};
    flickwright::player::SinkGroup group;
    auto early = std::make_unique<CountingSink>(1);
    auto late = std::make_unique<CountingSink>(3);
    // The references are taken before the pointers are moved into the group, which then owns the
    // sinks. They stay usable as long as the group lives.
    CountingSink& earlyCount = *early;
    CountingSink& lateCount = *late;
    group.Add(std::move(early));
    group.Add(std::move(late));
    const PlaybackResult result = PlayInto(group);
    EXPECT_EQ(result.end, PlaybackEnd::kEndOfStream);
    // The early member is done at packet 0 and gets nothing more, not even sound. The late one
    // takes pictures 0, 2 and 4 with sounds 1 and 3 between them, and the run ends there with
    // three packets of the script unread.
    EXPECT_EQ(result.videoPackets, 3u);
    EXPECT_EQ(earlyCount.pictures, 1u);
    EXPECT_EQ(earlyCount.sounds, 0u);
    EXPECT_EQ(lateCount.pictures, 3u);
    EXPECT_EQ(lateCount.sounds, 2u);
}

// Logs its lifetime under its name, and can fail to finish or commit.
class NamedSink final : public Sink {
public:
    NamedSink(std::string name, bool failFinish, bool failCommit)
        : name_(std::move(name)), failFinish_(failFinish), failCommit_(failCommit) {}
    bool Open(const StreamDescription&) override { return true; }
    SinkStatus TakePicture(const Picture&) override { return SinkStatus::kContinue; }
    SinkStatus TakeSound(const SoundBuffer&) override { return SinkStatus::kContinue; }
    // Log returns true, so the step is recorded first and the flag then decides the result. A
    // failing step leaves its name in the message and returns what FailOpen gives.
    bool Finish() override { return Log("finish") && (!failFinish_ || FailOpen(name_ + " cannot finish")); }
    bool Commit() override { return Log("commit") && (!failCommit_ || FailOpen(name_ + " cannot commit")); }
    void Abandon() override { Log("abandon"); }

private:
    bool Log(const std::string& step) {
        gScript->log.push_back(name_ + " " + step);
        return true;
    }
    std::string name_;
    bool failFinish_;
    bool failCommit_;
};

// Every member finishes before any commits, so a member that cannot
// finish keeps all of them out of place; a failed commit stops the rest.
TEST_F(PlaybackLoopTest, AGroupIsFinishedWholeBeforeAnyMemberIsCommitted) {
    struct Case {
        const char* name;
        bool failFinish;
        bool failCommit;
        std::vector<std::string> log;
    };
    // When b cannot finish, both members are told to abandon twice, so a sink's Abandon has to
    // bear a repeated call. When a cannot commit, b is not asked to commit at all but is abandoned
    // along with a.
    const Case cases[] = {
        {"every member well", false, false, {"a finish", "b finish", "a commit", "b commit"}},
        {"b cannot finish", true, false, {"a finish", "b finish", "a abandon", "b abandon", "a abandon", "b abandon"}},
        {"a cannot commit", false, true, {"a finish", "b finish", "a commit", "a abandon", "b abandon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_ = Script{};
        script_.streams = {0};
        flickwright::player::SinkGroup group;
        // The failures sit on opposite members on purpose: b fails to finish after a has already
        // finished, and a fails to commit while b is still waiting.
        group.Add(std::make_unique<NamedSink>("a", false, c.failCommit));
        group.Add(std::make_unique<NamedSink>("b", c.failFinish, false));
        const PlaybackResult result = PlayInto(group);
        EXPECT_EQ(result.end, c.failFinish || c.failCommit ? PlaybackEnd::kSinkFailed : PlaybackEnd::kEndOfStream);
        // Compares just the tail of the log, as long as the expected list, which leaves out the
        // packet entries that come before it.
        const std::vector<std::string> log(script_.log.end() - static_cast<std::ptrdiff_t>(c.log.size()),
                                           script_.log.end());
        EXPECT_EQ(log, c.log);
    }
}

// Raw outputs in a real directory: a run that fails, however it fails,
// leaves the files that were there as they were and nothing else; a run
// that plays to the end puts every output in place.
class RawOutputTest : public PlaybackLoopTest {
protected:
    std::string PathOf(const std::string& name) const { return directory_.PathOf(name); }
    std::string Contents(const std::string& name) const { return directory_.Contents(name); }
    std::vector<std::string> Names() const { return directory_.Names(); }
    void Group(flickwright::player::SinkGroup& group, const std::string& video, const std::string& audio) const {
        using flickwright::files::ExistingFile;
        using flickwright::player::RawSink;
        using flickwright::player::RawStream;
        // Pictures are added before sound, so when the audio output fails to open or finish, the
        // video output has already been started and has to be undone.
        group.Add(std::make_unique<RawSink>(video, RawStream::kPictures, ExistingFile::kReplace));
        group.Add(std::make_unique<RawSink>(audio, RawStream::kSound, ExistingFile::kReplace));
    }

    fwtest::TemporaryDirectory directory_{"fw-raw-outputs"};
};

TEST_F(RawOutputTest, AFailedRunLeavesEveryOutputAsItWas) {
    struct Case {
        const char* name;
        int32_t finalResult;
        std::string audio;  // relative to the directory, or a device
    };
    // The three failures strike at different stages: the plugin during playback, a missing parent
    // directory when the output is made, and /dev/full, the Linux device whose writes fail for
    // lack of space, when the bytes are written out.
    const Case cases[] = {
        {"the plugin runs out of memory", -2, "audio.raw"},
        {"the audio cannot be made", -1, "missing/audio.raw"},
        {"the audio cannot be written out", -1, "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary streams close at the end of their statements, so the old contents are on
        // disk before playback starts. They are written anew for each case.
        std::ofstream(PathOf("video.raw")) << "old video";
        std::ofstream(PathOf("audio.raw")) << "old audio";
        script_ = Script{};
        script_.streams = {0, 1, 0, 1};
        script_.finalResult = c.finalResult;
        flickwright::player::SinkGroup group;
        // A leading slash marks a device path to be used as it is; other names are placed in the
        // test's directory. `front` needs a name that is not empty.
        Group(group, PathOf("video.raw"), c.audio.front() == '/' ? c.audio : PathOf(c.audio));
        EXPECT_EQ(PlayInto(group).end,
                  c.finalResult == -2 ? PlaybackEnd::kOutOfMemory : PlaybackEnd::kSinkFailed);
        // Exactly the two old names may remain, so a partly written file left under another name
        // would show up here.
        EXPECT_EQ(Names(), (std::vector<std::string>{"audio.raw", "video.raw"}));
        EXPECT_EQ(Contents("video.raw"), "old video");
        EXPECT_EQ(Contents("audio.raw"), "old audio");
    }
}

TEST_F(RawOutputTest, APlayedRunPutsEveryOutputInPlace) {
    // Only the video file exists beforehand, so one run covers both replacing an old file and
    // creating a new one.
    std::ofstream(PathOf("video.raw")) << "old video";
    script_.streams = {0, 1, 0};
    flickwright::player::SinkGroup group;
    Group(group, PathOf("video.raw"), PathOf("audio.raw"));
    EXPECT_EQ(PlayInto(group).end, PlaybackEnd::kEndOfStream);
    EXPECT_EQ(Names(), (std::vector<std::string>{"audio.raw", "video.raw"}));
    std::string pictures;
    // Packets 0 and 2 are the pictures, each 6 equal words, so the file is 48 bytes with nothing
    // between rows or pictures. The sound file holds packet 1 alone, 3528 bytes of value 1.
    for (const uint32_t word : {0x00AABB00u, 0x00AABB02u}) {
        for (int i = 0; i < 6; ++i) pictures.append(reinterpret_cast<const char*>(&word), 4);
    }
    EXPECT_EQ(Contents("video.raw"), pictures);
    EXPECT_EQ(Contents("audio.raw"), std::string(3528, '\x01'));
}

// Digests of published MD5 test messages: nothing at all, and the 80 digits
// of "1234567890" eight times, laid out here as a 5 × 4 picture whose rows
// lie 28 bytes apart (the 8 bytes between rows are not the picture's), and
// "message digest" as seven samples.
TEST(Md5SinkTest, DigestsAreOfTheBytesTheRawOutputsWrite) {
    flickwright::player::Md5Sink empty;
    ASSERT_TRUE(empty.Open({}));
    ASSERT_TRUE(empty.Finish());
    EXPECT_EQ(empty.digests().video, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(empty.digests().audio, "d41d8cd98f00b204e9800998ecf8427e");

    const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    std::vector<uint8_t> rows;
    for (size_t row = 0; row < 4; ++row) {
        rows.insert(rows.end(), digits.begin() + static_cast<std::ptrdiff_t>(20 * row),
                    digits.begin() + static_cast<std::ptrdiff_t>(20 * row + 20));
        // Filler after each 20-byte row (5 pixels of 4 bytes) brings it to the pitch of 28. If any
        // of it were hashed, the digest would no longer match that of the 80 digits.
        rows.insert(rows.end(), 8, 0xEE);
    }
    const std::string message = "message digest";
    // Seven 16-bit samples are 14 bytes, exactly the length of the message, so the copy fills them
    // with nothing left over.
    std::vector<int16_t> samples(7);
    std::memcpy(samples.data(), message.data(), message.size());

    flickwright::player::Md5Sink sink;
    ASSERT_TRUE(sink.Open({}));
    EXPECT_EQ(sink.TakePicture({.bytes = rows, .width = 5, .height = 4, .pitch = 28}), SinkStatus::kContinue);
    EXPECT_EQ(sink.TakeSound({.samples = samples}), SinkStatus::kContinue);
    ASSERT_TRUE(sink.Finish());
    EXPECT_EQ(sink.digests().video, "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(sink.digests().audio, "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(flickwright::player::Md5Lines(sink.digests()),
              "57edf4a22be3c955ac49da2e2107b67a  video\nf96b697d7cb7938d525a2f31aaf161d0  audio\n");
}

}  // namespace

// Whole movies written to files, opened through the exported entries with
// the in-memory host and played packet by packet as a host plays them:
// packet pairs and time stamps, seeks, pictures and sound.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end_helpers.h"
#include "flickwright/plugin_abi.h"
#include "memory_host.h"
#include "support/allocation.h"
#include "test_movie_helpers.h"
#include "format/movie_writer.h"

namespace {

using flickwright::format::CycleSlot;
using flickwright::format::MovieWriter;
using fwtest::DecodedPicture;
using fwtest::DecodedSound;
using fwtest::HostOperation;
using fwtest::kPictureHeight;
using fwtest::kPictureWidth;
using fwtest::MemoryHost;
using fwtest::Playback;
using fwtest::PlayPackets;
using fwtest::PictureColor;
namespace hook = flickwright::allocation_hook;

constexpr uint32_t kBlankWidth = 352;
constexpr uint32_t kBlankHeight = 240;
constexpr size_t kSampleFrames = FW_AUDIO_FRAME_BYTES / 4;

using IndexGrid = std::array<uint8_t, kPictureWidth * kPictureHeight>;
using Palette = std::array<uint32_t, 32>;

class PlaybackEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        hook::ResetAllocationHook();
        host().Reset();
        PluginInfo info{};
        ASSERT_EQ(InitPlugin(&info, host().table()), 1);
    }

    void TearDown() override {
        CloseMovie();
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
        EXPECT_EQ(host().openHandles(), 0u);
        EXPECT_EQ(host().badHandleUses(), 0u);
    }

    static MemoryHost& host() { return MemoryHost::Instance(); }

    // Opens `movie` as the file "movie.flk"; it stays open until the next
    // Open or the end of the test.
    Movie* Open(MovieWriter& movie) {
        CloseMovie();
        host().AddFile("movie.flk", movie.Take());
        stream_ = {};
        movie_ = OpenVideo("movie.flk", &stream_);
        return movie_;
    }

    void CloseMovie() {
        if (movie_ != nullptr) CloseVideo(movie_);
        movie_ = nullptr;
    }

    Playback Play(size_t maxPackets = 100000) { return PlayPackets(movie_, stream_, maxPackets); }

    Movie* movie_ = nullptr;
    StreamInfo stream_{};
};

// A movie without pictures whose frames last `ticks` each.
MovieWriter TimedMovie(const std::vector<uint16_t>& ticks) {
    MovieWriter movie;
    movie.FrameCount(static_cast<uint16_t>(ticks.size()));
    for (size_t i = 0; i < ticks.size(); ++i) movie.FrameSelect(static_cast<uint16_t>(i + 1)).Duration(ticks[i]);
    movie.End();
    return movie;
}

// The 400 ms movie: frames of 6, 6 and 8 ticks.
MovieWriter FourHundredMsMovie() { return TimedMovie({6, 6, 8}); }

// Every packet's fields and the outputs of the decoders that are the same
// for every call: pairs of stream 0 and 1 sharing the time of the running
// clock, a sum of 0.04 steps.
void ExpectPairsFrom(const Playback& playback, double firstTime, uint32_t width) {
    ASSERT_EQ(playback.packets.size() % 2, 0u);
    double clock = firstTime;
    for (size_t i = 0; i < playback.packets.size(); ++i) {
        const fwtest::PlayedPacket& packet = playback.packets[i];
        EXPECT_EQ(packet.stream, static_cast<int32_t>(i % 2)) << "packet " << i;
        EXPECT_EQ(packet.size, 8) << "packet " << i;
        EXPECT_EQ(packet.time, clock) << "packet " << i;
        EXPECT_EQ(packet.storedTime, packet.time) << "packet " << i;
        if (i % 2 == 1) clock += 0.04;
    }
    for (size_t i = 0; i < playback.pictures.size(); ++i) {
        const DecodedPicture& picture = playback.pictures[i];
        EXPECT_EQ(picture.result, 0);
        EXPECT_EQ(picture.pitch, static_cast<int32_t>(width * 4));
        EXPECT_TRUE(picture.otherPitchesUntouched);
        EXPECT_EQ(picture.field3, 0);
        EXPECT_EQ(picture.field4, 0);
        EXPECT_EQ(picture.time, playback.packets[2 * i].time);
        EXPECT_EQ(picture.field6, -1.0);
    }
    for (const DecodedSound& sound : playback.sounds) {
        EXPECT_EQ(sound.result, 0);
        EXPECT_EQ(sound.bytesWritten, 3528);
        EXPECT_EQ(sound.filled, 1);
        EXPECT_TRUE(sound.bytesAfterBufferUntouched);
        EXPECT_TRUE(sound.BothSidesEqual());
    }
}

// NextPacket at the end reports -1 and fills nothing, however often it is
// asked.
void ExpectEndedForGood(Movie* movie) {
    for (int i = 0; i < 3; ++i) {
        PacketInfo info{};
        info.data = &info;
        info.stream = 7;
        info.size = 7;
        info.time = 7.0;
        EXPECT_EQ(NextPacket(movie, &info), -1);
        EXPECT_EQ(info.data, &info);
        EXPECT_EQ(info.stream, 7);
        EXPECT_EQ(info.size, 7);
        EXPECT_EQ(info.time, 7.0);
    }
}

TEST_F(PlaybackEndToEndTest, PacketPairsFollowTheRunningClockToTheEnd) {
    struct Case {
        std::vector<uint16_t> ticks;
        uint32_t lengthMs;
        uint32_t videoFrames;
        size_t pairs;
        double lastTime;  // the sum of (pairs - 1) steps of 0.04
    };
    const Case cases[] = {
        // Ten steps of 0.04 sum to 0.39999999999999997, which is 399 ms, so
        // an eleventh pair comes at that time.
        {{6, 6, 8}, 400, 10, 11, 0.39999999999999997},
        // 1160 / 1000.0 × 25.0 is 28.999999999999996; 29 steps reach
        // 1.1600000000000004, the first clock at or past the end.
        {{29, 29}, 1160, 28, 29, 1.1200000000000003},
        // 25 steps reach 1.0000000000000002, so there is no 26th pair.
        {{25, 25}, 1000, 25, 25, 0.9600000000000003},
        // A duration of 1 tick is stored as 6: 120 ms, three pairs.
        {{1}, 120, 3, 3, 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lengthMs);
        MovieWriter writer = TimedMovie(c.ticks);
        ASSERT_NE(Open(writer), nullptr);
        EXPECT_EQ(stream_.width, kBlankWidth);
        EXPECT_EQ(stream_.height, kBlankHeight);
        EXPECT_EQ(stream_.lengthMs, c.lengthMs);
        EXPECT_EQ(GetVideoFrames(movie_), c.videoFrames);

        const Playback playback = Play();
        EXPECT_EQ(playback.lastResult, -1);
        ASSERT_EQ(playback.packets.size(), 2 * c.pairs);
        EXPECT_EQ(playback.packets.back().time, c.lastTime);
        ExpectPairsFrom(playback, 0.0, kBlankWidth);
        EXPECT_EQ(playback.pictures.size(), c.pairs);
        EXPECT_EQ(playback.sounds.size(), c.pairs);
        ExpectEndedForGood(movie_);
        CloseMovie();
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
    }
}

TEST_F(PlaybackEndToEndTest, MoviesOfNoLengthEndAtTheFirstPacket) {
    MovieWriter noFrames;
    noFrames.FrameCount(0).End();
    MovieWriter noDurations;
    noDurations.FrameCount(2).FrameSelect(1).FrameSelect(2).End();
    for (MovieWriter* writer : {&noFrames, &noDurations}) {
        ASSERT_NE(Open(*writer), nullptr);
        EXPECT_EQ(stream_.lengthMs, 0u);
        EXPECT_EQ(GetVideoFrames(movie_), 0u);
        ExpectEndedForGood(movie_);
    }
}

TEST_F(PlaybackEndToEndTest, SeekRevivesAnEndedMovie) {
    MovieWriter writer = FourHundredMsMovie();
    ASSERT_NE(Open(writer), nullptr);
    ASSERT_EQ(Play().lastResult, -1);

    ASSERT_EQ(SeekVideo(movie_, 200), 0);
    const Playback revived = Play();
    EXPECT_EQ(revived.lastResult, -1);
    // 0.2 plus five steps of 0.04 is 0.39999999999999997 (399 ms), the last
    // pair; the sixth step passes 400 ms.
    ASSERT_EQ(revived.packets.size(), 12u);
    EXPECT_EQ(revived.packets[2].time, 0.24000000000000002);
    EXPECT_EQ(revived.packets.back().time, 0.39999999999999997);
    ExpectPairsFrom(revived, 0.2, kBlankWidth);
    ExpectEndedForGood(movie_);

    // 399 ms still plays one pair; 400 ms and beyond play none.
    ASSERT_EQ(SeekVideo(movie_, 399), 0);
    const Playback lastPair = Play();
    ASSERT_EQ(lastPair.packets.size(), 2u);
    ExpectPairsFrom(lastPair, 0.399, kBlankWidth);
    for (const uint32_t ms : {400u, 100000u}) {
        ASSERT_EQ(SeekVideo(movie_, ms), 0);
        ExpectEndedForGood(movie_);
    }
}

TEST_F(PlaybackEndToEndTest, SeekBetweenThePacketsOfAPairFinishesThePairAtTheNewTime) {
    struct Case {
        uint32_t ms;
        double time;
        double nextTime;
    };
    for (const Case& c : {Case{120, 0.12, 0.16}, Case{0, 0.0, 0.04}, Case{360, 0.36, 0.39999999999999997}}) {
        SCOPED_TRACE(c.ms);
        MovieWriter writer = FourHundredMsMovie();
        ASSERT_NE(Open(writer), nullptr);
        ASSERT_EQ(Play(1).packets.at(0).stream, 0);
        ASSERT_EQ(SeekVideo(movie_, c.ms), 0);
        const Playback after = Play(3);
        ASSERT_EQ(after.packets.size(), 3u);
        EXPECT_EQ(after.packets[0].stream, 1);
        EXPECT_EQ(after.packets[0].time, c.time);
        EXPECT_EQ(after.packets[1].stream, 0);
        EXPECT_EQ(after.packets[1].time, c.nextTime);
        EXPECT_EQ(after.packets[2].stream, 1);
        EXPECT_EQ(after.packets[2].time, c.nextTime);
    }
}

// --- Pictures --------------------------------------------------------------

// The three cels of the test set placed in frame `frame`:
//   cel 1 in layer 15 at (-1, -1): cut at the top and left edges;
//   cel 2 in layer 0 at (1, 1): "d" origin (0, 1) plus the cel's x offset 1,
//     over cel 1, with a transparent pixel that lets cel 1 show;
//   cel 3 in layer 7 at (6, 3): cut at the right and bottom edges to 2 × 1.
void PlaceTestCels(MovieWriter& movie) {
    movie.CelSetSelect(0, 0, 0).PlaceCel(1, -1, -1, 15);
    movie.CelSetSelect(0, 0, 1).PlaceCel(2, 0, 0, 0);
    movie.CelSetSelect(0, 0, 0).PlaceCel(3, 6, 3, 7);
}

// The canvas of a frame showing the test picture (index 8r + c) with
// PlaceTestCels over it, worked out pixel by pixel:
//   row 0: cel 1 row 1 from its column 1 (0 transparent, 24, 25);
//   row 1: cel 1 row 2 from column 1 (27, 28, 26), then cel 2 row 0 from
//          column 1 (30 over 28, 0 leaves 26, 29 over the picture);
//   row 2: cel 2 row 1 (31, 31, 0 leaves picture index 19);
//   row 3: cel 3 row 0, columns 0 and 1 only (17, 18).
constexpr IndexGrid kFrameWithCels = {
    0,  24, 25, 3,  4,  5,  6,  7,   //
    27, 30, 26, 29, 12, 13, 14, 15,  //
    16, 31, 31, 19, 20, 21, 22, 23,  //
    24, 25, 26, 27, 28, 29, 17, 18,  //
};

// Cel 3 at (0, 0) over no picture at all.
constexpr IndexGrid kBlankWithCel = {
    17, 18, 19, 0, 0, 0, 0, 0,  //
    5,  5,  5,  0, 0, 0, 0, 0,  //
    0,  0,  0,  0, 0, 0, 0, 0,  //
    0,  0,  0,  0, 0, 0, 0, 0,  //
};

// The test picture moved right by `shift` pixels: canvas column c shows
// picture column (c - shift) mod 8.
IndexGrid ScrolledPicture(int shift) {
    IndexGrid grid{};
    for (int r = 0; r < kPictureHeight; ++r) {
        for (int c = 0; c < kPictureWidth; ++c) {
            grid[static_cast<size_t>(r * kPictureWidth + c)] =
                static_cast<uint8_t>(r * kPictureWidth + (c - shift + kPictureWidth) % kPictureWidth);
        }
    }
    return grid;
}

Palette PictureColors() {
    Palette colors{};
    for (int i = 0; i < 32; ++i) colors[static_cast<size_t>(i)] = PictureColor(i);
    return colors;
}

// The picture's colours after `steps` forward rotations of entries 0 to 3:
// entry j holds what entry (j - steps) mod 4 held.
Palette RotatedPictureColors(int steps) {
    Palette colors = PictureColors();
    for (int j = 0; j < 4; ++j) colors[static_cast<size_t>(j)] = PictureColor(((j - steps) % 4 + 4) % 4);
    return colors;
}

// Colour word i of the movie's palette record: red i mod 16, green i / 2,
// blue 15 - i mod 16, and on odd i a top nibble of 0xF that must be ignored.
uint16_t PaletteRecordWord(int i) {
    const int red = i & 15;
    return static_cast<uint16_t>((i % 2 == 1 ? 0xF000 : 0) | red << 8 | (i >> 1) << 4 | (15 - red));
}

// Each 4-bit component of the word times 16.
Palette PaletteRecordColors() {
    Palette colors{};
    for (int i = 0; i < 32; ++i) {
        const auto red = static_cast<uint32_t>(i & 15) * 16;
        const auto green = static_cast<uint32_t>(i >> 1) * 16;
        const auto blue = static_cast<uint32_t>(15 - (i & 15)) * 16;
        colors[static_cast<size_t>(i)] = red << 16 | green << 8 | blue;
    }
    return colors;
}

std::vector<uint32_t> Words(const IndexGrid& grid, const Palette& colors) {
    std::vector<uint32_t> words;
    for (const uint8_t index : grid) words.push_back(colors[index]);
    return words;
}

// Five frames of 6 ticks (120 ms), each showing one thing more:
//   1: the picture with its own 32 colours and the three test cels;
//   2: a horizontal scroll of 3 pixels a frame starts (offset 0 here);
//   3: offset 3; colour cycling of entries 0 to 3 starts in slot 0;
//   4: offset 6; the palette record; slot 0 stops;
//   5: no picture (0xFFFF), cel 3 at (0, 0).
MovieWriter PictureMovie() {
    std::array<uint16_t, 32> paletteWords{};
    for (int i = 0; i < 32; ++i) paletteWords[static_cast<size_t>(i)] = PaletteRecordWord(i);
    std::array<CycleSlot, 4> start{};
    start[0] = {.low = 0, .high = 3, .reverse = 0, .mode = 1};
    std::array<CycleSlot, 4> stop{};
    stop[0] = {.low = 0, .high = 3, .reverse = 0, .mode = 2};

    MovieWriter movie;
    movie.FrameCount(5).EmbeddedFiles().EmbeddedBackdrop(fwtest::PictureFile()).EmbeddedCelSet(fwtest::CelSetFile());
    movie.FrameSelect(1).Duration(6).BackdropSelect(0);
    PlaceTestCels(movie);
    movie.FrameSelect(2).ScrollStart(3, 3, 0, 0);
    movie.FrameSelect(3).ColorCycling(start);
    movie.FrameSelect(4).Palette(paletteWords).ColorCycling(stop);
    movie.FrameSelect(5).BackdropSelect(flickwright::format::kNoBackdropPicture);
    movie.CelSetSelect(0, 0, 0).PlaceCel(3, 0, 0, 7);
    movie.End();
    return movie;
}

TEST_F(PlaybackEndToEndTest, PicturesShowBackdropCelsScrollPaletteAndCycling) {
    MovieWriter writer = PictureMovie();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(stream_.width, kPictureWidth);
    EXPECT_EQ(stream_.height, kPictureHeight);
    EXPECT_EQ(stream_.lengthMs, 600u);

    const Playback playback = Play();
    ASSERT_EQ(playback.lastResult, -1);
    // Video packets at 0, 40, 80 | 120, 160, 200 | 240, 280, 320 |
    // 360, 399, 439, 479 | 519, 559 ms: the running clock truncates to 479
    // at the thirteenth, still frame 4.
    ASSERT_EQ(playback.pictures.size(), 15u);
    ExpectPairsFrom(playback, 0.0, kPictureWidth);
    const auto picture = [&playback](size_t i) { return playback.pictures[i].words; };

    const Palette pictureColors = PictureColors();
    EXPECT_EQ(picture(0), Words(kFrameWithCels, pictureColors));
    EXPECT_EQ(picture(2), Words(kFrameWithCels, pictureColors));
    // Frame 2 has no cels and no colour table of its own: the picture's
    // colours stay from frame 1.
    EXPECT_EQ(picture(3), Words(ScrolledPicture(0), pictureColors));
    EXPECT_EQ(picture(5), Words(ScrolledPicture(0), pictureColors));
    // Frame 3 has no colour table either, so each call rotates once more.
    EXPECT_EQ(picture(6), Words(ScrolledPicture(3), RotatedPictureColors(1)));
    EXPECT_EQ(picture(7), Words(ScrolledPicture(3), RotatedPictureColors(2)));
    EXPECT_EQ(picture(8), Words(ScrolledPicture(3), RotatedPictureColors(3)));
    // Frame 4 loads the palette record on every call and cycling has stopped.
    const Palette recordColors = PaletteRecordColors();
    for (const size_t i : {9u, 10u, 11u, 12u}) {
        EXPECT_EQ(picture(i), Words(ScrolledPicture(6), recordColors)) << "picture " << i;
    }
    // Frame 5 shows no picture: colour 0 of the palette frame 4 left behind.
    EXPECT_EQ(picture(13), Words(kBlankWithCel, recordColors));
    EXPECT_EQ(picture(14), Words(kBlankWithCel, recordColors));
}

TEST_F(PlaybackEndToEndTest, LinkedResourcesComeFromTheDirectoryAnsweredForTheirVolume) {
    host().QueueAnswer("/volumes/art");
    host().AddFile("/volumes/art/pictures/backdrop.ilbm", fwtest::PictureFile());
    host().AddFile("/volumes/art/cels/small/shapes.set", fwtest::CelSetFile());
    MovieWriter writer;
    writer.FrameCount(1).LinkedBackdrop("Art:pictures", "backdrop.ilbm").LinkedCelSet("Art:cels/small", "shapes.set");
    writer.FrameSelect(1).Duration(6).BackdropSelect(0);
    PlaceTestCels(writer);
    writer.End();

    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(host().prompts(), std::vector<std::string>{"Please select replacement path for Amiga volume \"Art:\"!"});
    EXPECT_EQ(host().CallsOf(HostOperation::kRequestDirectory).size(), 1u);
    EXPECT_EQ(host().openedPaths(), (std::vector<std::string>{"movie.flk", "/volumes/art/pictures/backdrop.ilbm",
                                                              "/volumes/art/cels/small/shapes.set"}));
    EXPECT_EQ(stream_.width, kPictureWidth);
    EXPECT_EQ(stream_.height, kPictureHeight);

    const Playback playback = Play();
    ASSERT_EQ(playback.pictures.size(), 3u);
    EXPECT_EQ(playback.pictures[0].words, Words(kFrameWithCels, PictureColors()));
}

// --- Sound -----------------------------------------------------------------

constexpr size_t kSoundLength = 1000;

// Period 161 gives 7093789.2 / 322 = 22030.39..., rate 22030, and a step of
// 22030 / 22050 = 1 - 1 / 1102.5 per output sample. Before output k the
// position is k - k / 1102.5, so output 0 reads byte 0 and output k (1 to
// 1102) byte k - 1. At volume 64 the gain is 65536 and a byte b comes out as
// b × 256. The 1000 bytes last to output 1000 (the position then passes
// 1000), which is sample 118 of the second call.
std::vector<int16_t> SoundFromStart() {
    std::vector<int16_t> left;
    for (size_t k = 0; k < kSampleFrames; ++k) {
        left.push_back(static_cast<int16_t>(fwtest::SoundByte(k == 0 ? 0 : k - 1) * 256));
    }
    return left;
}

std::vector<int16_t> SoundContinued() {
    std::vector<int16_t> left(kSampleFrames, 0);
    for (size_t j = 0; j <= 118; ++j) left[j] = static_cast<int16_t>(fwtest::SoundByte(881 + j) * 256);
    return left;
}

const std::vector<int16_t> kSilence(kSampleFrames, 0);

std::vector<int16_t> LeftSide(const DecodedSound& sound) {
    std::vector<int16_t> left;
    for (size_t k = 0; k < kSampleFrames; ++k) left.push_back(sound.Left(k));
    return left;
}

// Frame 1 lasts 10 ticks (0 to 199 ms) and frames 2 and 3 6 ticks each
// (200 to 319, 320 to 439 ms). Frames 1 and 2 start the sound on channel 0;
// frame 3 starts none.
MovieWriter SoundMovie() {
    MovieWriter movie;
    movie.FrameCount(3).EmbeddedFiles().EmbeddedSound(fwtest::SoundFile(kSoundLength));
    movie.FrameSelect(1).Duration(10).SoundTrigger(0, 64, 161, 0x1);
    movie.FrameSelect(2).Duration(6).SoundTrigger(0, 64, 161, 0x1);
    movie.FrameSelect(3).Duration(6);
    movie.End();
    return movie;
}

TEST_F(PlaybackEndToEndTest, SoundRepeatsWhileItsFrameLastsAndRestartsOnAFrameChange) {
    MovieWriter writer = SoundMovie();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(stream_.sampleRate, 22050u);
    EXPECT_EQ(stream_.audioChannels, 2u);
    const Playback playback = Play();
    // Audio packets at 0, 40, 80, 120, 160 | 200, 240, 280 | 320, 360, 399,
    // 439 ms.
    ASSERT_EQ(playback.sounds.size(), 12u);
    ExpectPairsFrom(playback, 0.0, kBlankWidth);

    const std::vector<int16_t> start = SoundFromStart();
    const std::vector<int16_t> rest = SoundContinued();
    // In frame 1 the sound ends in every second call and starts again at the
    // next; at 200 ms frame 2 cuts it off in its middle and starts it again;
    // frame 3 lets the sound of frame 2 play to its end, then is silent.
    const std::vector<int16_t>* expected[] = {&start, &rest, &start, &rest,     &start,    &start,
                                              &rest,  &start, &rest, &kSilence, &kSilence, &kSilence};
    for (size_t i = 0; i < playback.sounds.size(); ++i) {
        EXPECT_EQ(LeftSide(playback.sounds[i]), *expected[i]) << "audio packet " << i;
    }
}

TEST_F(PlaybackEndToEndTest, SoundAfterASeekStartsAfreshOrFallsSilent) {
    MovieWriter writer = SoundMovie();
    ASSERT_NE(Open(writer), nullptr);
    const std::vector<int16_t> start = SoundFromStart();
    ASSERT_EQ(LeftSide(Play(2).sounds.at(0)), start);

    // Into frame 1 while its sound plays: the sound starts again from its
    // first byte instead of going on.
    ASSERT_EQ(SeekVideo(movie_, 100), 0);
    Playback afterSeek = Play(2);
    ASSERT_EQ(afterSeek.sounds.size(), 1u);
    EXPECT_EQ(LeftSide(afterSeek.sounds[0]), start);
    EXPECT_TRUE(afterSeek.sounds[0].BothSidesEqual());

    // Into frame 3, which starts no sound: the one that was playing is gone.
    ASSERT_EQ(SeekVideo(movie_, 330), 0);
    afterSeek = Play(4);
    ASSERT_EQ(afterSeek.sounds.size(), 2u);
    EXPECT_EQ(afterSeek.packets[0].time, 0.33);
    EXPECT_EQ(LeftSide(afterSeek.sounds[0]), kSilence);
    EXPECT_EQ(LeftSide(afterSeek.sounds[1]), kSilence);
}

}  // namespace

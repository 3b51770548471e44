// The pieces of export that decide sizes, names, colours and which packets
// go out, each against hand-worked cases.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/indexed_picture.h"
#include "player/picture_scaling.h"
#include "player/playback_loop.h"
#include "player/png_sink.h"
#include "player/time_window.h"

namespace {

namespace player = flickwright::player;

// A ratio has to satisfy two separate limits. Each part lies in 1 to 255, so 256:255 fails
// although it is nearly square, and the quotient lies between 1:4 and 4:1 inclusive, so 5:1 fails
// although both parts are small. Matching is exact: the word must be lower case and nothing may
// follow the second number.
TEST(PixelAspect, ParsesSquareAndBoundedRatios) {
    struct Case {
        const char* text;
        // Empty when the text has to be refused.
        std::optional<std::pair<uint32_t, uint32_t>> aspect;
    };
    const Case cases[] = {
        {"square", {{1, 1}}}, {"6:7", {{6, 7}}},   {"26:25", {{26, 25}}}, {"4:1", {{4, 1}}}, {"1:4", {{1, 4}}},
        {"255:255", {{255, 255}}}, {"5:1", {}},   {"1:5", {}},           {"0:1", {}},       {"256:255", {}},
        {"6:", {}},           {":7", {}},         {"6:7:8", {}},         {"a:b", {}},       {"", {}},
        {"-6:7", {}},         {"Square", {}},
    };
    for (const Case& c : cases) {
        const auto aspect = player::ParsePixelAspect(c.text);
        // Stops the test on a mismatch, so that the expected value read below is known to exist
        // whenever a result does.
        ASSERT_EQ(aspect.has_value(), c.aspect.has_value()) << c.text;
        if (aspect) {
            EXPECT_EQ(aspect->width, c.aspect->first) << c.text;
            EXPECT_EQ(aspect->height, c.aspect->second) << c.text;
        }
    }
}

// Neither side ever shrinks: a pixel wider than high widens the picture by width/height, a pixel
// higher than wide heightens it by height/width. A result side of 16384 is still accepted, while
// 4097 × 4 = 16388 and 2048 × 16 = 32768 give no size.
TEST(PictureSize, ScalesThenStretchesTheLongerSideRoundingHalvesUp) {
    struct Case {
        player::PictureSize canvas;
        uint32_t scale;
        player::PixelAspect aspect;
        std::optional<std::pair<uint32_t, uint32_t>> size;
    };
    const Case cases[] = {
        {{352, 240}, 1, {1, 1}, {{352, 240}}},
        {{352, 240}, 2, {1, 1}, {{704, 480}}},
        {{320, 200}, 1, {6, 7}, {{320, 233}}},     // 200 × 7/6 = 233.3
        {{352, 240}, 1, {26, 25}, {{366, 240}}},   // 352 × 26/25 = 366.08
        {{9, 5}, 3, {6, 7}, {{27, 18}}},           // 15 × 7/6 = 17.5 rounds up
        {{9, 5}, 1, {3, 2}, {{14, 5}}},            // 13.5 rounds up
        {{2048, 2048}, 8, {1, 1}, {{16384, 16384}}},
        {{2048, 2048}, 16, {1, 1}, {}},
        {{4096, 10}, 1, {4, 1}, {{16384, 10}}},
        {{4097, 10}, 1, {4, 1}, {}},
    };
    for (const Case& c : cases) {
        const auto size = player::ScalePictureSize(c.canvas, c.scale, c.aspect);
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.canvas.width << "x" << c.canvas.height;
        if (size) {
            EXPECT_EQ(size->width, c.size->first) << c.canvas.width << "x" << c.canvas.height;
            EXPECT_EQ(size->height, c.size->second) << c.canvas.width << "x" << c.canvas.height;
        }
    }
}

TEST(PictureScaler, TakesTheSourcePixelAtTheFloorOfTheScaledPosition) {
    // 3 × 2 words 0xYX, rows 16 bytes apart (pitch wider than the row).
    std::vector<uint32_t> source = {0x00, 0x01, 0x02, 0xEE, 0x10, 0x11, 0x12, 0xEE};
    // The pitch counts bytes: 16 is four words, three pixels and one word of padding. The padding
    // holds 0xEE, so stepping through the rows by width instead of pitch would bring that value
    // into the output.
    const player::Picture picture{.bytes = {reinterpret_cast<const uint8_t*>(source.data()), source.size() * 4},
                                  .width = 3,
                                  .height = 2,
                                  .pitch = 16};
    const player::PictureScaler scaler({3, 2}, {7, 3});
    // Rows of 8 words for 7 pixels. The fill value must survive in the last column, which shows
    // that the scaler writes nothing beyond the output width.
    std::vector<uint32_t> output(8 * 3, 0xFFFFFFFF);
    // Unlike the source pitch, the last argument counts pixels, not bytes.
    scaler.Scale(picture, output.data(), 8);
    // Columns floor(x × 3 / 7): 0 0 0 1 1 2 2; rows floor(y × 2 / 3): 0 0 1.
    const std::vector<uint32_t> expected = {
        0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0xFFFFFFFF,
        0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0xFFFFFFFF,
        0x10, 0x10, 0x10, 0x11, 0x11, 0x12, 0x12, 0xFFFFFFFF,
    };
    EXPECT_EQ(output, expected);
}

// The fourth pixel, 0x7F123456, differs from the first only in its top byte and therefore gets
// index 0 again instead of a new entry.
TEST(IndexedPicture, NumbersColorsInOrderOfFirstAppearanceIgnoringTheTopByte) {
    player::IndexedPicture picture;
    ASSERT_TRUE(player::IndexPicture(std::vector<uint32_t>{0x123456, 0xFF0000, 0x123456, 0x7F123456, 0}, picture));
    EXPECT_EQ(picture.colorCount, 3u);
    EXPECT_EQ(picture.indices, (std::vector<uint8_t>{0, 1, 0, 0, 2}));
    EXPECT_EQ(picture.colors[0], 0x123456u);
    EXPECT_EQ(picture.colors[1], 0xFF0000u);
    EXPECT_EQ(picture.colors[2], 0u);

    // The same result object is used again, so a call has to start from an empty table: with the
    // three earlier colours kept, these greys would not end at exactly 256 entries with index 255
    // last.
    std::vector<uint32_t> many(256);
    for (uint32_t i = 0; i < many.size(); ++i) many[i] = i * 0x010101u;
    ASSERT_TRUE(player::IndexPicture(many, picture));
    EXPECT_EQ(picture.colorCount, 256u);
    EXPECT_EQ(picture.indices[255], 255);
    // A 257th colour has no index left in a byte, so the picture is refused.
    many.push_back(0xABCDEF);
    EXPECT_FALSE(player::IndexPicture(many, picture));
}

// Parsing has three outcomes: a pattern, no pattern with an empty error (a plain file name), and
// no pattern with a reason. A caller must look at the error to tell the last two apart.
TEST(FramePattern, TakesOneDecimalConversion) {
    struct Case {
        const char* text;
        bool conversion;
        bool error;
        std::string seventh;  // the name of picture 7
    };
    const Case cases[] = {
        {"f%05d.png", true, false, "f00007.png"},
        {"frames/%d.png", true, false, "frames/7.png"},
        {"%3d.png", true, false, "  7.png"},
        {"100%%-%d%%.png", true, false, "100%-7%.png"},
        {"still.png", false, false, ""},
        {"50%%.png", false, false, ""},
        {"%x.png", false, true, ""},
        {"%d-%d.png", false, true, ""},
        {"%0d.png", false, true, ""},
        {"%10d.png", false, true, ""},
        {"%s.png", false, true, ""},
        {"end%", false, true, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the cases without an error pass only if the parser clears the
        // string itself.
        std::string error = "unset";
        const auto pattern = player::ParseFramePattern(c.text, error);
        EXPECT_EQ(pattern.has_value(), c.conversion) << c.text;
        EXPECT_EQ(!error.empty(), c.error) << c.text << ": " << error;
        if (pattern) {
            EXPECT_EQ(player::NameFrame(*pattern, 7), c.seventh) << c.text;
        }
    }
    // A slash is added only when the directory lacks one. Six digits are a minimum width: 1234567
    // keeps all seven.
    EXPECT_EQ(player::NameFrame(player::DirectoryFramePattern("out"), 12), "out/000012.png");
    EXPECT_EQ(player::NameFrame(player::DirectoryFramePattern("out/"), 1234567), "out/1234567.png");
}

TEST(TimeWindow, CountsThePacketsOfThePart) {
    // A 400 ms movie gives 11 pairs (the last at 399 ms), 440 ms gives 12.
    EXPECT_EQ(player::CountWindowPackets(400, {}), 11u);
    EXPECT_EQ(player::CountWindowPackets(440, {}), 12u);
    // The start is inclusive and the end exclusive. Of the steps of 40 ms, those near 200, 240 and
    // 280 ms fall inside; 160 lies before and 320 after.
    EXPECT_EQ(player::CountWindowPackets(440, {.startMs = 190, .endMs = 300}), 3u);
    // Ten steps of 0.04 s give 0.39999999999999997, 399 ms: only the pair at
    // 439 ms lies from 400 ms on.
    EXPECT_EQ(player::CountWindowPackets(440, {.startMs = 400, .endMs = 100000}), 1u);
    // Counts the pairs at 399 and 439 ms, as a packet exactly at the start belongs to the part.
    EXPECT_EQ(player::CountWindowPackets(440, {.startMs = 399}), 2u);
    EXPECT_EQ(player::CountWindowPackets(440, {.startMs = 440}), 0u);
    EXPECT_EQ(player::CountWindowPackets(1000, {.endMs = 1}), 1u);
}

// Keeps what a sink inside the window is told.
class RecordingSink final : public player::Sink {
public:
    bool Open(const player::StreamDescription& stream) override {
        opened = stream;
        return true;
    }
    player::SinkStatus TakePicture(const player::Picture& picture) override {
        pictures.push_back(picture);
        // Never ends the stream by itself, so a kDone seen by a test comes from the window around
        // this sink.
        return player::SinkStatus::kContinue;
    }
    player::SinkStatus TakeSound(const player::SoundBuffer& sound) override {
        sounds.push_back(sound);
        return player::SinkStatus::kContinue;
    }
    bool Commit() override { return true; }
    void Abandon() override {}

    player::StreamDescription opened;
    std::vector<player::Picture> pictures;
    std::vector<player::SoundBuffer> sounds;
};

TEST(TimeWindow, PassesThePacketsInsideWithTimesAndNumbersFromZero) {
    auto recording = std::make_unique<RecordingSink>();
    // Taken before the pointer is moved away. The window then owns the sink, and the reference
    // stays good because only the pointer moves, not the object.
    RecordingSink& seen = *recording;
    player::TimeWindowSink window(std::move(recording), {.startMs = 190, .endMs = 300});
    ASSERT_TRUE(window.Open({.width = 1, .height = 1, .pitch = 4, .lengthMs = 440, .videoPackets = 12}));
    EXPECT_EQ(seen.opened.videoPackets, 3u);
    // The inner sink is told the length of the part, 300 - 190 = 110 ms, not that of the movie.
    EXPECT_EQ(seen.opened.lengthMs, 110u);
    EXPECT_EQ(seen.opened.width, 1u);

    // Packet times as the plugin makes them: a running sum of 0.04 s.
    double time = 0.0;
    player::SinkStatus status = player::SinkStatus::kContinue;
    uint64_t packet = 0;
    // Packets 0 to 4 lie before the window and must still be answered with kContinue, or the loop
    // would end early. Packet 8 gets kDone, and the increment runs once more before the condition
    // is tested, which leaves the counter at 9.
    for (; status == player::SinkStatus::kContinue; ++packet, time += 0.04) {
        status = window.TakePicture({.time = time, .timeMs = player::PacketMs(time), .index = packet});
        if (status == player::SinkStatus::kContinue) {
            status = window.TakeSound({.time = time, .timeMs = player::PacketMs(time), .index = packet});
        }
    }
    EXPECT_EQ(status, player::SinkStatus::kDone);
    EXPECT_EQ(packet, 9u) << "done at the first packet from 300 ms on (320 ms)";
    // Both sizes are asserted because the loop below indexes three elements of each list.
    ASSERT_EQ(seen.pictures.size(), 3u);
    ASSERT_EQ(seen.sounds.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Packets 5, 6 and 7 arrive renumbered as 0, 1 and 2.
        EXPECT_EQ(seen.pictures[i].index, i);
        EXPECT_EQ(seen.sounds[i].index, i);
        // The times are differences of running sums, so they may miss the exact multiple of 0.04
        // by a rounding error.
        EXPECT_NEAR(seen.pictures[i].time, 0.04 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR(seen.sounds[i].time, 0.04 * static_cast<double>(i), 1e-9);
    }
    // Exact on purpose: the first packet inside becomes the origin, and its time minus itself
    // leaves no rounding error.
    EXPECT_EQ(seen.pictures[0].time, 0.0);
    EXPECT_EQ(seen.pictures[0].timeMs, 0u);
}

TEST(TimeWindow, RefusesAPartWithoutPackets) {
    // The last pair of a 440 ms movie is at 439 ms, so a start at 440 leaves nothing to pass on.
    // Open reports this before any packet is sent.
    player::TimeWindowSink window(std::make_unique<RecordingSink>(), {.startMs = 440});
    EXPECT_FALSE(window.Open({.width = 1, .height = 1, .pitch = 4, .lengthMs = 440, .videoPackets = 12}));
    EXPECT_EQ(window.Error(), "the movie has no picture from 440 ms on (it lasts 440 ms)");
}

}  // namespace

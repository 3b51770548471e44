// Frame composition: backdrop with scrolling, cels by layer with clipping and
// transparency, frame palettes, colour cycling and the RGB output.
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <cstring>
#include <vector>

#include "playback/compositor.h"
#include "support/cpu_features.h"
#include "playback_movie_helpers.h"

namespace {

using flickwright::Backdrop;
using flickwright::CycleRange;
using flickwright::Movie;
using flickwright::MovieFrame;
using flickwright::MovieGuard;
using fwtest::AddBackdrop;
using fwtest::AddCelPixels;
using fwtest::MakeMovie;
using fwtest::PlaceCel;
using fwtest::SetDurations;

using Rows = std::vector<std::vector<uint32_t>>;

constexpr uint32_t kSentinel = 0xDEADBEEF;

// Renders the frame current at `time` and returns the picture as rows, with
// the buffer one word larger than the picture to catch writes past it.
Rows Render(Movie& movie, double time = 0.0) {
    std::vector<uint32_t> buffer(size_t{movie.width} * movie.height + 1, kSentinel);
    void* planes[2] = {buffer.data(), nullptr};
    int32_t pitches[2] = {0, 77};
    VideoFrameInfo info{planes, pitches, 0, 0, 0.0, 0.0};
    EXPECT_EQ(flickwright::DecodeVideoFrame(movie, &time, info), 0);
    EXPECT_EQ(buffer.back(), kSentinel);
    Rows rows(movie.height);
    for (uint32_t r = 0; r < movie.height; ++r) {
        rows[r].assign(buffer.begin() + r * movie.width, buffer.begin() + (r + 1) * movie.width);
    }
    return rows;
}

// Palette entry i shows as 0xAB0000 + i, so the output reads as indices.
void IndexPalette(Movie& movie) {
    for (uint32_t i = 0; i < 256; ++i) movie.palette[i] = 0xAB0000 + i;
}

Rows AsIndices(const Rows& picture) {
    Rows indices = picture;
    for (auto& row : indices) {
        for (uint32_t& word : row) word -= 0xAB0000;
    }
    return indices;
}

TEST(CompositorTest, FillsTheOutputFieldsAndEveryPicturePixel) {
    MovieGuard movie = MakeMovie(1, 352, 240);
    std::vector<uint32_t> buffer(352 * 240 + 16, kSentinel);
    void* planes[2] = {buffer.data(), reinterpret_cast<void*>(1)};
    int32_t pitches[2] = {0, 77};
    VideoFrameInfo info{planes, pitches, 55, 66, 9.0, 9.0};
    movie->palette[0] = 0x00123456;
    const double time = 0.12;
    EXPECT_EQ(flickwright::DecodeVideoFrame(*movie, &time, info), 0);
    EXPECT_EQ(pitches[0], 1408);
    EXPECT_EQ(pitches[1], 77);
    EXPECT_EQ(info.field3, 0);
    EXPECT_EQ(info.field4, 0);
    EXPECT_EQ(info.time, 0.12);
    EXPECT_EQ(info.field6, -1.0);
    for (size_t k = 0; k < 352 * 240; ++k) ASSERT_EQ(buffer[k], 0x00123456u) << k;
    for (size_t k = 352 * 240; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], kSentinel) << k;

    // Without a picture buffer the fields are still reported.
    planes[0] = nullptr;
    info = {planes, pitches, 55, 66, 9.0, 9.0};
    pitches[0] = 0;
    EXPECT_EQ(flickwright::DecodeVideoFrame(*movie, &time, info), 0);
    EXPECT_EQ(pitches[0], 1408);
    EXPECT_EQ(info.field6, -1.0);
}

TEST(CompositorTest, AFrameWithoutAPictureStartsFromIndexZero) {
    MovieGuard movie = MakeMovie(2, 3, 2);
    SetDurations(*movie, {2, 2});
    movie->frames[2].backdrop = movie->blankBackdrop;
    IndexPalette(*movie);
    for (double time : {0.0, 0.04}) {  // a null backdrop, then the blank one
        std::memset(movie->canvas, 9, 6);
        EXPECT_EQ(AsIndices(Render(*movie, time)), (Rows{{0, 0, 0}, {0, 0, 0}})) << time;
    }
}

// A picture whose pixels count up from 1, row by row.
std::vector<uint8_t> CountingPixels(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t{width} * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    return pixels;
}

TEST(CompositorTest, BackdropScrollsWithWrapAround) {
    struct Case {
        int32_t scrollX;
        int32_t scrollY;
        Rows expected;
    };
    const Rows unshifted = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const Case cases[] = {
        {0, 0, unshifted},
        {1, 0, {{4, 1, 2, 3}, {8, 5, 6, 7}, {12, 9, 10, 11}}},
        {3, 0, {{2, 3, 4, 1}, {6, 7, 8, 5}, {10, 11, 12, 9}}},
        {4, 0, unshifted},  // a whole width
        {1, 2, {{4, 1, 2, 3}, {8, 5, 6, 7}, {12, 9, 10, 11}}},  // horizontal wins
        {0, 1, {{9, 10, 11, 12}, {1, 2, 3, 4}, {5, 6, 7, 8}}},
        {0, 2, {{5, 6, 7, 8}, {9, 10, 11, 12}, {1, 2, 3, 4}}},
        {0, 3, unshifted},  // a whole height
        // Offsets outside the picture are taken modulo its size.
        {5, 0, {{4, 1, 2, 3}, {8, 5, 6, 7}, {12, 9, 10, 11}}},
        {-1, 0, {{2, 3, 4, 1}, {6, 7, 8, 5}, {10, 11, 12, 9}}},
        {0, -2, {{9, 10, 11, 12}, {1, 2, 3, 4}, {5, 6, 7, 8}}},
        {0, 7, {{9, 10, 11, 12}, {1, 2, 3, 4}, {5, 6, 7, 8}}},
        {INT32_MIN, 1, unshifted},  // a multiple of 4, and the vertical offset is ignored
        {INT32_MAX, 0, {{2, 3, 4, 1}, {6, 7, 8, 5}, {10, 11, 12, 9}}},
        {0, INT32_MIN, {{9, 10, 11, 12}, {1, 2, 3, 4}, {5, 6, 7, 8}}},  // -2^31 mod 3 is 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scrollX << ", " << c.scrollY);
        MovieGuard movie = MakeMovie(1, 4, 3);
        IndexPalette(*movie);
        MovieFrame& frame = movie->frames[1];
        frame.backdrop = AddBackdrop(*movie, 4, 3, CountingPixels(4, 3));
        frame.scrollX = c.scrollX;
        frame.scrollY = c.scrollY;
        EXPECT_EQ(AsIndices(Render(*movie)), c.expected);
    }
}

TEST(CompositorTest, EveryPaletteEntryReachesTheOutput) {
    // The colour lookup takes blocks of 8 and 16 pixels, with a shortcut for
    // blocks whose indices all lie below 32: pictures of 21 × 7 and 16 × 2
    // pixels (whole blocks and a rest), with rows below 32 only, rows of all
    // 256 indices and mixed rows, in the processor-specific and the portable
    // form.
    for (bool processorSpecific : {true, false}) {
        flickwright::AllowProcessorSpecificCode(processorSpecific);
        for (const auto& [width, height] : {std::pair{21u, 7u}, std::pair{16u, 2u}}) {
            MovieGuard movie = MakeMovie(1, width, height);
            IndexPalette(*movie);
            std::vector<uint8_t> pixels(size_t{width} * height);
            for (size_t i = 0; i < pixels.size(); ++i) {
                const size_t row = i / width;
                pixels[i] = static_cast<uint8_t>(row % 3 == 0 ? i % 32 : i * 37 % 256);
            }
            movie->frames[1].backdrop = AddBackdrop(*movie, static_cast<uint16_t>(width),
                                                    static_cast<uint16_t>(height), pixels);
            Rows expected(height);
            for (uint32_t r = 0; r < height; ++r) {
                expected[r].assign(pixels.begin() + r * width, pixels.begin() + (r + 1) * width);
            }
            EXPECT_EQ(AsIndices(Render(*movie)), expected) << processorSpecific << " " << width;
        }
    }
    flickwright::AllowProcessorSpecificCode(true);
}

TEST(CompositorTest, BackdropOfAnotherSizeFillsTheSharedCornerOnly) {
    struct Case {
        uint16_t width;
        uint16_t height;
        int32_t scrollX;
        int32_t scrollY;
        Rows expected;
    };
    const Case cases[] = {
        // Smaller: its own rows and columns, index 0 around them.
        {2, 2, 0, 0, {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}}},
        {2, 2, 1, 0, {{2, 1, 0, 0}, {4, 3, 0, 0}, {0, 0, 0, 0}}},
        {2, 2, 0, 1, {{3, 4, 0, 0}, {1, 2, 0, 0}, {0, 0, 0, 0}}},
        // Larger (6 × 4): the top left 4 × 3 of the shifted picture.
        {6, 4, 0, 0, {{1, 2, 3, 4}, {7, 8, 9, 10}, {13, 14, 15, 16}}},
        {6, 4, 2, 0, {{5, 6, 1, 2}, {11, 12, 7, 8}, {17, 18, 13, 14}}},
        {6, 4, 0, 1, {{19, 20, 21, 22}, {1, 2, 3, 4}, {7, 8, 9, 10}}},
        // Wider but shorter (5 × 1).
        {5, 1, 1, 0, {{5, 1, 2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // As wide, taller (4 × 5) or shorter (4 × 2), shifted along y.
        {4, 5, 0, 2, {{13, 14, 15, 16}, {17, 18, 19, 20}, {1, 2, 3, 4}}},
        {4, 2, 0, 1, {{5, 6, 7, 8}, {1, 2, 3, 4}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " scroll " << c.scrollX << ", " << c.scrollY);
        MovieGuard movie = MakeMovie(1, 4, 3);
        IndexPalette(*movie);
        std::memset(movie->canvas, 99, 12);  // left from an earlier frame
        MovieFrame& frame = movie->frames[1];
        frame.backdrop = AddBackdrop(*movie, c.width, c.height, CountingPixels(c.width, c.height));
        frame.scrollX = c.scrollX;
        frame.scrollY = c.scrollY;
        EXPECT_EQ(AsIndices(Render(*movie)), c.expected);
    }
}

TEST(CompositorTest, BackdropWithASizeButNoPixelsDrawsIndexZero) {
    MovieGuard movie = MakeMovie(1, 4, 3);
    IndexPalette(*movie);
    std::memset(movie->canvas, 99, 12);
    movie->frames[1].backdrop = AddBackdrop(*movie, 4, 3, {});
    movie->frames[1].scrollX = 2;
    EXPECT_EQ(AsIndices(Render(*movie)), (Rows{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST(CompositorTest, CelsAreClippedAtEveryEdge) {
    struct Case {
        int32_t x;
        int32_t y;
        Rows expected;
    };
    const Rows nothing = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    // The cel is 3 × 2: 1 2 3 / 4 5 6.
    const Case cases[] = {
        {1, 1, {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 0}, {0, 4, 5, 6, 0}}},
        {-1, 0, {{2, 3, 0, 0, 0}, {5, 6, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {0, -1, {{4, 5, 6, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {-2, -1, {{6, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {3, 2, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 2}}},
        {4, 0, {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 0}}},
        {-3, 0, nothing},
        {5, 0, nothing},
        {0, -2, nothing},
        {0, 3, nothing},
        {INT32_MAX, INT32_MAX, nothing},
        {INT32_MIN, INT32_MIN, nothing},
        {INT32_MIN, 0, nothing},
        {0, INT32_MAX, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        MovieGuard movie = MakeMovie(1, 5, 3);
        IndexPalette(*movie);
        const uint8_t* cel = AddCelPixels(*movie, {1, 2, 3, 4, 5, 6});
        PlaceCel(movie->frames[1], 0, c.x, c.y, 3, 2, cel);
        EXPECT_EQ(AsIndices(Render(*movie)), c.expected);
    }
}

// Cels of many widths over a picture, in the processor-specific form (64
// pixels per step, the last step of each row only as wide as the row) and
// the portable one. The expected picture follows from the rule: a cel pixel
// that is not 0 and lies on the canvas replaces the picture's pixel.
TEST(CompositorTest, CelsOfEveryWidthDrawAlikeInEachForm) {
    constexpr uint32_t kCanvasWidth = 200;
    constexpr uint32_t kCanvasHeight = 5;
    struct Case {
        int32_t width;
        int32_t x;
        int32_t y;
    };
    const Case cases[] = {
        {1, 7, 0},    {15, 0, 1},    {63, 100, 0},  {64, 3, 0},    {65, -1, 2},   {127, 70, -1},
        {128, 72, 3}, {130, 190, 0}, {129, -60, 1}, {200, 0, 0},   {201, -1, 0},  {64, 136, 0},
    };
    const std::vector<uint8_t> picture = CountingPixels(kCanvasWidth, kCanvasHeight);
    for (bool processorSpecific : {true, false}) {
        flickwright::AllowProcessorSpecificCode(processorSpecific);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (processorSpecific ? "specific" : "portable") << " width " << c.width
                                            << " at " << c.x << ", " << c.y);
            constexpr int32_t kCelHeight = 3;
            std::vector<uint8_t> cel(static_cast<size_t>(c.width * kCelHeight));
            for (size_t i = 0; i < cel.size(); ++i) cel[i] = i % 5 == 2 ? 0 : static_cast<uint8_t>(200 + i % 50);
            MovieGuard movie = MakeMovie(1, kCanvasWidth, kCanvasHeight);
            IndexPalette(*movie);
            MovieFrame& frame = movie->frames[1];
            frame.backdrop = AddBackdrop(*movie, kCanvasWidth, kCanvasHeight, picture);
            PlaceCel(frame, 0, c.x, c.y, c.width, kCelHeight, AddCelPixels(*movie, cel));

            Rows expected(kCanvasHeight, std::vector<uint32_t>(kCanvasWidth));
            for (uint32_t r = 0; r < kCanvasHeight; ++r) {
                for (uint32_t column = 0; column < kCanvasWidth; ++column) {
                    const int64_t celX = int64_t{column} - c.x;
                    const int64_t celY = int64_t{r} - c.y;
                    uint8_t index = picture[r * kCanvasWidth + column];
                    if (celX >= 0 && celX < c.width && celY >= 0 && celY < kCelHeight) {
                        const uint8_t celPixel = cel[static_cast<size_t>(celY * c.width + celX)];
                        if (celPixel != 0) index = celPixel;
                    }
                    expected[r][column] = index;
                }
            }
            EXPECT_EQ(AsIndices(Render(*movie)), expected);
        }
    }
    flickwright::AllowProcessorSpecificCode(true);
}

// The host's picture buffer may start anywhere: on a cache line, a few
// words into one, or not even on a word. Every form writes exactly the
// picture's bytes, in the machine's order, and nothing around them.
TEST(CompositorTest, PicturesReachBuffersAtAnyAddress) {
    constexpr uint32_t kWidth = 37;
    constexpr uint32_t kHeight = 3;
    constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;
    constexpr uint8_t kOutside = 0xA5;
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 2 == 0 ? i % 32 : i * 37 % 256);
    for (bool processorSpecific : {true, false}) {
        flickwright::AllowProcessorSpecificCode(processorSpecific);
        for (size_t offset : {0, 1, 4, 8, 60, 63}) {
            SCOPED_TRACE(testing::Message() << (processorSpecific ? "specific" : "portable") << " at " << offset);
            MovieGuard movie = MakeMovie(1, kWidth, kHeight);
            IndexPalette(*movie);
            movie->frames[1].backdrop = AddBackdrop(*movie, kWidth, kHeight, pixels);
            struct alignas(64) Line {
                uint8_t bytes[64];
            };
            std::vector<Line> block((kBytes + 128) / 64 + 1);
            auto* bytes = reinterpret_cast<uint8_t*>(block.data());
            std::memset(bytes, kOutside, block.size() * 64);
            void* planes[1] = {bytes + offset};
            int32_t pitches[1] = {0};
            VideoFrameInfo info{planes, pitches, 0, 0, 0.0, 0.0};
            const double time = 0.0;
            EXPECT_EQ(flickwright::DecodeVideoFrame(*movie, &time, info), 0);
            for (size_t i = 0; i < pixels.size(); ++i) {
                uint32_t word;
                std::memcpy(&word, bytes + offset + 4 * i, sizeof word);
                ASSERT_EQ(word, 0xAB0000u + pixels[i]) << i;
            }
            for (size_t i = 0; i < offset; ++i) ASSERT_EQ(bytes[i], kOutside) << i;
            for (size_t i = offset + kBytes; i < block.size() * 64; ++i) ASSERT_EQ(bytes[i], kOutside) << i;
        }
    }
    flickwright::AllowProcessorSpecificCode(true);
}

TEST(CompositorTest, EmptyOrPixellessCelsDrawNothing) {
    MovieGuard movie = MakeMovie(1, 5, 3);
    IndexPalette(*movie);
    const uint8_t* cel = AddCelPixels(*movie, {1, 2, 3, 4, 5, 6});
    MovieFrame& frame = movie->frames[1];
    PlaceCel(frame, 0, 1, 1, 0, 2, cel);
    PlaceCel(frame, 1, 1, 1, 3, 0, cel);
    PlaceCel(frame, 2, 1, 1, -3, 2, cel);
    PlaceCel(frame, 3, 0, 0, 3, 2, nullptr);
    EXPECT_EQ(AsIndices(Render(*movie)), (Rows{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
}

TEST(CompositorTest, LowerLayersAndEarlierPlacementsLieOnTopWithZeroTransparent) {
    MovieGuard movie = MakeMovie(1, 4, 2);
    IndexPalette(*movie);
    MovieFrame& frame = movie->frames[1];
    frame.backdrop = AddBackdrop(*movie, 4, 2, {20, 21, 22, 23, 24, 25, 26, 27});
    const uint8_t* bottom = AddCelPixels(*movie, {7, 7, 7, 7, 7, 7});
    const uint8_t* top = AddCelPixels(*movie, {9, 0, 9, 0, 9, 0});
    PlaceCel(frame, 0, 1, 0, 3, 2, top);
    PlaceCel(frame, 15, 0, 0, 3, 2, bottom);
    EXPECT_EQ(AsIndices(Render(*movie)), (Rows{{7, 9, 7, 9}, {7, 7, 9, 27}}));

    // Within a layer the placement put in first (now at the end of the list) wins.
    MovieGuard same = MakeMovie(1, 2, 1);
    IndexPalette(*same);
    PlaceCel(same->frames[1], 4, 0, 0, 2, 1, AddCelPixels(*same, {1, 0}));
    PlaceCel(same->frames[1], 4, 0, 0, 2, 1, AddCelPixels(*same, {2, 2}));
    EXPECT_EQ(AsIndices(Render(*same)), (Rows{{1, 2}}));
}

std::vector<uint32_t> ThirtyTwoColors(uint32_t base) {
    std::vector<uint32_t> colors(32);
    for (uint32_t i = 0; i < 32; ++i) colors[i] = base + i;
    return colors;
}

TEST(CompositorTest, FramePaletteGivesTheColorsOnlyWhenItHas32) {
    MovieGuard movie = MakeMovie(2, 3, 1);
    SetDurations(*movie, {2, 2});
    std::vector<uint32_t> colors = ThirtyTwoColors(0x102030);
    colors[2] = 0xFFEEDD;
    fwtest::SetFramePalette(movie->frames[1], colors);
    fwtest::SetFramePalette(movie->frames[2], std::vector<uint32_t>(16, 0x777777));
    for (MovieFrame* frame : {&movie->frames[1], &movie->frames[2]}) {
        frame->backdrop = AddBackdrop(*movie, 3, 1, {0, 2, 31});
    }
    EXPECT_EQ(Render(*movie, 0.0), (Rows{{0x102030, 0xFFEEDD, 0x10204F}}));
    EXPECT_EQ(Render(*movie, 0.04), (Rows{{0x102030, 0xFFEEDD, 0x10204F}}));  // 16 colours change nothing
}

// A 4 × 1 movie whose canvas shows the palette entries `first` to first + 3.
MovieGuard PaletteStrip(uint8_t first, int32_t frameCount = 1) {
    MovieGuard movie = MakeMovie(frameCount, 4, 1);
    for (int32_t i = 1; i <= frameCount; ++i) {
        movie->frames[i].durationTicks = 2;
        movie->frames[i].backdrop = AddBackdrop(*movie, 4, 1,
                                                {first, uint8_t(first + 1), uint8_t(first + 2), uint8_t(first + 3)});
    }
    movie->totalMs = static_cast<uint32_t>(frameCount) * 40u;
    fwtest::IndexFrames(*movie);
    for (uint32_t i = 0; i < 4; ++i) movie->palette[first + i] = 0xA0 + i;  // A, B, C, D
    return movie;
}

constexpr uint32_t A = 0xA0, B = 0xA1, C = 0xA2, D = 0xA3;

TEST(CompositorTest, CyclingRotatesOneStepPerCallInEitherDirection) {
    struct Case {
        CycleRange range;
        std::vector<std::vector<uint32_t>> calls;  // the strip after each call
    };
    const Case cases[] = {
        {{4, 7, 0, 1}, {{D, A, B, C}, {C, D, A, B}, {B, C, D, A}, {A, B, C, D}}},
        {{4, 7, 1, 1}, {{B, C, D, A}, {C, D, A, B}}},
        {{4, 7, -5, 1}, {{B, C, D, A}}},
        {{5, 6, 0, 1}, {{A, C, B, D}, {A, B, C, D}}},
        {{6, 6, 0, 1}, {{A, B, C, D}}},  // not below high: no change
        {{7, 4, 0, 1}, {{A, B, C, D}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.low << ".." << c.range.high << " reverse " << c.range.reverse);
        MovieGuard movie = PaletteStrip(4);
        movie->frames[1].cycles[0] = c.range;
        for (const auto& expected : c.calls) EXPECT_EQ(Render(*movie), Rows{expected});
        EXPECT_EQ(movie->cycleRanges[0], &movie->frames[1].cycles[0]);
    }
}

TEST(CompositorTest, SlotsStartStopAndCarryOverBetweenFrames) {
    MovieGuard movie = PaletteStrip(4, 4);
    movie->frames[1].cycles[2] = {4, 7, 0, 1};  // starts
    movie->frames[2].cycles[2] = {0, 0, 0, 0};  // leaves the slot running
    movie->frames[3].cycles[2] = {4, 7, 0, 2};  // stops it, no step in this call
    movie->frames[4].cycles[2] = {4, 7, 0, 3};  // leaves it stopped
    EXPECT_EQ(Render(*movie, 0.0), (Rows{{D, A, B, C}}));
    EXPECT_EQ(Render(*movie, 0.04), (Rows{{C, D, A, B}}));
    EXPECT_EQ(movie->cycleRanges[2], &movie->frames[1].cycles[2]);
    EXPECT_EQ(Render(*movie, 0.08), (Rows{{C, D, A, B}}));
    EXPECT_EQ(movie->cycleRanges[2], nullptr);
    EXPECT_EQ(Render(*movie, 0.12), (Rows{{C, D, A, B}}));
}

TEST(CompositorTest, SlotsRotateInOrderAfterThePaletteLoads) {
    MovieGuard movie = PaletteStrip(4);
    MovieFrame& frame = movie->frames[1];
    frame.cycles[0] = {4, 7, 0, 1};
    frame.cycles[1] = {4, 5, 0, 1};
    EXPECT_EQ(Render(*movie), (Rows{{A, D, B, C}}));  // D A B C, then 4 and 5 swap

    // A frame with its own table reloads it before each rotation, so the
    // strip shows one step on every call.
    MovieGuard own = PaletteStrip(4);
    std::vector<uint32_t> colors = ThirtyTwoColors(0);
    for (uint32_t i = 0; i < 4; ++i) colors[4 + i] = 0xA0 + i;
    fwtest::SetFramePalette(own->frames[1], colors);
    own->frames[1].cycles[3] = {4, 7, 0, 1};
    for (int call = 0; call < 3; ++call) EXPECT_EQ(Render(*own), (Rows{{D, A, B, C}}));
}

TEST(CompositorTest, RangesPastTheLastPaletteEntryStopThere) {
    MovieGuard movie = PaletteStrip(252);
    movie->frames[1].cycles[0] = {253, 300, 0, 1};  // rotates 253 to 255
    movie->frames[1].cycles[1] = {300, 65535, 0, 1};
    movie->frames[1].cycles[2] = {255, 65535, 1, 1};
    EXPECT_EQ(Render(*movie), (Rows{{A, D, B, C}}));
    EXPECT_EQ(Render(*movie), (Rows{{A, C, D, B}}));
}

}  // namespace

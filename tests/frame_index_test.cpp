// The frame table's indexes: the frame shown at a time and the colour table
// a seek loads, each checked against the walk through the frame table that
// defines it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "movie/frame_index.h"
#include "playback_movie_helpers.h"
#include "support/allocation.h"

namespace {

using flickwright::LookupFrame;
using flickwright::Movie;
using flickwright::MovieGuard;
using flickwright::SeekPaletteFrame;
using fwtest::IndexFrames;
using fwtest::MakeMovie;
using fwtest::SetDurations;
namespace hook = flickwright::allocation_hook;

class FrameIndexTest : public ::testing::Test {
protected:
    void SetUp() override { hook::ResetAllocationHook(); }
    void TearDown() override { hook::ResetAllocationHook(); }
};

// The defining rule, one frame at a time with a wrapping 32-bit sum.
int32_t WalkedFrame(const Movie& movie, uint32_t ms) {
    if (movie.frameCount <= 0) return 0;
    uint32_t end = 0;
    for (int32_t i = 1; i < movie.frameCount; ++i) {
        end += static_cast<uint32_t>(movie.frames[i].durationTicks) * 20u;
        if (ms < end) return i;
    }
    return movie.frameCount;
}

// The defining rule of a seek's colour table: the walk back from the
// target, which passes entry 0 unless the target is entry 0.
int32_t WalkedPaletteFrame(const Movie& movie, int32_t target) {
    const int32_t last = target == 0 ? 0 : 1;
    for (int32_t i = target; i >= last; --i) {
        if (flickwright::CarriesFramePalette(movie.frames[i])) return i;
    }
    return -1;
}

TEST_F(FrameIndexTest, LookupFrameCoversHalfOpenIntervals) {
    MovieGuard movie = MakeMovie(3);
    SetDurations(*movie, {6, 10, 6});
    const struct {
        uint32_t ms;
        int32_t frame;
    } cases[] = {{0, 1}, {119, 1}, {120, 2}, {319, 2}, {320, 3}, {439, 3}, {440, 3}, {100000, 3}, {UINT32_MAX, 3}};
    for (const auto& c : cases) EXPECT_EQ(LookupFrame(*movie, c.ms), c.frame) << c.ms;
    MovieGuard empty = MakeMovie(0);
    EXPECT_EQ(LookupFrame(*empty, 0), 0);
    EXPECT_EQ(LookupFrame(*empty, 5000), 0);
    MovieGuard single = MakeMovie(1);
    EXPECT_EQ(single->frameEnds, nullptr);  // one frame needs no index
    EXPECT_EQ(LookupFrame(*single, 0), 1);
    EXPECT_EQ(LookupFrame(*single, UINT32_MAX), 1);
}

TEST_F(FrameIndexTest, LookupMatchesTheWalkEvenWhenSumsWrap) {
    const std::vector<std::vector<int32_t>> patterns = {
        {6, 10, 6},
        {0, 0, 0, 0},
        {0, 5, 0, 0, 7, 0},
        {214748364, 1, 5, 3},          // 4294967280 ms, then the sum wraps to 4
        {-1, 2, 3},                    // a negative duration wraps at once
        {3, -2, 4, 1},                 // the sum goes down without passing 0
        {2147483647, 2147483647, 9},   // products that wrap on their own
        {107374182, 107374182, 1, 2},  // 2147483640 twice, then past 2^32
        {1},
    };
    for (const std::vector<int32_t>& pattern : patterns) {
        MovieGuard movie = MakeMovie(static_cast<int32_t>(pattern.size()));
        for (size_t i = 0; i < pattern.size(); ++i) movie->frames[i + 1].durationTicks = pattern[i];
        IndexFrames(*movie);
        std::vector<uint32_t> times = {0, 1, 2, 3, 4, 5, 100, UINT32_MAX - 1, UINT32_MAX};
        uint32_t end = 0;
        for (int32_t duration : pattern) {
            end += static_cast<uint32_t>(duration) * 20u;
            times.insert(times.end(), {end - 1, end, end + 1});
        }
        for (uint32_t ms : times) {
            EXPECT_EQ(LookupFrame(*movie, ms), WalkedFrame(*movie, ms))
                << "pattern of " << pattern.size() << " at " << ms;
        }
    }
}

TEST_F(FrameIndexTest, LookupMatchesTheWalkOnALongMovie) {
    MovieGuard movie = MakeMovie(65535);
    for (int32_t i = 1; i <= 65535; ++i) movie->frames[i].durationTicks = (i * 7) % 5;  // zeros among them
    IndexFrames(*movie);
    for (uint32_t ms = 0; ms < 65535u * 20u * 3u; ms += 9973) {
        ASSERT_EQ(LookupFrame(*movie, ms), WalkedFrame(*movie, ms)) << ms;
    }
}

TEST_F(FrameIndexTest, LookupMatchesTheWalkAroundEveryBlockEdge) {
    // The index is searched in groups of 16 ends, with levels of groups
    // above: frame counts on both sides of one group, of two groups and of
    // a second and third level (16 × 16, 16 × 16 × 16 ends), with zero
    // durations among the others, and the times on and beside every end.
    for (int32_t frames : {2, 16, 17, 18, 33, 34, 256, 257, 258, 4096, 4097, 4098}) {
        MovieGuard movie = MakeMovie(frames);
        for (int32_t i = 1; i <= frames; ++i) movie->frames[i].durationTicks = i % 3;
        IndexFrames(*movie);
        uint32_t end = 0;
        for (int32_t i = 1; i <= frames; ++i) {
            end += static_cast<uint32_t>(i % 3) * 20u;
            for (uint32_t ms : {end - 1, end, end + 1}) {
                ASSERT_EQ(LookupFrame(*movie, ms), WalkedFrame(*movie, ms)) << frames << " frames at " << ms;
            }
        }
    }
}

// Colour tables borrowed by the frames of the palette tests; only their
// counts matter to a seek's choice.
uint8_t sharedColors[3 * 64];

// Gives frame `frame` a borrowed table of `count` colours, or none with a
// count of 32 when `withColors` is false. A borrowed table is not the
// frame's own, so the teardown leaves it.
void SetTable(Movie& movie, int32_t frame, int32_t count, bool withColors = true) {
    movie.frames[frame].paletteRgb = withColors ? sharedColors : nullptr;
    movie.frames[frame].paletteCount = count;
}

TEST_F(FrameIndexTest, PaletteIndexNamesTheTableASeekLoads) {
    // Entry 0 and frames 2 and 5 carry 32 colours; frame 3 has 16, frame 4
    // 64 and frame 6 a count of 32 without colours, none of which loads.
    MovieGuard movie = MakeMovie(6);
    SetTable(*movie, 0, 32);
    SetTable(*movie, 2, 32);
    SetTable(*movie, 3, 16);
    SetTable(*movie, 4, 64);
    SetTable(*movie, 5, 32);
    SetTable(*movie, 6, 32, false);
    IndexFrames(*movie);
    const int32_t expected[] = {0, -1, 2, 2, 2, 5, 5};
    for (int32_t target = 0; target <= 6; ++target) {
        EXPECT_EQ(SeekPaletteFrame(*movie, target), expected[target]) << target;
        EXPECT_EQ(WalkedPaletteFrame(*movie, target), expected[target]) << target;
    }
}

TEST_F(FrameIndexTest, PaletteIndexGivesTheWalksAnswerAtEveryFrame) {
    struct Case {
        const char* name;
        int32_t frames;
        int32_t every;  // frames i with i % every == 1 carry 32 colours; 0: none
        bool entryZero;
    };
    const Case cases[] = {
        {"no table", 5, 0, false},
        {"entry 0 only, never looked at from frame 1", 5, 0, true},
        {"a table on every frame", 7, 1, false},
        {"frame 1 only", 3000, 65536, false},
        {"sparse tables, 65535 frames", 65535, 997, true},
        {"a movie without frames and a table in entry 0", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieGuard movie = MakeMovie(c.frames);
        if (c.entryZero) SetTable(*movie, 0, 32);
        for (int32_t i = 1; i <= c.frames; ++i) {
            if (c.every != 0 && i % c.every == 1 % c.every) SetTable(*movie, i, 32);
        }
        IndexFrames(*movie);
        for (int32_t target = 0; target <= c.frames; ++target) {
            ASSERT_EQ(SeekPaletteFrame(*movie, target), WalkedPaletteFrame(*movie, target)) << target;
        }
        }
}

// The open fails when an index cannot be had (the allocation sweep shows
// it); a movie without an index for its frame count, which only a test can
// build, is read no further than its table: the last frame shows and no
// colour table loads.
TEST_F(FrameIndexTest, WithoutIndexesForTheFrameCountNothingIsRead) {
    MovieGuard movie = MakeMovie(3);
    SetDurations(*movie, {6, 10, 6});
    SetTable(*movie, 1, 32);
    for (size_t failing : {1, 2}) {
        SCOPED_TRACE(failing == 1 ? "lookup index" : "palette index");
        hook::FailAllocationNumber(failing);
        EXPECT_FALSE(flickwright::IndexFrameTable(*movie));
        hook::ResetAllocationHook();
        EXPECT_EQ(movie->paletteFrames, nullptr);
        EXPECT_EQ(LookupFrame(*movie, 0), failing == 1 ? 3 : 1);
        EXPECT_EQ(SeekPaletteFrame(*movie, 3), -1);
    }
    IndexFrames(*movie);
    EXPECT_EQ(LookupFrame(*movie, 0), 1);
    EXPECT_EQ(SeekPaletteFrame(*movie, 3), 1);
    movie->frameCount = 2;
    EXPECT_EQ(LookupFrame(*movie, 0), 2);
    EXPECT_EQ(SeekPaletteFrame(*movie, 2), -1);
    movie->frameCount = 3;
}

TEST_F(FrameIndexTest, IndexesAreReleasedWithTheMovie) {
    const size_t liveBefore = hook::GetAllocationStats().liveBlocks;
    {
        MovieGuard movie = MakeMovie(4);
        SetDurations(*movie, {1, 2, 3, 4});
        IndexFrames(*movie);  // a second pair replaces the first
        EXPECT_NE(movie->frameEnds, nullptr);
        EXPECT_NE(movie->paletteFrames, nullptr);
    }
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, liveBefore);
}

}  // namespace

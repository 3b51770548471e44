// Completing the frame table: carried backdrops and durations, scroll
// offsets and the movie's length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "movie/frame_completion.h"
#include "movie/teardown.h"
#include "support/allocation.h"

namespace {

using flickwright::Backdrop;
using flickwright::CompleteFrameTable;
using flickwright::Movie;
using flickwright::MovieFrame;
using flickwright::ScrollMotion;
namespace hook = flickwright::allocation_hook;

// Holds one hand-built movie at a time. MakeMovie overwrites the pointer without closing the
// previous movie, so a test that builds several calls TearDown after each one and finally sets
// movie_ to null; otherwise the framework's own TearDown would close the last movie a second time.
class FrameCompletionTest : public ::testing::Test {
protected:
    void SetUp() override { hook::ResetAllocationHook(); }

    void TearDown() override {
        flickwright::CloseVideo(movie_);
        // Everything a test allocates hangs on the movie (frames, backdrop, scroll records), so
        // closing it must bring the count of live blocks back to zero.
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
    }

    // A movie of `frames` frames with one backdrop of the given size.
    Movie& MakeMovie(int32_t frames, uint16_t width = 320, uint16_t height = 200) {
        movie_ = flickwright::AllocateMovie();
        movie_->frameCount = frames;
        // One entry more than there are frames: frames are numbered from 1 and entry 0 stays
        // outside the movie, so frames[frames] is the last valid element.
        movie_->frames = flickwright::AllocateArray<MovieFrame>(static_cast<uint64_t>(frames) + 1);
        backdrop_ = flickwright::AllocateRecord<Backdrop>();
        backdrop_->width = width;
        backdrop_->height = height;
        // The movie's list owns the backdrop from here on. backdrop_ and the frames' pointers only
        // refer to it and must not be used after the movie is closed.
        flickwright::AppendRecord(movie_->backdrops, backdrop_);
        movie_->backdropCount = 1;
        return *movie_;
    }

    // Needs a movie from MakeMovie and a frame without a scroll record, since the frame's pointer
    // is simply overwritten. The record is released with the movie.
    void StartScroll(int frame, int32_t speed, int32_t maxSpeed, int32_t acceleration, bool horizontal = true) {
        auto* scroll = flickwright::AllocateRecord<ScrollMotion>();
        scroll->horizontal = horizontal ? 1 : 0;
        scroll->speed = speed;
        scroll->maxSpeed = maxSpeed;
        scroll->acceleration = acceleration;
        movie_->frames[frame].scroll = scroll;
    }

    // Offsets of frames `first` to `last` along the scroll's axis.
    std::vector<int32_t> OffsetsOf(int first, int last, bool horizontal = true) const {
        std::vector<int32_t> offsets;
        for (int i = first; i <= last; ++i) {
            const MovieFrame& frame = movie_->frames[i];
            offsets.push_back(horizontal ? frame.scrollX : frame.scrollY);
        }
        return offsets;
    }

    Movie* movie_ = nullptr;
    Backdrop* backdrop_ = nullptr;
};

using Offsets = std::vector<int32_t>;

// Frame 2 has no duration of its own and takes over 10 ticks. At 20 ms a tick the length is (10 +
// 10 + 7) × 20 = 540 ms.
TEST_F(FrameCompletionTest, DurationsCarryForwardAndAddUpToTheLength) {
    Movie& movie = MakeMovie(3);
    movie.frames[1].durationTicks = 10;
    movie.frames[3].durationTicks = 7;
    CompleteFrameTable(movie);
    EXPECT_EQ(movie.frames[2].durationTicks, 10);
    EXPECT_EQ(movie.frames[3].durationTicks, 7);
    EXPECT_EQ(movie.totalMs, 540u);
}

// Entry 0 gets both a duration and a backdrop to show that neither is carried into frame 1. Only
// frames 3 to 6 last 8 ticks each, which makes 640 ms.
TEST_F(FrameCompletionTest, FramesBeforeTheFirstChoiceKeepNothing) {
    Movie& movie = MakeMovie(6);
    movie.frames[0].durationTicks = 50;  // entry 0 is not part of the movie
    movie.frames[0].backdrop = backdrop_;
    movie.frames[3].durationTicks = 8;
    movie.frames[4].backdrop = backdrop_;
    CompleteFrameTable(movie);
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(movie.frames[i].durationTicks, 0) << i;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(movie.frames[i].backdrop, nullptr) << i;
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(movie.frames[i].backdrop, backdrop_) << i;
    EXPECT_EQ(movie.totalMs, 4u * 8u * 20u);
}

TEST_F(FrameCompletionTest, LengthIsUnsigned32BitArithmetic) {
    Movie& movie = MakeMovie(2);
    // Multiplied by 20, this duration alone leaves the 32-bit range, so both the products and
    // their sum have to wrap as unsigned numbers.
    movie.frames[1].durationTicks = 0x7FFFFFFF;
    movie.frames[2].durationTicks = 0x7FFFFFFF;
    CompleteFrameTable(movie);
    // 20 × (2^32 - 2) modulo 2^32 = 2^32 - 40.
    EXPECT_EQ(movie.totalMs, 0xFFFFFFD8u);
}

TEST_F(FrameCompletionTest, NoFramesMeansNoLength) {
    Movie& movie = MakeMovie(0);
    movie.frames[0].durationTicks = 10;
    // A leftover value that completion has to overwrite even when there is no frame to add up.
    // Entry 0 exists here too, and its 10 ticks must not count.
    movie.totalMs = 99;
    CompleteFrameTable(movie);
    EXPECT_EQ(movie.totalMs, 0u);
}

struct ScrollCase {
    const char* name;
    int32_t speed;
    int32_t maxSpeed;
    int32_t acceleration;
    // The first value is always 0, as the frame that holds the record shows the start position and
    // the first step is seen one frame later.
    Offsets expected;  // frames 2 to 7; the scroll record is in frame 2
};

TEST_F(FrameCompletionTest, HorizontalScrollsOverA320WideBackdrop) {
    // In the first case the steps are 3, 4, 5, 5, 5: speed changes after a step, not before it. In
    // the second they are 10, 9, 9, 9, 9. A position wraps only when it is outside 0 to 320, both
    // ends included: 300 + 100 becomes 80 and 0 - 100 becomes 220, but 160 + 160 stays 320 and
    // wraps one step later, 480 to 160.
    const ScrollCase cases[] = {
        {"accelerates until the maximum speed", 3, 5, 1, {0, 3, 7, 12, 17, 22}},
        {"stops accelerating once past the maximum", 10, 2, -1, {0, 10, 19, 28, 37, 46}},
        {"wraps once above the width", 100, 0, 0, {0, 100, 200, 300, 80, 180}},
        {"wraps once below zero", -100, 0, 0, {0, 220, 120, 20, 240, 140}},
        {"lands exactly on the width", 160, 0, 0, {0, 160, 320, 160, 320, 160}},
        // Steps larger than the width: the running position leaves 0..320
        // and each frame stores its remainder. 700 -> 380 (60), 1080 -> 760 (120), ...
        {"steps beyond the width", 700, 0, 0, {0, 60, 120, 180, 240, 300}},
        // -700 -> -380 (260), -1080 -> -760 (200), -1460 -> -1140 (140), ...
        {"steps beyond the width backwards", -700, 0, 0, {0, 260, 200, 140, 80, 20}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        Movie& movie = MakeMovie(7);
        // Chosen once in frame 1 and carried to the later frames, which need its width for
        // wrapping.
        movie.frames[1].backdrop = backdrop_;
        StartScroll(2, c.speed, c.maxSpeed, c.acceleration);
        CompleteFrameTable(movie);
        EXPECT_EQ(OffsetsOf(2, 7), c.expected);
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(movie.frames[i].scrollY, 0) << i;
        // Closes this case's movie and checks it for leaks before the next one replaces the
        // pointer.
        TearDown();
    }
    // The last movie is already closed; null keeps the fixture from closing it again.
    movie_ = nullptr;
}

TEST_F(FrameCompletionTest, AccelerationAgainstTheLimitNeverStarts) {
    // Speed 2 above maximum 1 with acceleration 1, and speed -2 below -1
    // with acceleration -1: both keep their speed from the start.
    for (const int32_t sign : {1, -1}) {
        SCOPED_TRACE(sign);
        Movie& movie = MakeMovie(4);
        movie.frames[1].backdrop = backdrop_;
        // Had the acceleration taken effect, the second step would be 3 instead of 2 and frame 3
        // would show 5 instead of 4. In the negative case the first step, -2, wraps to 318.
        StartScroll(1, 2 * sign, sign, sign);
        CompleteFrameTable(movie);
        EXPECT_EQ(OffsetsOf(1, 4), sign > 0 ? (Offsets{0, 2, 4, 6}) : (Offsets{0, 318, 316, 314}));
        TearDown();
    }
    movie_ = nullptr;
}

// 180 + 90 = 270 exceeds the height and becomes 70. Wrapping by the width of 320 would have left
// 270, so the case tells the two sizes apart.
TEST_F(FrameCompletionTest, VerticalScrollWrapsByTheHeight) {
    Movie& movie = MakeMovie(5, 320, 200);
    movie.frames[1].backdrop = backdrop_;
    StartScroll(1, 90, 0, 0, false);
    CompleteFrameTable(movie);
    EXPECT_EQ(OffsetsOf(1, 5, false), (Offsets{0, 90, 180, 70, 160}));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(movie.frames[i].scrollX, 0) << i;
}

// Seven steps of 7 lead to 49 at frame 8. The record with speed 0 in frame 9 then replaces the
// running scroll, and the offset returns to 0 instead of staying at 49.
TEST_F(FrameCompletionTest, AStillScrollRecordStopsScrolling) {
    Movie& movie = MakeMovie(12);
    movie.frames[1].backdrop = backdrop_;
    StartScroll(1, 7, 0, 0);
    StartScroll(9, 0, 0, 0);
    CompleteFrameTable(movie);
    EXPECT_EQ(movie.frames[8].scrollX, 49);
    EXPECT_EQ(OffsetsOf(9, 12), (Offsets{0, 0, 0, 0}));
}

// The position 10 reached at frame 3 is dropped, not continued: frame 4 shows 0, and the new speed
// of -1 leads to 319 by wrapping below zero.
TEST_F(FrameCompletionTest, ANewScrollRestartsFromOffsetZero) {
    Movie& movie = MakeMovie(6);
    movie.frames[1].backdrop = backdrop_;
    StartScroll(1, 5, 0, 0);
    StartScroll(4, -1, 0, 0);
    CompleteFrameTable(movie);
    EXPECT_EQ(OffsetsOf(1, 6), (Offsets{0, 5, 10, 0, 319, 318}));
}

TEST_F(FrameCompletionTest, WithoutABackdropTheOffsetStaysZero) {
    Movie& movie = MakeMovie(6);
    StartScroll(1, 3, 0, 0);
    // Frames 5 and 6 inherit this backdrop, so their offsets are stored as well.
    movie.frames[4].backdrop = backdrop_;
    CompleteFrameTable(movie);
    // The position runs on without a picture: 3, 6, 9 at frames 2 to 4.
    EXPECT_EQ(OffsetsOf(1, 6), (Offsets{0, 0, 0, 9, 12, 15}));
}

// A width of 0 allows no remainder, as an integer division by zero is undefined, so such a
// backdrop has to be handled apart from the usual wrapping.
TEST_F(FrameCompletionTest, ABackdropOfZeroWidthStoresZero) {
    Movie& movie = MakeMovie(3, 0, 10);
    movie.frames[1].backdrop = backdrop_;
    StartScroll(1, 4, 0, 0);
    CompleteFrameTable(movie);
    EXPECT_EQ(OffsetsOf(1, 3), (Offsets{0, 0, 0}));
}

TEST_F(FrameCompletionTest, RunningPositionWrapsAroundInsteadOfOverflowing) {
    Movie& movie = MakeMovie(4);
    StartScroll(1, INT32_MAX, 0, 0);
    // Set only here, so that frame 2 leaves the position unwrapped and the next addition really
    // passes the 32-bit limit.
    movie.frames[3].backdrop = backdrop_;
    CompleteFrameTable(movie);
    // Frame 2 has no backdrop: position 2^31 - 1. Frame 3: 2^32 - 2 wraps to
    // -2, below 0 so + 320 = 318. Frame 4: 318 + 2^31 - 1 wraps to
    // -2^31 + 317; still below 0 after + 320, stored as its remainder:
    // (-2147483011) mod 320 = 189.
    EXPECT_EQ(OffsetsOf(1, 4), (Offsets{0, 0, 318, 189}));
}

TEST_F(FrameCompletionTest, SpeedWrapsAroundInsteadOfOverflowing) {
    Movie& movie = MakeMovie(3);
    StartScroll(1, INT32_MAX, INT32_MIN, 1);
    CompleteFrameTable(movie);
    // No backdrop: offsets stay 0, and the speed 2^31 - 1 + 1 wraps without
    // undefined behaviour (checked by the sanitizer build).
    EXPECT_EQ(OffsetsOf(1, 3), (Offsets{0, 0, 0}));
}

}  // namespace

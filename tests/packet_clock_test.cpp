// The packet clock as a host drives it, the frame count and seeking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "playback/packet_clock.h"
#include "playback_movie_helpers.h"
#include "support/allocation.h"

namespace {

using flickwright::CycleRange;
using flickwright::Movie;
using flickwright::MovieGuard;
using fwtest::MakeMovie;
using fwtest::SetDurations;
namespace hook = flickwright::allocation_hook;

// Resetting on both sides of a test keeps a failure armed by FailAllocationNumber, and the counts
// of earlier tests, from reaching the next one.
class PacketClockTest : public ::testing::Test {
protected:
    void SetUp() override { hook::ResetAllocationHook(); }
    void TearDown() override { hook::ResetAllocationHook(); }
};

// A movie whose only frame lasts `totalMs` (a multiple of 20).
MovieGuard MovieOfLength(uint32_t totalMs) {
    MovieGuard movie = MakeMovie(1);
    // Durations count units of 20 ms, so 1160 ms becomes 58. The integer division would silently
    // shorten a length that is not a multiple of 20.
    SetDurations(*movie, {static_cast<int32_t>(totalMs / 20)});
    return movie;
}

// What one playback gave. lastTime starts at -1.0 because 0.0 is the real time of the first pair,
// so -1.0 still there means that nothing was delivered.
struct Delivered {
    int pairs = 0;
    double lastTime = -1.0;
};

// Pulls packets until the end as a host does, checking the pairing of every
// packet and freeing each one.
Delivered PlayToEnd(Movie& movie) {
    Delivered delivered;
    // The bound turns a movie that never ends into a failed test instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        PacketInfo first{};
        const int32_t result = flickwright::NextPacket(movie, first);
        if (result == -1) return delivered;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(first.stream, 0);
        EXPECT_EQ(first.size, 8);
        // The eight bytes of a packet hold its time as well, and both accounts must agree exactly.
        EXPECT_EQ(flickwright::PacketTime(first.data), first.time);
        PacketInfo second{};
        // The clock moves on only after the second packet, so if the first was before the end, the
        // second is too.
        EXPECT_EQ(flickwright::NextPacket(movie, second), 0) << "a pair is never split by the end";
        EXPECT_EQ(second.stream, 1);
        EXPECT_EQ(second.time, first.time);
        EXPECT_EQ(flickwright::PacketTime(second.data), first.time);
        flickwright::FreePacket(first.data);
        flickwright::FreePacket(second.data);
        ++delivered.pairs;
        delivered.lastTime = first.time;
    }
    ADD_FAILURE() << "the movie never ended";
    return delivered;
}

// At 400 ms, ten additions of 0.04 give 0.39999999999999997, still short of the end, so an
// eleventh pair goes out although 10 frames are reported. At 20 ms no whole frame is reported, yet
// the clock starts at 0.0, before the end, and one pair comes. At 0 ms the end is reached before
// the first packet.
TEST_F(PacketClockTest, LengthsGiveTheirFrameCountsAndPairCounts) {
    struct Case {
        uint32_t totalMs;
        uint32_t reportedFrames;
        int pairs;
        double lastTime;
        double finalClock;
    };
    // The clock is a running sum of 0.04; the times are those of that sum.
    const Case cases[] = {
        {400, 10, 11, 0.39999999999999997, 0.43999999999999995},
        {1160, 28, 29, 1.1200000000000003, 1.1600000000000004},
        {1000, 25, 25, 0.9600000000000003, 1.0000000000000002},
        {20, 0, 1, 0.0, 0.04},
        {0, 0, 0, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totalMs);
        MovieGuard movie = MovieOfLength(c.totalMs);
        // Taken after the movie is built, so its own blocks are in the baseline and a difference
        // at the end can only come from packets.
        const size_t liveBefore = hook::GetAllocationStats().liveBlocks;
        EXPECT_EQ(flickwright::GetVideoFrames(*movie), c.reportedFrames);
        const Delivered delivered = PlayToEnd(*movie);
        EXPECT_EQ(delivered.pairs, c.pairs);
        // Exact comparison is intended: computing the time as pair number times 0.04 would give
        // 0.4 here instead of the sum's 0.39999999999999997.
        EXPECT_EQ(delivered.lastTime, c.lastTime);
        EXPECT_EQ(movie->clockSeconds, c.finalClock);
        // Ended stays ended, and the attempts leave no packet behind.
        for (int again = 0; again < 3; ++again) {
            PacketInfo info{};
            EXPECT_EQ(flickwright::NextPacket(*movie, info), -1);
            EXPECT_EQ(info.data, nullptr);
        }
        EXPECT_EQ(movie->clockSeconds, c.finalClock);
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, liveBefore);
    }
}

TEST_F(PacketClockTest, FrameCountIsComputedInDoubleNotByDivision) {
    struct Case {
        uint32_t totalMs;
        uint32_t frames;
    };
    // 1160 / 40 in integers is 29, but the computation in double lands just below 29 and is cut to
    // 28. The last case is the largest length a uint32_t holds, where 107374182.375 is cut to
    // 107374182.
    const Case cases[] = {{40, 1}, {39, 0}, {1160, 28}, {4294967295u, 107374182}};
    for (const Case& c : cases) {
        // The count depends on totalMs alone, so a movie without frames will do.
        Movie movie{};
        movie.totalMs = c.totalMs;
        EXPECT_EQ(flickwright::GetVideoFrames(movie), c.frames) << c.totalMs;
    }
}

TEST_F(PacketClockTest, SeekRevivesAnEndedMovie) {
    MovieGuard movie = MovieOfLength(400);
    PlayToEnd(*movie);
    EXPECT_EQ(flickwright::SeekVideo(*movie, 120), 0);
    EXPECT_EQ(movie->clockSeconds, 0.12);
    PacketInfo info{};
    ASSERT_EQ(flickwright::NextPacket(*movie, info), 0);
    EXPECT_EQ(info.stream, 0);
    EXPECT_EQ(info.time, 0.12);
    flickwright::FreePacket(info.data);
    // A seek past the end sets the clock there and the movie ends at once.
    EXPECT_EQ(flickwright::SeekVideo(*movie, 400), 0);
    // Only the first packet of a pair was taken before this seek, so the movie ends in mid-pair:
    // the end is checked before the second packet too. Plain playback never gets here, as the
    // clock stands still within a pair.
    EXPECT_EQ(flickwright::NextPacket(*movie, info), -1);
}

TEST_F(PacketClockTest, SeekBetweenThePacketsOfAPairKeepsThePhase) {
    MovieGuard movie = MakeMovie(3);
    SetDurations(*movie, {6, 10, 6});
    PacketInfo info{};
    for (int i = 0; i < 3; ++i) {  // one and a half pairs
        ASSERT_EQ(flickwright::NextPacket(*movie, info), 0);
        flickwright::FreePacket(info.data);
    }
    // Three packets leave the clock at 0.04 and the phase at 1. The seek resets only the clock, so
    // stream 1 comes next at 0.0, and stream 0 returns with the following pair at 0.04.
    flickwright::SeekVideo(*movie, 0);
    EXPECT_EQ(movie->packetPhase, 1);
    ASSERT_EQ(flickwright::NextPacket(*movie, info), 0);
    EXPECT_EQ(info.stream, 1);
    EXPECT_EQ(info.time, 0.0);
    flickwright::FreePacket(info.data);
    ASSERT_EQ(flickwright::NextPacket(*movie, info), 0);
    EXPECT_EQ(info.stream, 0);
    EXPECT_EQ(info.time, 0.04);
    flickwright::FreePacket(info.data);
}

TEST_F(PacketClockTest, FailedPacketAllocationChangesNothing) {
    MovieGuard movie = MovieOfLength(400);
    PacketInfo info{};
    ASSERT_EQ(flickwright::NextPacket(*movie, info), 0);  // first of the pair
    flickwright::FreePacket(info.data);
    PacketInfo untouched{};
    // Values no packet has, so that any write to these fields by the failing call shows.
    untouched.stream = 77;
    untouched.size = 77;
    untouched.time = 7.0;
    // Counting starts at this call, so the very next allocation fails, not the one already made
    // for the first packet.
    hook::FailAllocationNumber(1);
    // -2 tells a failed allocation, which may be retried, from -1, the end of the movie.
    EXPECT_EQ(flickwright::NextPacket(*movie, untouched), -2);
    EXPECT_EQ(untouched.data, nullptr);
    EXPECT_EQ(untouched.stream, 77);
    EXPECT_EQ(untouched.size, 77);
    EXPECT_EQ(untouched.time, 7.0);
    // Phase and clock may change only once the packet exists; otherwise the retry would skip
    // stream 1 or shift its time.
    EXPECT_EQ(movie->packetPhase, 1);
    EXPECT_EQ(movie->clockSeconds, 0.0);
    // The retry delivers the packet that failed.
    ASSERT_EQ(flickwright::NextPacket(*movie, info), 0);
    EXPECT_EQ(info.stream, 1);
    EXPECT_EQ(info.time, 0.0);
    flickwright::FreePacket(info.data);
    EXPECT_EQ(movie->clockSeconds, 0.04);
}

// Seconds are multiplied by 1000 and cut, so 0.0019999 gives 1. Negative values and NaN give 0 and
// large ones the uint32_t maximum. These limits must be applied before the cast, because
// converting a double outside the target's range is undefined behaviour.
TEST_F(PacketClockTest, SecondsToMsTruncatesAndSaturates) {
    struct Case {
        double seconds;
        uint32_t ms;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, 0},
        {0.39999999999999997, 399},  // 399.99999999999994 after the multiplication
        {0.4, 400},
        {0.0019999, 1},
        {2147484.0, 2147484000u},  // above the signed range, kept unsigned
        {4294967.295, 4294967295u},
        {4294967.296, 4294967295u},
        {1e300, 4294967295u},
        {infinity, 4294967295u},
        {-0.0, 0},
        {-1.0, 0},
        {-infinity, 0},
        {nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(flickwright::SecondsToMs(c.seconds), c.ms) << c.seconds;
}

// Consecutive values make each entry tell its index: entry 31 of a table starting at 0x102030 is
// 0x10204F.
std::vector<uint32_t> Colors(uint32_t first, size_t count) {
    std::vector<uint32_t> colors(count);
    for (size_t i = 0; i < count; ++i) colors[i] = first + static_cast<uint32_t>(i);
    return colors;
}

TEST_F(PacketClockTest, OnlyA32ColorTableLoadsThePalette) {
    MovieGuard movie = MakeMovie(4);
    fwtest::SetFramePalette(movie->frames[1], {0x123456, 0xABCDEF});
    fwtest::SetFramePalette(movie->frames[2], Colors(0x010203, 16));
    fwtest::SetFramePalette(movie->frames[3], Colors(0x010203, 64));
    // A filler none of the tables contains, so a partial load would show as well.
    for (uint32_t& entry : movie->palette) entry = 0xEEEEEE;
    // Frame 0 was given no table here; frames 1 to 3 have 2, 16 and 64 colours.
    for (int i = 0; i <= 3; ++i) EXPECT_FALSE(flickwright::LoadFramePalette(*movie, movie->frames[i])) << i;
    for (uint32_t entry : movie->palette) ASSERT_EQ(entry, 0xEEEEEEu);

    std::vector<uint32_t> colors = Colors(0x102030, 32);
    // Its first and last bytes differ, so swapped red and blue would be noticed.
    colors[0] = 0xFF0080;
    fwtest::SetFramePalette(movie->frames[4], colors);
    EXPECT_TRUE(flickwright::LoadFramePalette(*movie, movie->frames[4]));
    EXPECT_EQ(movie->palette[0], 0xFF0080u);
    EXPECT_EQ(movie->palette[1], 0x102031u);
    EXPECT_EQ(movie->palette[31], 0x10204Fu);
    // The load replaces entries 0 to 31 and leaves the other 224 as they were.
    EXPECT_EQ(movie->palette[32], 0xEEEEEEu);
    EXPECT_EQ(movie->palette[255], 0xEEEEEEu);
}

TEST_F(PacketClockTest, SeekRestoresTheNearestEarlierPaletteAndSilencesChannels) {
    MovieGuard movie = MakeMovie(4);
    SetDurations(*movie, {6, 10, 6, 6});
    fwtest::SetFramePalette(movie->frames[1], Colors(0x100000, 32));
    fwtest::SetFramePalette(movie->frames[2], Colors(0x200000, 16));  // not a palette of its own
    fwtest::IndexFrames(*movie);
    CycleRange range{1, 5, 0, 1};
    // Every slot is filled, so that one the seek forgets to clear is found.
    for (CycleRange*& slot : movie->cycleRanges) slot = &range;
    static const int8_t bytes[] = {1, 2, 3};
    for (flickwright::AudioChannel& channel : movie->channels) {
        channel = {bytes, 3, 8000, 1.5, 0.36, 64 << 10, 2};
    }
    movie->packetPhase = 1;

    EXPECT_EQ(flickwright::SeekVideo(*movie, 450), 0);  // frame 3
    EXPECT_EQ(movie->clockSeconds, 0.45);
    EXPECT_EQ(movie->packetPhase, 1);
    // The 16-colour table of frame 2 is nearer but does not count, so the search goes on back to
    // frame 1.
    EXPECT_EQ(movie->palette[0], 0x100000u);
    EXPECT_EQ(movie->palette[31], 0x10001Fu);
    // Cycling is cleared along with the palette load; a seek that finds no palette leaves the
    // slots alone.
    for (CycleRange* slot : movie->cycleRanges) EXPECT_EQ(slot, nullptr);
    const flickwright::AudioChannel silent{};
    for (const flickwright::AudioChannel& channel : movie->channels) {
        // Comparing the bytes checks every field at once, including any added later.
        EXPECT_EQ(std::memcmp(&channel, &silent, sizeof channel), 0);
    }
}

TEST_F(PacketClockTest, SeekWithoutAnEarlierPaletteKeepsPaletteAndCycling) {
    MovieGuard movie = MakeMovie(3);
    SetDurations(*movie, {6, 10, 6});
    fwtest::SetFramePalette(movie->frames[3], Colors(0x300000, 32));  // after the target only
    fwtest::SetFramePalette(movie->frames[0], Colors(0x400000, 32));  // entry 0 is not examined
    fwtest::IndexFrames(*movie);
    movie->palette[0] = 0xABCDEF;
    CycleRange range{1, 5, 0, 1};
    movie->cycleRanges[2] = &range;
    // Any non-null pointer serves, as the test only looks at whether the seek clears it.
    movie->channels[1].data = reinterpret_cast<const int8_t*>("x");
    movie->channels[1].triggerFrame = 2;

    flickwright::SeekVideo(*movie, 200);  // frame 2
    EXPECT_EQ(movie->palette[0], 0xABCDEFu);
    // The old palette stays in force, so the range cycling it stays too.
    EXPECT_EQ(movie->cycleRanges[2], &range);
    EXPECT_EQ(movie->clockSeconds, 0.2);
    // Channels are silenced whether or not a palette was found.
    EXPECT_EQ(movie->channels[1].data, nullptr);
    EXPECT_EQ(movie->channels[1].triggerFrame, 0);
}

// Entry 0 exists even in a movie of no frames, and there it is the one the seek lands on, so its
// table is loaded: 0x500000 + 7 at index 7. With frames present the search stops before it.
TEST_F(PacketClockTest, SeekInAMovieWithoutFramesExaminesEntryZero) {
    MovieGuard movie = MakeMovie(0);
    fwtest::SetFramePalette(movie->frames[0], Colors(0x500000, 32));
    fwtest::IndexFrames(*movie);
    flickwright::SeekVideo(*movie, 0);
    EXPECT_EQ(movie->palette[7], 0x500007u);
}

}  // namespace

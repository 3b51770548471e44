#include "playback/packet_clock.h"

#include <algorithm>
#include <cstring>

#include "support/allocation.h"

namespace flickwright {

namespace {

// The end time a frame adds, wrapped to 32 bits like the running sum it
// joins (a negative or huge duration wraps instead of overflowing).
uint32_t FrameSpanMs(const MovieFrame& frame) noexcept {
    return static_cast<uint32_t>(frame.durationTicks) * kMsPerTick;
}

// The running sum of frame end times, one frame at a time.
int32_t WalkFrames(const Movie& movie, uint32_t ms) noexcept {
    uint32_t end = 0;
    for (int32_t i = 1; i < movie.frameCount; ++i) {
        end += FrameSpanMs(movie.frames[i]);
        if (ms < end) return i;
    }
    return movie.frameCount;
}

// The lookup index is a tree of levels kept in one block: level 0 holds the
// frame ends, and each level above holds the last entry of every group of
// kGroup entries of the level below, up to a level of at most kGroup
// entries. Every level is non-decreasing, so a lookup counts the entries at
// or below a time in one group per level, from the top down: a few cache
// lines, and no branch that depends on the time.
constexpr int32_t kGroup = 16;
constexpr int kMaxLevels = 8;  // 16^8 entries lie far beyond any frame count

struct IndexLevels {
    int32_t start[kMaxLevels];
    int32_t length[kMaxLevels];
    int count;
    int32_t totalEntries;
};

IndexLevels LevelsFor(int32_t endCount) noexcept {
    IndexLevels levels{};
    int32_t start = 0;
    int32_t length = endCount;
    while (true) {
        levels.start[levels.count] = start;
        levels.length[levels.count] = length;
        ++levels.count;
        start += length;
        if (length <= kGroup) break;
        length = (length + kGroup - 1) / kGroup;
    }
    levels.totalEntries = start;
    return levels;
}

// How many of the `length` non-decreasing values lie at or below `ms`.
int32_t CountAtOrBelow(const uint32_t* values, int32_t length, uint32_t ms) noexcept {
    int32_t below = 0;
    if (length == kGroup) {
        for (int32_t i = 0; i < kGroup; ++i) below += values[i] <= ms ? 1 : 0;
    } else {
        for (int32_t i = 0; i < length; ++i) below += values[i] <= ms ? 1 : 0;
    }
    return below;
}

// The first frame whose end time lies above `ms` is also the first whose
// running maximum of end times does, and the maxima never decrease, so a
// search finds it even when the sum wraps.
int32_t SearchFrameEnds(const Movie& movie, uint32_t ms) noexcept {
    const IndexLevels levels = LevelsFor(movie.frameEndCount);
    int32_t position = 0;  // the entry of the current level that holds the answer
    for (int level = levels.count - 1; level >= 0; --level) {
        const int32_t first = position * kGroup;
        const int32_t length = std::min(kGroup, levels.length[level] - first);
        position = first + CountAtOrBelow(movie.frameEnds + levels.start[level] + first, length, ms);
        // Only at the top can every entry lie at or below the time: then no
        // frame before the last ends after it.
        if (position == levels.length[level]) return movie.frameCount;
    }
    return position + 1;  // entry i - 1 belongs to frame i
}

}  // namespace

uint32_t SecondsToMs(double seconds) noexcept {
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;  // also NaN
    if (ms >= 4294967296.0) return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

int32_t LookupFrame(const Movie& movie, uint32_t ms) noexcept {
    if (movie.frameCount <= 0) return 0;
    if (movie.frameEnds != nullptr && movie.frameEndCount == movie.frameCount - 1) {
        return SearchFrameEnds(movie, ms);
    }
    return WalkFrames(movie, ms);
}

int32_t PrepareFrameLookup(Movie& movie) noexcept {
    ReleaseBlock(movie.frameEnds);
    movie.frameEnds = nullptr;
    movie.frameEndCount = 0;
    if (movie.frameCount <= 1) return 1;  // the walk takes no steps
    const int32_t count = movie.frameCount - 1;
    const IndexLevels levels = LevelsFor(count);
    uint32_t* ends = AllocateArray<uint32_t>(static_cast<uint64_t>(levels.totalEntries), &movie.budget);
    if (ends == nullptr) return 0;
    uint32_t end = 0;
    uint32_t highest = 0;
    for (int32_t i = 1; i <= count; ++i) {
        end += FrameSpanMs(movie.frames[i]);
        if (end > highest) highest = end;
        ends[i - 1] = highest;
    }
    for (int level = 1; level < levels.count; ++level) {
        const uint32_t* below = ends + levels.start[level - 1];
        const int32_t belowLength = levels.length[level - 1];
        for (int32_t j = 0; j < levels.length[level]; ++j) {
            ends[levels.start[level] + j] = below[std::min(belowLength, (j + 1) * kGroup) - 1];
        }
    }
    movie.frameEnds = ends;
    movie.frameEndCount = count;
    return 1;
}

bool LoadFramePalette(Movie& movie, const MovieFrame& frame) noexcept {
    if (!CarriesFramePalette(frame)) return false;
    const uint8_t* rgb = frame.paletteRgb;
    for (int i = 0; i < kFramePaletteColors; ++i, rgb += 3) {
        movie.palette[i] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
    }
    return true;
}

// Converted and scaled in double, as the host expects: the count falls one
// short of totalMs / 40 where the quotient lands just below a whole number.
uint32_t GetVideoFrames(const Movie& movie) noexcept {
    return static_cast<uint32_t>(static_cast<double>(movie.totalMs) / 1000.0 * 25.0);
}

int32_t NextPacket(Movie& movie, PacketInfo& info) noexcept {
    void* packet = AllocateZeroed(kPacketBytes);
    if (packet == nullptr) return -2;
    const double time = movie.clockSeconds;
    std::memcpy(packet, &time, sizeof time);
    if (SecondsToMs(time) >= movie.totalMs) {
        ReleaseBlock(packet);
        return -1;
    }
    int32_t stream = 0;
    if (movie.packetPhase == 0) {
        movie.packetPhase = 1;
    } else {
        stream = 1;
        movie.packetPhase = 0;
        // The clock is a running sum of 0.04 s steps; recomputing it from a
        // packet count would change how many packets a movie yields.
        movie.clockSeconds += kPacketStepSeconds;
    }
    info.data = packet;
    info.stream = stream;
    info.size = kPacketBytes;
    info.time = time;
    return 0;
}

void FreePacket(void* packet) noexcept { ReleaseBlock(packet); }

int32_t SeekVideo(Movie& movie, uint32_t ms) noexcept {
    const int32_t target = LookupFrame(movie, ms);
    movie.clockSeconds = static_cast<double>(ms) / 1000.0;
    for (AudioChannel& channel : movie.channels) channel = AudioChannel{};
    const int32_t source = SeekPaletteFrame(movie, target);
    if (source >= 0 && LoadFramePalette(movie, movie.frames[source])) {
        for (CycleRange*& slot : movie.cycleRanges) slot = nullptr;
    }
    return 0;
}

int32_t SeekPaletteFrame(const Movie& movie, int32_t target) noexcept {
    if (movie.paletteFrames != nullptr && movie.paletteFrameCount == movie.frameCount) {
        return movie.paletteFrames[target];
    }
    return WalkToPaletteFrame(movie, target);
}

int32_t WalkToPaletteFrame(const Movie& movie, int32_t target) noexcept {
    const int32_t last = target == 0 ? 0 : 1;
    for (int32_t i = target; i >= last; --i) {
        if (CarriesFramePalette(movie.frames[i])) return i;
    }
    return -1;
}

double PacketTime(const void* packet) noexcept {
    double time = 0.0;
    std::memcpy(&time, packet, sizeof time);
    return time;
}

}  // namespace flickwright

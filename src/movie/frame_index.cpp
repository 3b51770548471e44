#include "movie/frame_index.h"

#include <algorithm>

#include "support/allocation.h"

namespace flickwright {

namespace {

// The end time a frame adds, wrapped to 32 bits like the running sum it
// joins (a negative or huge duration wraps instead of overflowing).
uint32_t FrameSpanMs(const MovieFrame& frame) noexcept {
    return static_cast<uint32_t>(frame.durationTicks) * kMsPerTick;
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

// Entry i - 1 of level 0 holds the largest end time among frames 1 to i,
// for i = 1 to frameCount - 1: the first frame whose end time lies above a
// time is also the first whose running maximum does, and the maxima never
// decrease, so a search finds it even when the sum wraps.
bool IndexFrameEnds(Movie& movie) noexcept {
    if (movie.frameCount <= 1) return true;  // no frame before the last ends
    const int32_t count = movie.frameCount - 1;
    const IndexLevels levels = LevelsFor(count);
    uint32_t* ends = AllocateArray<uint32_t>(static_cast<uint64_t>(levels.totalEntries), &movie.budget);
    if (ends == nullptr) return false;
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
    return true;
}

// Entry i names the frame a seek to frame i loads the colour table of.
bool IndexFramePalettes(Movie& movie) noexcept {
    if (movie.frames == nullptr) return true;
    const int32_t last = movie.frameCount > 0 ? movie.frameCount : 0;
    int32_t* sources = AllocateArray<int32_t>(static_cast<uint64_t>(last) + 1, &movie.budget);
    if (sources == nullptr) return false;
    // A seek to entry 0 looks at entry 0 alone; from frame 1 on, entry 0 is
    // never looked at.
    sources[0] = CarriesFramePalette(movie.frames[0]) ? 0 : -1;
    int32_t latest = -1;
    for (int32_t i = 1; i <= last; ++i) {
        if (CarriesFramePalette(movie.frames[i])) latest = i;
        sources[i] = latest;
    }
    movie.paletteFrames = sources;
    movie.paletteFrameCount = movie.frameCount;
    return true;
}

void ReleaseFrameIndexes(Movie& movie) noexcept {
    ReleaseBlock(movie.frameEnds);
    movie.frameEnds = nullptr;
    movie.frameEndCount = 0;
    ReleaseBlock(movie.paletteFrames);
    movie.paletteFrames = nullptr;
    movie.paletteFrameCount = 0;
}

}  // namespace

// The old indexes go first, so a failure leaves none that could disagree
// with the table.
bool IndexFrameTable(Movie& movie) noexcept {
    ReleaseFrameIndexes(movie);
    return IndexFrameEnds(movie) && IndexFramePalettes(movie);
}

int32_t LookupFrame(const Movie& movie, uint32_t ms) noexcept {
    if (movie.frameCount <= 0) return 0;
    // A single frame needs no index. Without an index built for this frame
    // count, which only a movie built by hand can lack, nothing is read and
    // the last frame shows.
    if (movie.frameEnds == nullptr || movie.frameEndCount != movie.frameCount - 1) return movie.frameCount;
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

// Without an index built for this frame count (see LookupFrame) no colour
// table loads.
int32_t SeekPaletteFrame(const Movie& movie, int32_t target) noexcept {
    if (movie.paletteFrames == nullptr || movie.paletteFrameCount != movie.frameCount) return -1;
    return movie.paletteFrames[target];
}

}  // namespace flickwright

// The two indexes of a complete frame table: the frame shown at a time, and
// the frame whose colour table a seek loads. The reader builds them once the
// table is complete (it does not change afterwards); playback only reads
// them, through the lookups below.
#pragma once

#include <cstdint>

#include "movie/movie.h"

namespace flickwright {

// Builds both indexes, charged to the movie's budget, in place of any built
// before. False when memory ran out, which fails the open like any other
// allocation of it.
bool IndexFrameTable(Movie& movie) noexcept;

// The index of the frame table entry shown at `ms`: 0 when the movie has no
// frames, else the first frame i below frameCount whose end time (the 32-bit
// wrapped sum of 20 ms × durationTicks of frames 1 to i) lies above `ms`, or
// frameCount when none does.
int32_t LookupFrame(const Movie& movie, uint32_t ms) noexcept;

// The frame whose colour table a seek to frame `target` loads: the first of
// target, target - 1, ..., 1 (only entry 0 when target is 0) that carries a
// 32-colour table, or -1 when none does.
int32_t SeekPaletteFrame(const Movie& movie, int32_t target) noexcept;

}  // namespace flickwright

// Completing the frame table once the record loop has ended: backdrops and
// durations carried forward, scroll offsets worked out, the length added up.
#pragma once

#include "movie/movie.h"

namespace flickwright {

void CompleteFrameTable(Movie& movie) noexcept;

// Whether every frame's cels, each placement clipped to the canvas as the
// compositor clips it, draw at most kMaxCelCoverage times the canvas area.
// Needs the canvas size; a movie that fails it counts as out of memory.
bool CelDrawingFitsTheCanvas(const Movie& movie) noexcept;

}  // namespace flickwright

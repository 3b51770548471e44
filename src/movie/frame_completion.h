// Completing the frame table once the record loop has ended: backdrops and
// durations carried forward, scroll offsets worked out, the length added up.
#pragma once

#include "movie/movie.h"

namespace flickwright {

void CompleteFrameTable(Movie& movie) noexcept;

}  // namespace flickwright

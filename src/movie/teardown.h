// Releasing a movie and everything it owns.
#pragma once

#include <cstdint>
#include <memory>

#include "movie/movie.h"

namespace flickwright {

// Releases the movie in whatever state of construction it is, closing the
// movie file if it is still open. Null is ignored.
void CloseVideo(Movie* movie) noexcept;

// Releases a frame table of frameCount + 1 entries with everything its
// entries own: placements, scroll records and owned colour tables.
void ReleaseFrameTable(MovieFrame* frames, int32_t frameCount) noexcept;

struct MovieCloser {
    void operator()(Movie* movie) const noexcept { CloseVideo(movie); }
};

// Owns a movie while it is built: any early return releases it.
using MovieGuard = std::unique_ptr<Movie, MovieCloser>;

}  // namespace flickwright

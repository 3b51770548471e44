#include "movie/movie_reader.h"

namespace flickwright {

// The movie file reader is not written yet: no movie opens.
Movie* OpenVideo(const char*, StreamInfo*) noexcept { return nullptr; }

}  // namespace flickwright

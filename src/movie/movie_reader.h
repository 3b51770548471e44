// Opening a movie file: the record loop, linked and embedded resources, the
// canvas and the host's StreamInfo.
#pragma once

#include "flickwright/plugin_abi.h"
#include "movie/movie.h"

namespace flickwright {

// A new Movie read from `fileName`, or null on any failure, after releasing
// everything built so far.
Movie* OpenVideo(const char* fileName, StreamInfo* stream) noexcept;

}  // namespace flickwright

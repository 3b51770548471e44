// Rendering the frame current at a packet's time as 32-bit RGB words.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "movie/movie.h"

namespace flickwright {

int32_t DecodeVideoFrame(Movie& movie, const void* packet, VideoFrameInfo& info) noexcept;
void RotateCycleRange(Movie& movie, const CycleRange& range) noexcept;

}  // namespace flickwright

// Mixing 40 ms of 22050 Hz, 16-bit stereo sound from the four channels.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "movie/movie.h"

namespace flickwright {

inline constexpr int kAudioFramesPerPacket = 882;
inline constexpr double kOutputRate = 22050.0;

int32_t DecodeAudioFrame(Movie& movie, const void* packet, AudioFrameInfo& info) noexcept;

}  // namespace flickwright

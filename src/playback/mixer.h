// Mixing one audio frame of the output sound (FW_AUDIO_SAMPLE_RATE, 16-bit
// stereo) from the four channels.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "movie/movie.h"

namespace flickwright {

int32_t DecodeAudioFrame(Movie& movie, const void* packet, AudioFrameInfo& info) noexcept;

}  // namespace flickwright

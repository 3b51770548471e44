// The packet clock, the frame count, seeking, and the frame rule shared by
// the compositor and the mixer.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "movie/movie.h"

namespace flickwright {

uint32_t SecondsToMs(double seconds) noexcept;
int32_t LookupFrame(const Movie& movie, uint32_t ms) noexcept;
bool LoadFramePalette(Movie& movie, const MovieFrame& frame) noexcept;

uint32_t GetVideoFrames(const Movie& movie) noexcept;
int32_t NextPacket(Movie& movie, PacketInfo& info) noexcept;
void FreePacket(void* packet) noexcept;
int32_t SeekVideo(Movie& movie, uint32_t ms) noexcept;

// The time a packet carries.
double PacketTime(const void* packet) noexcept;

}  // namespace flickwright

// The packet clock, the frame count and seeking.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "movie/movie.h"

namespace flickwright {

// How far the clock moves after each pair of packets, in seconds.
inline constexpr double kPacketStepSeconds = 0.04;
inline constexpr int32_t kPacketBytes = 8;

// Whole milliseconds of a stream time, truncated; 0 for negative times and
// NaN, 4294967295 for products too large for 32 bits.
uint32_t SecondsToMs(double seconds) noexcept;

// Loads a frame's colour table into palette entries 0 to 31; false (and the
// palette unchanged) unless the frame carries exactly 32 colours.
bool LoadFramePalette(Movie& movie, const MovieFrame& frame) noexcept;

uint32_t GetVideoFrames(const Movie& movie) noexcept;
int32_t NextPacket(Movie& movie, PacketInfo& info) noexcept;
void FreePacket(void* packet) noexcept;
int32_t SeekVideo(Movie& movie, uint32_t ms) noexcept;

// The time a packet carries.
double PacketTime(const void* packet) noexcept;

}  // namespace flickwright

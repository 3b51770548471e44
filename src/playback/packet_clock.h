// The packet clock, the frame count, seeking, and the frame rule shared by
// the compositor and the mixer.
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

// The index of the frame table entry shown at `ms`: 0 when the movie has no
// frames, else the first frame i below frameCount whose end time (the 32-bit
// wrapped sum of 20 ms × durationTicks of frames 1 to i) lies above `ms`, or
// frameCount when none does.
int32_t LookupFrame(const Movie& movie, uint32_t ms) noexcept;

// Builds the index that lets LookupFrame answer without walking the frame
// table. Called once the frame table is complete; the table must not change
// afterwards. 1 when done, 0 when memory ran out (the open then fails like
// any other allocation of it). A movie without an index, such as one built
// by hand, is looked up by walking its table, with the same results.
int32_t PrepareFrameLookup(Movie& movie) noexcept;

// Loads a frame's colour table into palette entries 0 to 31; false (and the
// palette unchanged) unless the frame carries exactly 32 colours.
bool LoadFramePalette(Movie& movie, const MovieFrame& frame) noexcept;

// The frame whose colour table a seek to frame `target` loads: the first of
// target, target - 1, ..., 1 (only entry 0 when target is 0) that carries a
// 32-colour table, or -1 when none does. Read from the movie's index when it
// has one for its frame count, else walked.
int32_t SeekPaletteFrame(const Movie& movie, int32_t target) noexcept;

// The same answer, always walked through the frame table.
int32_t WalkToPaletteFrame(const Movie& movie, int32_t target) noexcept;

uint32_t GetVideoFrames(const Movie& movie) noexcept;
int32_t NextPacket(Movie& movie, PacketInfo& info) noexcept;
void FreePacket(void* packet) noexcept;
int32_t SeekVideo(Movie& movie, uint32_t ms) noexcept;

// The time a packet carries.
double PacketTime(const void* packet) noexcept;

}  // namespace flickwright

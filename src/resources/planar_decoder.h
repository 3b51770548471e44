// Bitplane pictures to one palette index per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "support/allocation.h"

namespace flickwright {

// The decoder's work buffers. One open keeps them from one picture to the
// next (Movie::planarWork), so that a movie of many pictures does not pay
// for fresh blocks each time, and releases them before OpenVideo returns.
// All zero is the empty state.
struct PlanarWork {
    WorkBlock source;    // the BODY bytes of the picture being decoded
    size_t sourceDirty;  // bytes at the start of `source` that an earlier Read may have written; the rest are 0
    WorkBlock rows;      // the plane rows of one picture row
};

// The row buffer that a picture of `width` pixels and `planes` planes
// needs: one row of each plane that reaches the output (at most 8), each
// followed by room for the 16-byte blocks in which runs are stored, as a
// run may pass the end of its row by up to 127 bytes.
inline constexpr size_t kPlanarRowSlack = 128 + 16;
constexpr size_t PlanarRowBufferBytes(size_t width, size_t planes) {
    return (planes < 8 ? planes : 8) * ((width + 15) / 16 * 2 + kPlanarRowSlack);
}

// Releases both buffers; `work` is then empty, as new.
void ReleasePlanarWork(PlanarWork& work) noexcept;

// Reads `size` bytes of BODY data from the file with one Read and ORs the
// decoded pixels into `destination` (width × height bytes, zero-filled by
// the caller). The work buffers come from `work`, which keeps them; what
// they grow by is charged to `budget` (none when null). 1 when decoded, 0
// when a work buffer cannot be had or the picture is beyond the caps (then
// nothing is read and nothing written).
int32_t DecodePlanarBody(PlanarWork& work, AllocationBudget* budget, FwFileHandle file, uint32_t size,
                         uint8_t* destination, int32_t width, int32_t height, int32_t planes, int32_t masking,
                         int32_t compression) noexcept;

}  // namespace flickwright

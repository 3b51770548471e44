// Bitplane pictures to one palette index per pixel.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"

namespace flickwright {

// Reads `size` bytes of BODY data from the file with one Read and ORs the
// decoded pixels into `destination` (width × height bytes, zero-filled by
// the caller). 1 when decoded, 0 when a work buffer cannot be had (then
// nothing is read and nothing written).
int32_t DecodePlanarBody(FwFileHandle file, uint32_t size, uint8_t* destination, int32_t width, int32_t height,
                         int32_t planes, int32_t masking, int32_t compression) noexcept;

}  // namespace flickwright

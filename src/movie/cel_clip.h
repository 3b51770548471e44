// A cel placement clipped to the canvas: what the compositor draws, and what
// the cap on a frame's cel drawing counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "movie/movie.h"

namespace flickwright {

// The part of a cel that lands on the canvas: `width` × `height` pixels from
// (`sourceX`, `sourceY`) of the cel onto (`canvasX`, `canvasY`).
struct CelClip {
    uint32_t sourceX;
    uint32_t sourceY;
    uint32_t canvasX;
    uint32_t canvasY;
    uint32_t width;
    uint32_t height;
};

// The placement clipped to a canvas of `canvasWidth` × `canvasHeight`;
// nothing when no pixel of it shows or it has no pixels. The edges are
// worked out in 64 bits, so that no position or size from a file can
// overflow them.
inline std::optional<CelClip> ClipCel(const CelPlacement& placement, uint32_t canvasWidth,
                                      uint32_t canvasHeight) noexcept {
    if (placement.pixels == nullptr) return std::nullopt;
    const int64_t left = std::max<int64_t>(placement.x, 0);
    const int64_t top = std::max<int64_t>(placement.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{placement.x} + placement.width, canvasWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{placement.y} + placement.height, canvasHeight);
    if (right <= left || bottom <= top) return std::nullopt;
    return CelClip{.sourceX = static_cast<uint32_t>(left - placement.x),
                   .sourceY = static_cast<uint32_t>(top - placement.y),
                   .canvasX = static_cast<uint32_t>(left),
                   .canvasY = static_cast<uint32_t>(top),
                   .width = static_cast<uint32_t>(right - left),
                   .height = static_cast<uint32_t>(bottom - top)};
}

}  // namespace flickwright

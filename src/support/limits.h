// Caps on sizes taken from files. No real movie comes near them; reaching one
// counts as a failed allocation, which every loader already handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "support/inspection_hook.h"

namespace flickwright {

#if defined(FW_FUZZING)
// Fuzzing lowers the size caps so that every input runs in microseconds;
// the paths that reach a cap are the same.
inline constexpr uint64_t kMaxAllocationBytes = uint64_t{1} << 22;
inline constexpr uint64_t kMovieBudgetBytes = uint64_t{1} << 24;
inline constexpr uint64_t kMaxPictureArea = uint64_t{1} << 16;
#else
// The largest single block the plugin will ask for.
inline constexpr uint64_t kMaxAllocationBytes = uint64_t{1} << 26;  // 64 MiB

// Everything allocated while one movie opens, replaced frame tables included.
inline constexpr uint64_t kMovieBudgetBytes = uint64_t{1} << 28;  // 256 MiB

// The largest picture (backdrop or cel) in pixels; it also bounds the canvas,
// which the host receives as 4 bytes per pixel for every frame.
inline constexpr uint64_t kMaxPictureArea = uint64_t{1} << 22;  // 2048 × 2048
#endif

// Whether a picture of `width` × `height` pixels stays within kMaxPictureArea.
constexpr bool PictureAreaFits(uint64_t width, uint64_t height) {
    const bool fits = width <= kMaxPictureArea && height <= kMaxPictureArea && width * height <= kMaxPictureArea;
    if (!fits) ReportLimitReached(Limit::kPictureArea);
    return fits;
}

// The cel pixels that one frame draws, each placement clipped to the canvas,
// at most this many times the canvas area: drawing a picture then costs a
// small multiple of the canvas, however many placements a frame holds.
inline constexpr uint64_t kMaxCelCoverage = 16;

// Whether `celPixels` drawn on a canvas of `canvasArea` pixels stay within
// kMaxCelCoverage.
constexpr bool CelDrawingFits(uint64_t celPixels, uint64_t canvasArea) {
    const bool fits = celPixels <= kMaxCelCoverage * canvasArea;
    if (!fits) ReportLimitReached(Limit::kCelCoverage);
    return fits;
}

// Resources of one kind in one movie, and cels in one set. Records pick
// resources and cels by number from an index beside each list, whose size
// these fix.
inline constexpr uint32_t kMaxResourcesPerKind = 1024;
inline constexpr uint32_t kMaxCelsPerSet = 1024;

// The empty size of a product past kMaxAllocationBytes, reported.
inline std::nullopt_t PastAllocationCap() noexcept {
    ReportLimitReached(Limit::kAllocationBytes);
    return std::nullopt;
}

// Overflow-checked product of sizes; empty when it overflows or passes
// kMaxAllocationBytes.
constexpr std::optional<size_t> CheckedBytes(uint64_t a, uint64_t b, uint64_t c = 1) {
    if (a == 0 || b == 0 || c == 0) return size_t{0};
    if (a > kMaxAllocationBytes || b > kMaxAllocationBytes || c > kMaxAllocationBytes) return PastAllocationCap();
    const uint64_t ab = a * b;  // both at most the cap, far below 2^32: no overflow
    if (ab > kMaxAllocationBytes) return PastAllocationCap();
    const uint64_t abc = ab * c;
    if (abc > kMaxAllocationBytes) return PastAllocationCap();
    return static_cast<size_t>(abc);
}

}  // namespace flickwright

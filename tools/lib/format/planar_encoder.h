// Palette indices (one byte per pixel) to the BODY data of a bitplane
// picture: per picture row one row per plane, plane 0 first, then an
// optional mask row; each row raw or packed with ByteRun1 on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace flickwright::format {

enum class BodyCompression : uint8_t { kNone = 0, kByteRun1 = 1 };

struct BodyOptions {
    // A mask row after the plane rows of every picture row (masking 1).
    bool withMask = false;
    // width × height bytes, non-zero where the pixel is opaque; empty means
    // every pixel of the picture is opaque.
    std::span<const uint8_t> mask;
    BodyCompression compression = BodyCompression::kNone;
};

// Bytes in one plane row: the width taken up to whole 16-bit words.
constexpr size_t PlaneRowBytes(uint32_t width) { return (size_t{width} + 15) / 16 * 2; }

// One row packed with ByteRun1: replicate runs for three or more equal
// bytes, literal runs for the rest, no run longer than 128 bytes.
std::vector<uint8_t> PackByteRun1Row(std::span<const uint8_t> row);

// The BODY data of a picture of `width` × `height` pixels whose indices are
// `indices` (row after row, `width` bytes each), split into `planes`
// bitplanes. Planes 8 and above hold zero bits.
std::vector<uint8_t> EncodePlanarBody(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                                      uint32_t planes, const BodyOptions& options = {});

}  // namespace flickwright::format

// PNG pictures in memory, read and written with libpng: either palette
// indices with their palette, or 8-bit red, green, blue and alpha.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace flickwright::authoring {

using Rgb = std::array<uint8_t, 3>;

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    // Indexed: width × height palette indices and the palette (PLTE).
    std::vector<uint8_t> indices;
    std::vector<Rgb> palette;
    // Otherwise: width × height × 4 bytes, red, green, blue, alpha.
    std::vector<uint8_t> rgba;
};

// Decodes a PNG; false with libpng's reason in `error` when it cannot. Any
// bit depth and colour type: palette pictures keep their indices, all others
// come as 8-bit RGBA.
bool ReadPng(std::span<const uint8_t> bytes, PngImage& image, std::string& error);

// Encodes an image as PNG. An indexed image with `transparentZero` marks
// palette entry 0 transparent, as cels draw it.
std::vector<uint8_t> WritePng(const PngImage& image, bool transparentZero = false);

}  // namespace flickwright::authoring

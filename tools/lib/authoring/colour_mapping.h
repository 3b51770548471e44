// True-colour pictures turned into palette indices: exactly where every
// colour is in the palette (compared as the Amiga's 12-bit colours), else
// quantised onto the palette's entries with libimagequant.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace flickwright::authoring {

enum class MappedFor {
    kBackdrop,  // any of the 32 entries
    kCel,       // index 0 is transparent: pixels with alpha below half get it, opaque ones never
};

struct MappedPixels {
    std::vector<uint8_t> indices;
    bool quantised = false;     // not every colour was in the palette
    uint32_t movedOffZero = 0;  // opaque cel pixels whose colour is entry 0's
};

// Maps width × height RGBA pixels onto `palette` (32 colour words 0x0RGB).
MappedPixels MapToPalette(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                          const std::array<uint16_t, 32>& palette, MappedFor use);

// The 8-bit components an Amiga colour word plays as (each 4-bit value × 16).
std::array<uint8_t, 3> PlayedColor(uint16_t word);

}  // namespace flickwright::authoring

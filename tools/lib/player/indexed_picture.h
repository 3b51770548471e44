// A picture as palette indices with its own exact colours. The plugin draws
// every picture from a 256-entry palette, so no picture has more colours than
// an indexed image holds, and nothing is lost by writing it that way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace flickwright::player {

struct IndexedPicture {
    std::vector<uint8_t> indices;          // one per pixel, row after row
    std::array<uint32_t, 256> colors{};   // 0x00RRGGBB, in order of first appearance
    uint32_t colorCount = 0;
};

// Gives every distinct word of `pixels` (0x00RRGGBB; the top byte is
// ignored) an index, in order of first appearance. False when there are more
// than 256 colours.
bool IndexPicture(std::span<const uint32_t> pixels, IndexedPicture& picture);

}  // namespace flickwright::player

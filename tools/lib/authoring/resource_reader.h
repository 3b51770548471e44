// Reading back the pictures, cel sets and sounds of a movie, as the plugin
// loads them: the same chunk walks, pad bytes, header quirks and planar
// decoding, so that what comes out is exactly what a frame shows and a
// channel plays. For taking movies apart; every read past the end of the
// bytes gives 0, as the POSIX host does at the end of a file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace flickwright::authoring {

struct BackdropContents {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<std::array<uint8_t, 3>> colors;  // the CMAP's entries, at most 256
    std::vector<uint8_t> pixels;                  // width × height indices; empty without a BODY
};

struct CelContents {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    std::vector<uint8_t> pixels;  // width × height indices; empty without a BODY
};

struct CelSetContents {
    std::vector<uint16_t> colors;  // the colour section's CMAP, 0x0RGB
    std::vector<CelContents> cels;
};

struct SoundContents {
    uint16_t rate = 0;          // the VHDR's samples per second
    std::vector<uint8_t> data;  // the BODY as the mixer plays it, pad byte included
};

// Each reads one file from the start of `bytes`, which runs on to the end of
// the file that holds it (for an embedded resource, the movie file).
BackdropContents ReadBackdropContents(std::span<const uint8_t> bytes);
CelSetContents ReadCelSetContents(std::span<const uint8_t> bytes);
SoundContents ReadSoundContents(std::span<const uint8_t> bytes);

// BODY data to one index per pixel, as the plugin's planar decoder gives it.
std::vector<uint8_t> DecodeBody(std::span<const uint8_t> body, uint32_t width, uint32_t height, uint32_t planes,
                                uint32_t masking, uint32_t compression);

}  // namespace flickwright::authoring

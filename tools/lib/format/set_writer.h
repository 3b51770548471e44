// Set files: a 24-byte header, a colour section of chunks (a CMAP of 12-bit
// colours and any others), then one FORM per cel holding a FACE and a
// 5-plane ByteRun1 BODY.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "format/byte_writer.h"

namespace flickwright::format {

inline constexpr uint32_t kCelPlanes = 5;

struct CelImage {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    // width × height palette indices (0 to 31), row after row.
    std::vector<uint8_t> indices;
    bool withFace = true;
    bool withBody = true;
    // Written between the FACE and the BODY, in order.
    std::vector<RawChunk> extraChunks;
};

struct SetFile {
    // 12-bit colours 0x0RGB for the CMAP; no CMAP chunk when empty.
    std::vector<uint16_t> colors;
    // Written after the CMAP in the colour section, in order.
    std::vector<RawChunk> extraChunks;
    std::vector<CelImage> cels;
    // The header's cel count and colour-section length; by default the
    // number of cels and the section's real length.
    std::optional<int32_t> celCountField;
    std::optional<int32_t> sectionLengthField;
    // Written into the header words the reader does not examine.
    uint32_t unusedWord = 0;
    Padding padding = Padding::kStandard;
};

// The BODY data of one cel: 5 planes, no mask, ByteRun1.
std::vector<uint8_t> CelBody(const CelImage& cel);

// One cel FORM. With Padding::kStandard every odd-sized chunk, BODY
// included, is followed by a 0x00 pad byte.
std::vector<uint8_t> CelForm(const CelImage& cel, Padding padding = Padding::kStandard);

std::vector<uint8_t> WriteSet(const SetFile& set);

}  // namespace flickwright::format

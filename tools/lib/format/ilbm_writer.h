// Whole ILBM pictures: a FORM holding BMHD, CMAP, any extra chunks and BODY.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/byte_writer.h"

namespace flickwright::format {

// The 20 bytes of a BMHD chunk, every field settable.
struct BitmapHeader {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint8_t planes = 0;
    uint8_t masking = 0;
    uint8_t compression = 0;
    uint8_t pad1 = 0;
    uint16_t transparentColor = 0;
    uint8_t xAspect = 10;
    uint8_t yAspect = 11;
    int16_t pageWidth = 0;
    int16_t pageHeight = 0;
};

struct IlbmPicture {
    BitmapHeader header;
    // The CMAP data as it is written (3 bytes per colour, but any length
    // goes); no CMAP chunk without it, and an empty CMAP when it is empty.
    std::optional<std::vector<uint8_t>> colorMap;
    // Written after the CMAP and before the BODY, in order.
    std::vector<RawChunk> extraChunks;
    // No BODY chunk without it.
    std::optional<std::vector<uint8_t>> body;
};

std::vector<uint8_t> BitmapHeaderBytes(const BitmapHeader& header);

// The FORM ILBM file; with Padding::kStandard every odd-sized chunk,
// BODY included, is followed by a 0x00 pad byte.
std::vector<uint8_t> WriteIlbm(const IlbmPicture& picture, Padding padding = Padding::kStandard);

}  // namespace flickwright::format

// Set files: a 24-byte header, a colour section of chunks (a CMAP of 12-bit
// colours and any others), then one FORM per cel holding a FACE and a
// 5-plane ByteRun1 BODY.
#pragma once

#include <cstdint>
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
    // Written between the FACE and the BODY, in order.
    std::vector<RawChunk> extraChunks;
};

struct SetFile {
    // 12-bit colours 0x0RGB for the CMAP; no CMAP chunk when empty.
    std::vector<uint16_t> colors;
    // Written after the CMAP in the colour section, in order.
    std::vector<RawChunk> extraChunks;
    std::vector<CelImage> cels;
    Padding padding = Padding::kStandard;
};

// The 24 bytes before the colour section: the cel count and the section's
// length between four words that readers do not examine.
struct SetHeader {
    int32_t celCount = 0;
    // Counts the header word after it, as a FORM length counts the type.
    int32_t sectionLength = 0;
    uint32_t unusedWord = 0;
};

std::vector<uint8_t> SetHeaderBytes(const SetHeader& header);

// The chunks of the colour section: the CMAP, then the extra chunks.
std::vector<uint8_t> ColorSection(const SetFile& set);

// The 12 bytes of a cel's FACE chunk: its size and offsets.
std::vector<uint8_t> FaceBytes(const CelImage& cel);

// The BODY data of one cel: 5 planes, no mask, ByteRun1.
std::vector<uint8_t> CelBody(const CelImage& cel);

// One cel FORM: FACE, the extra chunks, BODY. With Padding::kStandard
// every odd-sized chunk, BODY included, is followed by a 0x00 pad byte.
std::vector<uint8_t> CelForm(const CelImage& cel, Padding padding = Padding::kStandard);

std::vector<uint8_t> WriteSet(const SetFile& set);

}  // namespace flickwright::format

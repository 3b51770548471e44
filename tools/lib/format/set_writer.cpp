/*
 * Builds a set file from the inside out, each function returning the finished bytes of one part.
 * WriteSet makes the colour section first, because the header that precedes it in the file must
 * state its length, and then appends one CelForm per cel. The set's padding choice is passed down
 * to every chunk.
 */
#include "format/set_writer.h"

#include "format/planar_encoder.h"

namespace flickwright::format {

namespace {

std::vector<uint8_t> ColorMapBytes(const std::vector<uint16_t>& colors) {
    ByteWriter out;
    // The mask clears the top four bits, so 0xFABC is written as 0x0ABC.
    for (uint16_t color : colors) out.U16(static_cast<uint16_t>(color & 0x0FFF));
    return out.Take();
}

}  // namespace

std::vector<uint8_t> SetHeaderBytes(const SetHeader& header) {
    ByteWriter out;
    out.U32(header.unusedWord)
        .S32(header.celCount)
        .U32(header.unusedWord)
        .U32(header.unusedWord)
        .S32(header.sectionLength)
        .U32(header.unusedWord);
    return out.Take();
}

std::vector<uint8_t> ColorSection(const SetFile& set) {
    ByteWriter section;
    if (!set.colors.empty()) AppendChunk(section, "CMAP", ColorMapBytes(set.colors), set.padding);
    for (const RawChunk& chunk : set.extraChunks) AppendChunk(section, chunk.id, chunk.data, set.padding);
    return section.Take();
}

std::vector<uint8_t> FaceBytes(const CelImage& cel) {
    ByteWriter out;
    // Six 16-bit words make the 12 bytes; the two in the middle are always zero.
    out.U16(cel.width).U16(cel.height).U16(0).U16(0).S16(cel.xOffset).S16(cel.yOffset);
    return out.Take();
}

std::vector<uint8_t> CelBody(const CelImage& cel) {
    return EncodePlanarBody(cel.indices, cel.width, cel.height, kCelPlanes,
                            {.compression = BodyCompression::kByteRun1});
}

std::vector<uint8_t> CelForm(const CelImage& cel, Padding padding) {
    ByteWriter chunks;
    AppendChunk(chunks, "FACE", FaceBytes(cel), padding);
    for (const RawChunk& chunk : cel.extraChunks) AppendChunk(chunks, chunk.id, chunk.data, padding);
    AppendChunk(chunks, "BODY", CelBody(cel), padding);
    return Form("ILBM", chunks.bytes());
}

std::vector<uint8_t> WriteSet(const SetFile& set) {
    const std::vector<uint8_t> section = ColorSection(set);
    ByteWriter out;
    // The 4 counts the unused word that ends the header. A section of one 32-colour CMAP takes 8 +
    // 64 = 72 bytes, so the length is 76; an empty section gives 4.
    out.Bytes(SetHeaderBytes({.celCount = static_cast<int32_t>(set.cels.size()),
                              .sectionLength = static_cast<int32_t>(4 + section.size())}));
    out.Bytes(section);
    for (const CelImage& cel : set.cels) out.Bytes(CelForm(cel, set.padding));
    return out.Take();
}

}  // namespace flickwright::format

/*
 * Serialises a picture description into a FORM, laying the chunks out in one buffer first because
 * the FORM's length field precedes them and needs their total size.
 */
#include "format/ilbm_writer.h"

namespace flickwright::format {

std::vector<uint8_t> BitmapHeaderBytes(const BitmapHeader& header) {
    // The calls follow the stored field order, and their sizes add up to 8 + 4 + 4 + 4 = 20 bytes.
    ByteWriter out;
    out.U16(header.width).U16(header.height).S16(header.x).S16(header.y);
    out.U8(header.planes).U8(header.masking).U8(header.compression).U8(header.pad1);
    out.U16(header.transparentColor).U8(header.xAspect).U8(header.yAspect);
    out.S16(header.pageWidth).S16(header.pageHeight);
    return out.Take();
}

std::vector<uint8_t> WriteIlbm(const IlbmPicture& picture, Padding padding) {
    ByteWriter chunks;
    AppendChunk(chunks, "BMHD", BitmapHeaderBytes(picture.header), padding);
    if (picture.colorMap) AppendChunk(chunks, "CMAP", *picture.colorMap, padding);
    for (const RawChunk& chunk : picture.extraChunks) AppendChunk(chunks, chunk.id, chunk.data, padding);
    if (picture.body) AppendChunk(chunks, "BODY", *picture.body, padding);
    return Form("ILBM", chunks.bytes());
}

}  // namespace flickwright::format

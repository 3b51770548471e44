/*
 * Builds movies and set files that can break the format's rules on request. The movie part appends
 * straight to the base writer's buffer, so its bytes land in call order among the ordinary
 * records. The set part keeps the usual order of header, colour section and cels, and swaps in
 * only what the faults name.
 */
#include "format/faults.h"

namespace flickwright::format {

FaultyMovieWriter& FaultyMovieWriter::Raw(std::span<const uint8_t> bytes) {
    out().Bytes(bytes);
    return *this;
}

FaultyMovieWriter& FaultyMovieWriter::RawByte(uint8_t byte) {
    out().U8(byte);
    return *this;
}

FaultyMovieWriter& FaultyMovieWriter::FileRecord(char tag, std::span<const uint8_t> pathField,
                                                 std::span<const uint8_t> nameField) {
    // The tag is not checked, and the record takes 1 + 256 + 32 = 289 bytes whatever the lengths
    // of the spans.
    out().U8(static_cast<uint8_t>(tag));
    for (size_t i = 0; i < kPathFieldWidth; ++i) out().U8(i < pathField.size() ? pathField[i] : 0);
    for (size_t i = 0; i < kNameFieldWidth; ++i) out().U8(i < nameField.size() ? nameField[i] : 0);
    return *this;
}

std::vector<uint8_t> FaultyCelForm(const CelImage& cel, const CelFault& fault, Padding padding) {
    ByteWriter chunks;
    if (fault.withFace) AppendChunk(chunks, "FACE", FaceBytes(cel), padding);
    for (const RawChunk& chunk : cel.extraChunks) AppendChunk(chunks, chunk.id, chunk.data, padding);
    // A replacement body counts only while withBody is set.
    if (fault.withBody) AppendChunk(chunks, "BODY", fault.body ? *fault.body : CelBody(cel), padding);
    return Form("ILBM", chunks.bytes());
}

std::vector<uint8_t> WriteFaultySet(const SetFile& set, const SetFaults& faults) {
    const std::vector<uint8_t> section = ColorSection(set);
    ByteWriter out;
    // Overrides change the header alone: the real section and all cels still follow. By default a
    // section of 64 bytes is declared as 68.
    out.Bytes(SetHeaderBytes({
        .celCount = faults.celCountField.value_or(static_cast<int32_t>(set.cels.size())),
        .sectionLength = faults.sectionLengthField.value_or(static_cast<int32_t>(4 + section.size())),
        .unusedWord = faults.unusedWord,
    }));
    out.Bytes(section);
    for (size_t i = 0; i < set.cels.size(); ++i) {
        out.Bytes(FaultyCelForm(set.cels[i], i < faults.cels.size() ? faults.cels[i] : CelFault{}, set.padding));
    }
    return out.Take();
}

}  // namespace flickwright::format

/*
 * Assembles an 8SVX sound by collecting its chunks in one buffer and wrapping that in a FORM,
 * whose length can only be known once they are all there.
 */
#include "format/sound_writer.h"

namespace flickwright::format {

namespace {

// A view, not a copy: the string must outlive it. The string's closing NUL is not included.
std::span<const uint8_t> TextBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<uint8_t> VoiceHeaderBytes(const VoiceHeader& header) {
    ByteWriter out;
    // The field widths add up to 20 bytes: 4 + 4 + 4 + 2 + 1 + 1 + 4.
    out.U32(header.oneShotHiSamples)
        .U32(header.repeatHiSamples)
        .U32(header.samplesPerHiCycle)
        .U16(header.samplesPerSec)
        .U8(header.ctOctave)
        .U8(header.sCompression)
        .U32(header.volume);
    return out.Take();
}

std::vector<uint8_t> WriteSound(const SoundFile& sound) {
    ByteWriter chunks;
    AppendChunk(chunks, "VHDR", VoiceHeaderBytes(sound.header), sound.padding);
    if (!sound.name.empty()) AppendChunk(chunks, "NAME", TextBytes(sound.name), sound.padding);
    if (!sound.annotation.empty()) AppendChunk(chunks, "ANNO", TextBytes(sound.annotation), sound.padding);
    AppendChunk(chunks, "BODY", sound.body, sound.padding);
    return Form("8SVX", chunks.bytes());
}

}  // namespace flickwright::format

// IFF 8SVX sound files: a FORM with a VHDR, optional NAME and ANNO chunks and
// the BODY of signed 8-bit samples.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/byte_writer.h"

namespace flickwright::format {

struct VoiceHeader {
    uint32_t oneShotHiSamples = 0;
    uint32_t repeatHiSamples = 0;
    uint32_t samplesPerHiCycle = 0;
    uint16_t samplesPerSec = 8287;
    uint8_t ctOctave = 1;
    uint8_t sCompression = 0;
    uint32_t volume = 0x10000;  // 1.0 in 16.16 fixed point
};

struct SoundFile {
    VoiceHeader header;
    std::string name;        // a NAME chunk when not empty
    std::string annotation;  // an ANNO chunk when not empty
    std::vector<uint8_t> body;
    Padding padding = Padding::kStandard;
};

// The 20 bytes of VHDR chunk data.
std::vector<uint8_t> VoiceHeaderBytes(const VoiceHeader& header);

// FORM 8SVX: VHDR, NAME, ANNO, BODY in that order.
std::vector<uint8_t> WriteSound(const SoundFile& sound);

}  // namespace flickwright::format

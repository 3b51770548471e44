// Sound samples: IFF 8SVX files read into a SoundSample record.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"

namespace flickwright {

struct Movie;

struct SoundSample {
    // The VHDR values, stored as read; playback takes rate and volume from
    // the movie's sound-trigger records instead.
    uint32_t oneShotHiSamples;
    uint32_t repeatHiSamples;
    uint32_t samplesPerHiCycle;
    uint16_t samplesPerSec;
    uint8_t ctOctave;
    uint8_t sCompression;
    uint32_t volume;

    int8_t* data;     // the BODY's signed 8-bit samples, owned; null without a BODY
    uint32_t length;  // bytes at data: the BODY size rounded up to even
    SoundSample* next;
};

// Reads one 8SVX FORM from the file's current position into a new
// SoundSample appended to the movie's list and counted. 1 when done (with or
// without a BODY), 0 when memory ran out.
int32_t LoadSoundSample(Movie& movie, FwFileHandle file) noexcept;

}  // namespace flickwright

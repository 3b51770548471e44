// Sounds in memory: read from WAV, AIFF, FLAC or anything else libsndfile
// knows, turned into the signed 8-bit mono samples an Amiga sound holds,
// and written back as WAV.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace flickwright::authoring {

struct DecodedSound {
    uint32_t rate = 0;           // samples per second of the file
    std::vector<float> samples;  // mono, -1 to 1: the channels averaged
};

// Decodes a sound file; false with libsndfile's reason in `error`.
bool ReadSound(std::span<const uint8_t> bytes, DecodedSound& sound, std::string& error);

// Resamples to `rate` with libsamplerate's best converter; the samples stay
// as they are when the rate already matches. False with the converter's
// reason in `error`.
bool Resample(DecodedSound& sound, uint32_t rate, std::string& error);

// Signed 8-bit samples, each value rounded to the nearest step of 1/128
// without dither, so that 8-bit input comes back byte for byte.
std::vector<uint8_t> EightBitSamples(std::span<const float> samples);

// A mono WAV file of 8-bit samples (signed values, stored as WAV stores
// them) at `rate`, or of floats written as 16-bit samples.
std::vector<uint8_t> WriteEightBitWav(std::span<const uint8_t> signedSamples, uint32_t rate);
std::vector<uint8_t> WriteSixteenBitWav(std::span<const float> samples, uint32_t rate);

}  // namespace flickwright::authoring

// Small, valid resources of each kind, from the format writers: the files
// of the linked tree and the material of the seed corpora.
#pragma once

#include <cstdint>
#include <vector>

#include "format/byte_writer.h"

namespace fwfuzz {

// A 16 × 8 picture of 3 planes, ByteRun1, with 32 colours.
std::vector<uint8_t> SeedPicture(flickwright::format::Padding padding);
// A set of two small cels with offsets.
std::vector<uint8_t> SeedCelSet(flickwright::format::Padding padding);
// A sound of 101 bytes (an odd BODY).
std::vector<uint8_t> SeedSound(flickwright::format::Padding padding);

// Where the linked tree keeps them, as a movie names them.
inline constexpr const char* kSeedVolumePath = "DH0:pics";
inline constexpr const char* kSeedPictureName = "bg.iff";
inline constexpr const char* kSeedCelSetName = "cels.set";
inline constexpr const char* kSeedSoundName = "boom.8svx";

}  // namespace fwfuzz

// Cel sets: set files holding a numbered series of cel images.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "support/limits.h"

namespace flickwright {

struct Movie;

struct Cel {
    uint32_t width;   // unsigned 16-bit value
    uint32_t height;  // unsigned 16-bit value
    int32_t xOffset;  // signed 16-bit value
    int32_t yOffset;  // signed 16-bit value
    uint8_t* pixels;  // width × height palette indices (0 to 31), owned; null until the BODY is read
    Cel* next;
};

struct CelSet {
    Cel* cels;  // cel number 1 is the head
    uint32_t celCount;
    CelSet* next;
    // The same cels by position, borrowed: cel number i + 1 is entry i. A
    // placement picks its cel here, and a new cel is appended after the
    // last entry, without walking the list.
    Cel* celByIndex[kMaxCelsPerSet];
};

// Reads one set file from the file's current position into a new CelSet
// appended to the movie's list and counted. 1 when the set was read, 0 when
// memory ran out.
int32_t LoadCelSet(Movie& movie, FwFileHandle file) noexcept;

}  // namespace flickwright

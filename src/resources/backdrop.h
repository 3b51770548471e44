// Backdrop pictures: IFF ILBM files read into a Backdrop record.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"

namespace flickwright {

struct Movie;

struct Backdrop {
    // The BMHD values, in the chunk's order.
    uint16_t width;
    uint16_t height;
    int16_t x;
    int16_t y;
    uint8_t nPlanes;
    uint8_t masking;
    uint8_t compression;
    uint8_t pad1;
    uint16_t transparentColor;
    uint8_t xAspect;
    uint8_t yAspect;
    int16_t pageWidth;
    int16_t pageHeight;

    uint8_t colors[256][3];  // red, green, blue as the CMAP gives them
    uint32_t colorCount;     // entries the CMAP supplied
    uint8_t* pixels;         // width × height palette indices, owned; null without a BODY
    Backdrop* next;
};

// Reads one picture from the file's current position into a new Backdrop
// appended to the movie's list and counted. 1 when the file was read, 0 when
// memory ran out.
int32_t LoadBackdrop(Movie& movie, FwFileHandle file) noexcept;

}  // namespace flickwright

// Hand-built movies for the playback tests. Everything is allocated through
// the plugin's allocation point and hangs off the Movie, so CloseVideo
// releases it all.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "movie/movie.h"
#include "movie/teardown.h"

namespace fwtest {

// A movie of `frameCount` frames with a zeroed canvas of width × height, a
// blank backdrop and the frame table's indexes, as an opened movie has them.
flickwright::MovieGuard MakeMovie(int32_t frameCount, uint32_t width = 8, uint32_t height = 4);

// Builds the frame table's indexes again, as an open does once the table is
// complete: after a test changes durations or colour tables, and before it
// looks up frames or seeks.
void IndexFrames(flickwright::Movie& movie);

// Sets durationTicks of frames 1, 2, ... and totalMs to match, and indexes
// the frame table.
void SetDurations(flickwright::Movie& movie, std::initializer_list<int32_t> ticks);

// A backdrop appended to the movie's list and counted; `pixels` may be empty
// for a picture without a BODY.
flickwright::Backdrop* AddBackdrop(flickwright::Movie& movie, uint16_t width, uint16_t height,
                                   const std::vector<uint8_t>& pixels);

// A cel of width × height pixels in a one-cel set owned by the movie; the
// result is what placements borrow.
const uint8_t* AddCelPixels(flickwright::Movie& movie, const std::vector<uint8_t>& pixels);

// Puts a placement at the front of a layer's list, as the movie reader does.
void PlaceCel(flickwright::MovieFrame& frame, int layer, int32_t x, int32_t y, int32_t width, int32_t height,
              const uint8_t* pixels);

// Gives the frame its own colour table of `colors`, 0x00RRGGBB words, stored
// as the reader stores one: three bytes, red, green and blue, per colour.
void SetFramePalette(flickwright::MovieFrame& frame, const std::vector<uint32_t>& colors);

// A sound sample appended to the movie's list; empty bytes give a sample
// without data.
flickwright::SoundSample* AddSample(flickwright::Movie& movie, const std::vector<int8_t>& bytes);

void SetSound(flickwright::MovieFrame& frame, int channel, flickwright::SoundSample* sample, uint16_t rate,
              uint8_t volume);

}  // namespace fwtest

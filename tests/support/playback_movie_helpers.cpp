/*
 * Builds movies in memory, piece by piece, for tests that need no movie file. MakeMovie comes
 * first and returns the guard that owns the movie; the other helpers then attach backdrops, cels,
 * samples and per-frame settings to it. Records appended to the movie's lists belong to the movie,
 * while placements and sound slots merely point at them.
 */
#include "playback_movie_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "movie/frame_index.h"
#include "support/allocation.h"
#include "support/limits.h"

namespace fwtest {

using flickwright::AllocateArray;
using flickwright::AllocateRecord;
using flickwright::AllocateZeroed;
using flickwright::AppendRecord;
using flickwright::Backdrop;
using flickwright::Cel;
using flickwright::CelPlacement;
using flickwright::CelSet;
using flickwright::Movie;
using flickwright::MovieFrame;
using flickwright::SoundSample;

flickwright::MovieGuard MakeMovie(int32_t frameCount, uint32_t width, uint32_t height) {
    flickwright::MovieGuard movie(flickwright::AllocateMovie());
    movie->frameCount = frameCount;
    // Frames are numbered from 1, so the table has one extra entry: 3 frames take 4. Widening
    // before the addition keeps the largest frame count from overflowing.
    movie->frames = AllocateArray<MovieFrame>(static_cast<uint64_t>(frameCount) + 1);
    movie->blankBackdrop = AllocateRecord<Backdrop>();
    movie->width = width;
    movie->height = height;
    movie->canvas = static_cast<uint8_t*>(AllocateZeroed(size_t{width} * height));
    // Comes last because indexing works on the frame table set up above.
    IndexFrames(*movie);
    return movie;
}

// A failed indexing is recorded as a test failure, but the test carries on.
void IndexFrames(Movie& movie) { EXPECT_TRUE(flickwright::IndexFrameTable(movie)); }

void SetDurations(Movie& movie, std::initializer_list<int32_t> ticks) {
    uint32_t totalMs = 0;
    int32_t i = 1;
    for (int32_t duration : ticks) {
        movie.frames[i++].durationTicks = duration;
        // A tick lasts 20 ms, so ticks of 6 and 10 give a total of 320 ms. Frames beyond the list
        // keep their durations and are not counted in the total; the list must not be longer than
        // the movie's frame count.
        totalMs += static_cast<uint32_t>(duration) * 20u;
    }
    movie.totalMs = totalMs;
    IndexFrames(movie);
}

Backdrop* AddBackdrop(Movie& movie, uint16_t width, uint16_t height, const std::vector<uint8_t>& pixels) {
    Backdrop* backdrop = AllocateRecord<Backdrop>();
    backdrop->width = width;
    backdrop->height = height;
    // The copy goes by the vector's size alone, so the caller keeps it in step with width and
    // height.
    if (!pixels.empty()) {
        backdrop->pixels = static_cast<uint8_t*>(AllocateZeroed(pixels.size()));
        std::memcpy(backdrop->pixels, pixels.data(), pixels.size());
    }
    AppendRecord(movie.backdrops, backdrop);
    ++movie.backdropCount;
    return backdrop;
}

const uint8_t* AddCelPixels(Movie& movie, const std::vector<uint8_t>& pixels) {
    CelSet* set = AllocateRecord<CelSet>();
    Cel* cel = AllocateRecord<Cel>();
    cel->pixels = static_cast<uint8_t*>(AllocateZeroed(pixels.size()));
    std::memcpy(cel->pixels, pixels.data(), pixels.size());
    AppendRecord(set->cels, cel);
    set->celCount = 1;
    AppendRecord(movie.celSets, set);
    ++movie.celSetCount;
    // The set owns these pixels through its cel, so the pointer stays good while the movie lives.
    // The size is given later, in PlaceCel.
    return cel->pixels;
}

void PlaceCel(MovieFrame& frame, int layer, int32_t x, int32_t y, int32_t width, int32_t height,
              const uint8_t* pixels) {
    CelPlacement* placement = AllocateRecord<CelPlacement>();
    placement->width = width;
    placement->height = height;
    placement->x = x;
    placement->y = y;
    placement->pixels = pixels;
    // The newest placement becomes the head: placing A and then B in a layer leaves B before A.
    placement->next = frame.layers[layer];
    frame.layers[layer] = placement;
}

void SetFramePalette(MovieFrame& frame, const std::vector<uint32_t>& colors) {
    uint8_t* rgb = static_cast<uint8_t*>(AllocateZeroed(colors.size() * 3));
    for (size_t i = 0; i < colors.size(); ++i) {
        // The word 0x00112233 is stored as the bytes 0x11, 0x22, 0x33.
        rgb[3 * i] = static_cast<uint8_t>(colors[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(colors[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(colors[i]);
    }
    frame.paletteRgb = rgb;
    frame.paletteCount = static_cast<int32_t>(colors.size());
    // Marks the table as the frame's own. The frame should have none yet, as the old pointer is
    // replaced without being released.
    frame.paletteOwned = 1;
}

SoundSample* AddSample(Movie& movie, const std::vector<int8_t>& bytes) {
    SoundSample* sample = AllocateRecord<SoundSample>();
    if (!bytes.empty()) {
        sample->data = static_cast<int8_t*>(AllocateZeroed(bytes.size()));
        std::memcpy(sample->data, bytes.data(), bytes.size());
        sample->length = static_cast<uint32_t>(bytes.size());
    }
    AppendRecord(movie.samples, sample);
    ++movie.sampleCount;
    return sample;
}

void SetSound(MovieFrame& frame, int channel, SoundSample* sample, uint16_t rate, uint8_t volume) {
    // A channel holds one sample per frame, so a second call for the same channel replaces the
    // first.
    frame.sounds[channel] = sample;
    frame.soundRates[channel] = rate;
    frame.soundVolumes[channel] = volume;
}

}  // namespace fwtest

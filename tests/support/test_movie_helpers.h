// Small resources and movies whose every pixel and sample can be worked out
// by hand, shared by the end-to-end tests and the program that writes a
// movie for the player's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/movie_writer.h"

namespace fwtest {

inline constexpr uint16_t kPictureWidth = 8;
inline constexpr uint16_t kPictureHeight = 4;

// Colour i of the picture's 32-colour CMAP as 0x00RRGGBB: red 8i, green
// 0x80 + i, blue 0xFF - i.
uint32_t PictureColour(int index);

// An 8 × 4 ILBM picture with 5 planes, ByteRun1, whose pixel at row r and
// column c has colour index 8r + c, so every index 0 to 31 appears once.
// Written without pad bytes, as a movie embeds it.
std::vector<uint8_t> PictureFile();

// A set of three cels, written without pad bytes:
//   cel 1, 4 × 3, offsets (0, 0):  20 21  0 22 / 23  0 24 25 / 26 27 28 26
//   cel 2, 3 × 2, offsets (1, 0):  30  0 29 / 31 31  0
//   cel 3, 3 × 2, offsets (0, 0):  17 18 19 /  5  5  5
std::vector<uint8_t> CelSetFile();

// Byte i of the test sound: 7i + 3 taken as a signed 8-bit value.
int8_t SoundByte(size_t index);

// An 8SVX file of `length` bytes of SoundByte.
std::vector<uint8_t> SoundFile(size_t length);

// The movie the player's tests dump: the picture embedded, two frames of 6
// ticks showing it, and in frame 1 the sound (1000 bytes) on channel 0 at
// volume 64 and period 161.
std::vector<uint8_t> PlayerTestMovie();

// The same movie with the picture and the sound linked from Amiga volume
// "Work:" as pictures/backdrop.ilbm and sound.8svx: the files
// PlayerTestLinkedFiles gives, picture first.
std::vector<uint8_t> LinkedPlayerTestMovie();
std::vector<flickwright::format::VolumeFile> PlayerTestLinkedFiles();

// The movie the export tests write out: a 9 × 5 picture (odd both ways)
// whose pixel 9r + c has colour index (9r + c) mod 32 with the colours of
// PictureColour; three frames, 440 ms in all, so 12 packet pairs:
//   frame 1, 200 ms: the picture with its own colours and the test sound
//     (8000 bytes) on channel 0 at volume 64 and period 161: five equal
//     pictures;
//   frame 2, 120 ms: colours 8 to 15 cycling one step per picture;
//   frame 3, `lastFrameTicks` ticks of 20 ms (120 ms by default): cycling
//     stopped, the sound again on channel 1 at volume 40 and period 200:
//     pictures equal to the last one of frame 2.
std::vector<uint8_t> ExportTestMovie(uint16_t lastFrameTicks = 6);

// The movie the window tests play: a 64 × 48 picture whose pixel (x, y) has
// colour index (x + 2y) mod 32, scrolled 1 pixel to the left a frame, so
// that every picture differs from the last; `frames` frames of 6 ticks
// (120 ms each); the 4000-byte test sound on channels 0 and 1 at period 300
// from frame 1 and again every 10 frames.
std::vector<uint8_t> WindowTestMovie(uint16_t frames);

// The movie of --aspect picture: one frame of 120 ms showing a 9 × 5
// picture (indices as ExportTestMovie's) whose BMHD gives its pixels the
// shape xAspect:yAspect. Its CMAP has 16 colours, so the frame shows black
// and the programs warn about it.
std::vector<uint8_t> AspectTestMovie(uint8_t xAspect, uint8_t yAspect);

}  // namespace fwtest

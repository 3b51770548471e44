// Small resources and movies whose every pixel and sample can be worked out
// by hand, shared by the unit tests, the end-to-end tests and the programs
// that write movies for the player's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/byte_writer.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/set_writer.h"

namespace fwtest {

// The tiny files of the reader's and the loaders' tests.
//
// A picture of one plane and two colours, 0x102030 and 0xF0E0D0, whose
// ByteRun1 BODY of 5 bytes (odd, so a standard writer pads it) gives row 0
// as 0xAA 0x55 (pixels 1 0 1 0 ...) and row 1 as 0x0F 0x0F; at 16 × 2 that
// is the whole picture.
flickwright::format::IlbmPicture TinyPicture(uint16_t width = 16, uint16_t height = 2);
std::vector<uint8_t> TinyPictureFile(flickwright::format::Padding padding = flickwright::format::Padding::kStandard);

// A set of two cels: 3 × 2 with offsets (1, -2) and indices 1 to 6, then
// 2 × 1 with offsets (-5, 7) and indices 31 and 30.
std::vector<uint8_t> TinySetFile(flickwright::format::Padding padding = flickwright::format::Padding::kStandard);

// An 8SVX file of the five bytes 1 to 5 (an odd BODY, so it is padded).
std::vector<uint8_t> TinySoundFile();

// `count` palette indices (i × step + 1) mod `modulus`, and a cel of them
// (the modulus 32 keeps them within a cel's five planes).
std::vector<uint8_t> PatternIndices(size_t count, unsigned step, unsigned modulus);
flickwright::format::CelImage PatternCel(uint16_t width, uint16_t height, unsigned step);

inline constexpr uint16_t kPictureWidth = 8;
inline constexpr uint16_t kPictureHeight = 4;

// Colour i of the picture's 32-colour CMAP as 0x00RRGGBB: red 8i, green
// 0x80 + i, blue 0xFF - i.
uint32_t PictureColor(int index);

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

// Movies for the inspector's tests, written with the format library, with
// what their writer put where: the values the inspection must report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/movie_writer.h"

namespace fwtest {

// The rate the plugin plays a trigger's period at: half the PAL clock
// divided by the period, truncated.
inline uint32_t RateOfPeriod(uint32_t period) { return static_cast<uint32_t>(7093789.2 / (2.0 * period)); }

// The Amiga volume the linked files of MixedMovie live on.
inline constexpr const char* kMixedVolume = "Work";

// Linked and embedded resources of every kind, five frames:
//   backdrop 0: linked "Work:pics" "Sky", 16 x 8, 5 planes, ByteRun1, 32 colours, aspect 10:11;
//   backdrop 1: embedded, 8 x 2, 6 planes, raw, masking 2, 64 colours, aspect 20:22, pixels
//               kHighBackdropIndices;
//   cel set 0: embedded, cels 4 x 3 and 8 x 2;
//   sample 0: linked "Work:" "Bell", 8SVX of 301 bytes (302 kept) at 11025 Hz;
//   sample 1: embedded, 100 bytes at 8287 Hz;
//   frame 1 (6 ticks): backdrop 0, a cel in layer 0, sample 0 on channel 0 (volume 64, period
//     428), sample 1 on channel 1 (volume 32, period 214), and a trigger of volume 0 (period 999)
//     that starts nothing;
//   frame 2: a cel in layer 5, a palette record, cycling slot 0 from 20 to 45, sample 0 on
//     channel 2 (volume 40, period 300);
//   frame 3: the blank backdrop; frame 4 (10 ticks): backdrop 1; frame 5: nothing new.
struct MixedMovie {
    std::vector<uint8_t> bytes;
    std::vector<flickwright::format::VolumeFile> volumeFiles;
    uint64_t embeddedBackdropOffset = 0;
    uint64_t embeddedCelSetOffset = 0;
    uint64_t embeddedSoundOffset = 0;
};
MixedMovie MakeMixedMovie();

// The pixels of MixedMovie's backdrop 1, row after row.
inline constexpr uint8_t kHighBackdropIndices[16] = {0, 1, 2, 31, 32, 33, 40, 45, 46, 50, 63, 5, 5, 5, 5, 5};

// A movie whose frame count record is followed by nothing: it opens with
// frames that last 0 ms.
std::vector<uint8_t> CutShortMovie();

// An embedded backdrop (`picture`, a whole ILBM file) selected in frame 1
// of three frames of 6 ticks; `paletteInFrame3` adds a palette record there.
std::vector<uint8_t> PictureMovie(std::span<const uint8_t> picture, bool paletteInFrame3);

// An ILBM picture of `width` x `height` with `planes` planes and a CMAP of
// `colours` entries (colour i is (i, 2i, 3i) mod 256), pixels `indices`.
std::vector<uint8_t> PlainPicture(uint16_t width, uint16_t height, uint8_t planes, uint32_t colors,
                                  std::span<const uint8_t> indices);

// 32 palette words for a palette record.
std::array<uint16_t, 32> GreyPalette();

// Movies that each reach one cap of the README's Limits table.
struct CapMovie {
    std::string cap;  // the table's name of the cap
    std::vector<uint8_t> bytes;
};
std::vector<CapMovie> CapMovies();

}  // namespace fwtest

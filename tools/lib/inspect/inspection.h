// Looking inside a movie: a second, read-only open of it with the plugin's
// own code (linked as a static library), whose findings come out as plain
// records. Programs still play a movie through the loaded module; this
// tells them what the movie holds, which cap stopped it, and what in it will
// not show as its maker meant.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "posix_host/volume_answers.h"

namespace flickwright::inspect {

// A backdrop's BMHD aspect, xAspect:yAspect: the shape of its pixels.
struct PixelAspect {
    uint32_t x = 0;
    uint32_t y = 0;
};

// Where a backdrop, cel set or sample came from: embedded in the movie
// file, or linked through an Amiga path.
struct ResourceOrigin {
    bool embedded = false;
    uint64_t offset = 0;    // embedded: the byte of the movie file its file starts at
    std::string amigaPath;  // linked: the record's path and file name fields, as the movie holds them
    std::string name;
    std::string hostFile;   // linked: the file the host opened for it
};

struct BackdropEntry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t planes = 0;
    uint32_t compression = 0;
    uint32_t masking = 0;
    // The entries its CMAP gave (red, green, blue), at most 256.
    std::vector<std::array<uint8_t, 3>> colors;
    PixelAspect aspect;
    bool hasPixels = false;   // false: no BODY, drawn as colour index 0
    // How many of its pixels hold each palette index.
    std::array<uint64_t, 256> indexCounts{};
    // With Contents::kKept, when it has pixels: width × height palette
    // indices, row by row.
    std::vector<uint8_t> pixels;
    ResourceOrigin origin;
};

struct CelEntry {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    // With Contents::kKept, when it has pixels: width × height palette
    // indices, 0 transparent.
    std::vector<uint8_t> pixels;
};

struct CelSetEntry {
    std::vector<CelEntry> cels;
    // The words of the set file's own colour map (0x0RGB in the low 12
    // bits), as the file holds them: playback shows them nowhere.
    std::vector<uint16_t> colors;
    ResourceOrigin origin;
};

struct SampleEntry {
    uint32_t length = 0;  // bytes of sound
    uint32_t rate = 0;    // samples per second, as its VHDR gives it
    // The audio periods of the triggers that start it, in the order first used.
    std::vector<uint16_t> periods;
    // With Contents::kKept: its `length` signed 8-bit samples, as the mixer
    // plays them (the BODY's pad byte included).
    std::vector<uint8_t> data;
    ResourceOrigin origin;
};

// A volume the movie asked for, in the order asked.
struct VolumeRequest {
    std::string volume;                    // without its colon, as the movie holds it
    std::optional<std::string> directory;  // empty: the request was cancelled
};

enum class BackdropChoice { kNone, kBlank, kPicture };
enum class PaletteSource { kNone, kRecord, kBackdrop };

// A colour-cycling slot as a frame's record sets it.
struct CycleEntry {
    int32_t low = 0;
    int32_t high = 0;
    bool starts = false;  // the slot starts (or restarts) with this frame's range
    bool stops = false;
};

struct SoundStart {
    uint32_t channel = 0;
    uint32_t sample = 0;
    uint32_t rate = 0;  // samples per second, from the trigger's period
    uint32_t volume = 0;
};

inline constexpr size_t kLayers = 16;

struct FrameEntry {
    uint32_t number = 0;  // 1 to the frame count
    BackdropChoice backdropChoice = BackdropChoice::kNone;
    uint32_t backdrop = 0;  // for kPicture
    std::array<uint32_t, kLayers> celsPerLayer{};
    // The colour table the frame carries: its own palette record, or the
    // table of the backdrop it selects (paletteBackdrop; the blank one
    // when paletteBackdropBlank).
    PaletteSource palette = PaletteSource::kNone;
    uint32_t paletteBackdrop = 0;
    bool paletteBackdropBlank = false;
    uint32_t paletteColors = 0;
    bool cycling = false;  // a colour-cycling record applies to the frame
    std::array<CycleEntry, 4> cycles{};
    std::vector<SoundStart> sounds;
    uint32_t durationMs = 0;
    // Whether a video packet shows it when the movie plays from the start.
    bool shown = false;
};

// A cap of the README's "Limits" table that stopped the open.
struct LimitReached {
    std::string cap;    // the table's name for it
    std::string bound;  // its value, for a person
};

struct Inspection {
    bool opened = false;
    std::string error;  // one line, when the movie did not open
    std::optional<LimitReached> limit;
    // The stream as the open reported it.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lengthMs = 0;
    uint32_t videoFrames = 0;
    std::vector<BackdropEntry> backdrops;
    std::vector<CelSetEntry> celSets;
    std::vector<SampleEntry> samples;
    std::vector<VolumeRequest> volumes;  // also when the open failed
    std::vector<FrameEntry> frames;
};

// Whether an inspection copies the pixels of every picture and cel and the
// samples of every sound, for a program that takes a movie apart.
enum class Contents { kLeftOut, kKept };

// Opens `movie` with the plugin's code through the POSIX host, answering
// its volume requests from `answers` only (never a prompt), and closes it
// again. Every file it opens is closed when it returns. The host opens
// files beneath the directories answered, whether or not a program's open
// came first; its failure notes (posix_host::FirstFailure) then tell of
// this open.
Inspection InspectMovie(const std::string& movie, const posix_host::VolumeAnswers& answers,
                        Contents contents = Contents::kLeftOut);
// The same, answering through `volumes`, whose requests are then the
// inspection's: for a program whose only open is the inspection.
Inspection InspectMovie(const std::string& movie, posix_host::VolumeRequester& volumes,
                        Contents contents = Contents::kLeftOut);

// "reaches the cap on NAME, BOUND (see "Limits" in the README)", for a
// message about a movie.
std::string DescribeLimit(const LimitReached& limit);

// The pixel shape of the movie's first backdrop; empty without one or when
// its BMHD leaves either value 0.
std::optional<PixelAspect> FirstBackdropAspect(const Inspection& inspection);

// One line each, without a trailing newline: what in an opened movie will
// not show as its maker meant (an empty movie, frames that show black,
// backdrop pixels that are always black).
std::vector<std::string> DescribeWarnings(const Inspection& inspection);

}  // namespace flickwright::inspect

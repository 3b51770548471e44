// A movie description as a person writes it (a TOML file, read by
// ReadDescription): the palettes, pictures, cel sets and sounds by name, and
// what each frame or range of frames shows and plays. Names are resolved to
// numbers here; everything that needs the pictures and sounds themselves
// (cel counts, colours) is checked when the movie is built.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/diagnostic.h"

namespace flickwright::authoring {

// What the format holds: 32 colours a frame loads, 16 cel layers, 4 sound
// channels and 4 colour-cycling slots.
inline constexpr uint32_t kPaletteColors = 32;
inline constexpr uint32_t kLayers = 16;
inline constexpr uint32_t kChannels = 4;
inline constexpr uint32_t kCycleSlots = 4;

// `text` between double quotation marks, as messages name things.
inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Where a linked resource lives: the Amiga volume and the directories after
// its colon ("FW" and "backdrops" stand for FW:backdrops/NAME).
struct AmigaPlace {
    std::string volume;
    std::string directories;
};

// A file a description names, relative to the description's directory.
struct SourceFile {
    std::string path;
    SourcePosition position;
};

struct PaletteTable {
    std::string name;
    std::array<uint16_t, 32> colorWords{};  // 0x0RGB
    SourcePosition position;
};

// The entries of a picture's colour map unless its table gives them.
inline constexpr uint32_t kDefaultColorCount = 32;

struct BackdropTable {
    std::string name;
    SourceFile file;
    std::optional<uint32_t> palette;  // for a true-colour picture
    // Entries of the picture's colour map; kDefaultColorCount unless given.
    std::optional<uint32_t> colorCount;
    AmigaPlace place;
    SourcePosition position;
};

struct CelSetTable {
    std::string name;
    // One picture per cel, or one sheet cut into cells of cellWidth ×
    // cellHeight, left to right and top to bottom.
    std::vector<SourceFile> files;
    std::optional<SourceFile> sheet;
    uint32_t cellWidth = 0;
    uint32_t cellHeight = 0;
    std::optional<uint32_t> cellCount;
    // Each cel's offset, added to every placement of it; none by default.
    std::vector<std::array<int16_t, 2>> offsets;
    SourcePosition offsetsPosition;
    std::optional<uint32_t> palette;
    AmigaPlace place;
    SourcePosition position;
};

struct SoundTable {
    std::string name;
    SourceFile file;
    // Samples per second the sound is stored at; 0 keeps the file's own.
    uint32_t rate = 0;
    // The note the recording plays at its natural pitch, in semitones from
    // C0, for triggers that name notes.
    int32_t rootNote = 0;
    AmigaPlace place;
    SourcePosition position;
};

struct ScrollSettings {
    int16_t speed = 0;
    int16_t maxSpeed = 0;
    int16_t acceleration = 0;
    bool vertical = false;
};

struct CycleSettings {
    uint16_t slot = 0;
    uint16_t low = 0;
    uint16_t high = 0;
    bool reverse = false;
    bool start = true;  // or stop
};

// A sound started at the first frame of its table and then every `every`
// frames while the table's range lasts. It plays at `period`, or at each of
// `notes` in turn (round and round; an empty entry is a rest), or else at
// the sound's natural period.
struct SoundCue {
    uint32_t sample = 0;
    uint16_t channelMask = 1;
    uint16_t volume = 64;
    std::optional<uint16_t> period;
    std::vector<std::optional<int32_t>> notes;  // semitones from C0
    uint32_t every = 0;                         // 0: only at the first frame
    SourcePosition position;
};

// A cel placed in every frame of its table's range: the cels of `cels` in
// turn, each held for `hold` frames, starting at (x, y) and moving by (dx,
// dy) per frame, optionally wrapped into [wrapLow, wrapHigh).
struct CelTrack {
    uint32_t set = 0;
    std::vector<uint16_t> cels;  // cel numbers from 1
    SourcePosition celPosition;
    uint32_t hold = 1;
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
    std::optional<std::array<int32_t, 2>> wrapX;
    std::optional<std::array<int32_t, 2>> wrapY;
    uint16_t layer = 0;
};

// Backdrop number that shows no picture.
inline constexpr uint32_t kNoBackdrop = 0xFFFF;

struct FrameTable {
    uint32_t first = 1;
    uint32_t last = 1;
    std::optional<uint16_t> ticks;
    std::optional<uint32_t> backdrop;  // kNoBackdrop for none
    std::optional<uint32_t> palette;
    std::optional<ScrollSettings> scroll;
    std::vector<CycleSettings> cycles;
    std::vector<SoundCue> sounds;
    std::vector<CelTrack> cels;
    SourcePosition position;
};

struct Description {
    std::string file;  // what messages call the description
    std::string magic = "xFlickwright";
    uint32_t frameCount = 0;
    std::vector<PaletteTable> palettes;
    std::vector<BackdropTable> backdrops;
    std::vector<CelSetTable> celSets;
    std::vector<SoundTable> sounds;
    std::vector<FrameTable> frames;
};

// Reads a description from its text; `file` names it in messages. Throws
// AuthoringError naming the line and column of the first fault; adds what
// is allowed but probably not meant to `warnings`.
Description ReadDescription(std::string_view text, const std::string& file, Warnings& warnings);

// The Amiga's 12-bit colour of a 24-bit one: each component c becomes
// min(15, (c + 8) / 16), which plays back as that value times 16.
uint16_t AmigaColorWord(uint8_t red, uint8_t green, uint8_t blue);

// Ticks of 1/50 s for a display time in milliseconds, rounded.
uint32_t TicksOfMilliseconds(uint32_t ms);

// The period that plays `note` (semitones from C0) on a sound whose natural
// period `naturalPeriod` plays `rootNote`; 0 when it leaves 1 to 65535.
uint32_t PeriodOfNote(uint32_t naturalPeriod, int32_t rootNote, int32_t note);

// The rate a period plays at, as the plugin works it out (the low 16 bits of
// the PAL clock over twice the period), and the period nearest a rate.
uint32_t RateOfPeriod(uint32_t period);
uint32_t PeriodOfRate(uint32_t rate);

}  // namespace flickwright::authoring

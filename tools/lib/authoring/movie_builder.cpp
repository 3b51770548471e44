/*
 * Builds the bytes of a movie from a parsed description. The pictures, cel sheets and sounds are
 * loaded and converted first, because cel counts and natural periods are needed to settle the
 * frame tables. Those tables then become one set of records per frame plus runs of cel placements,
 * which are checked against the caps and written out through a single movie writer. Every step
 * gets the same shared context, which holds the description, the file reader and the message list.
 * Errors leave by exception at the first fault, while warnings and notes pile up and let the build
 * go on.
 */
#include "authoring/movie_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "authoring/amiga_fields.h"
#include "authoring/colour_mapping.h"
#include "authoring/png_io.h"
#include "authoring/sound_io.h"
#include "files/amiga_names.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/reference_rules.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"
#include "support/limits.h"

namespace flickwright::authoring {

namespace {

// Cels have five planes, so their indices run from 0 to 31; CutCel refuses an indexed picture that
// goes higher.
constexpr uint32_t kCelColors = 32;
// A cycling slot's mode that leaves it as it is, for the slots a frame's
// cycling record does not mention (0 would stop them).
constexpr uint16_t kCycleKeep = 3;
// A sound record with volume 0 changes nothing; 256 starts the sound with
// its low 8 bits, volume 0.
constexpr uint16_t kSilentVolume = 256;
// The pixel aspect ratio, x to y, written into the header of every backdrop.
constexpr uint8_t kBmhdAspectX = 10;
constexpr uint8_t kBmhdAspectY = 11;

// What every step of the build shares: where messages go.
struct Build {
    // All three are references: the description, the files and the warnings must outlive the
    // build. Because `warnings` is a reference, the const methods below can still add to it.
    const Description& description;
    const SourceFiles& files;
    Warnings& warnings;

    // Never returns, and callers lean on that: code after a failed check goes on as if the check
    // had held, with no branch of its own.
    [[noreturn]] void Fail(SourcePosition position, std::string message) const {
        throw AuthoringError({description.file, position, std::move(message)});
    }
    void Warn(SourcePosition position, std::string message) const {
        warnings.push_back({description.file, position, "warning: " + std::move(message)});
    }
    void Note(SourcePosition position, std::string message) const {
        warnings.push_back({description.file, position, "note: " + std::move(message)});
    }

    // Takes the whole file into memory. A failure is reported at the place where the description
    // names the file.
    std::vector<uint8_t> Read(const SourceFile& file) const {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!files.Read(file.path, bytes, error))
            Fail(file.position, "cannot read " + Quoted(file.path) + ": " + error);
        return bytes;
    }
    PngImage ReadPicture(const SourceFile& file) const {
        PngImage image;
        std::string error;
        if (!ReadPng(Read(file), image, error)) {
            Fail(file.position, Quoted(file.path) + " is not a PNG picture libpng can read: " + error);
        }
        return image;
    }
    // Without a palette of its own, a picture is mapped to the first one in the description. The
    // result refers into the description, so nothing is copied, and a given number must already be
    // a valid index.
    const std::array<uint16_t, 32>& PaletteFor(std::optional<uint32_t> palette, const SourceFile& file) const {
        if (palette) return description.palettes[*palette].colorWords;
        if (description.palettes.empty()) {
            Fail(file.position, Quoted(file.path) + " is a true-colour picture; give a [[palette]] to map it to");
        }
        return description.palettes[0].colorWords;
    }
    // Falls back to entry 0 just as PaletteFor does, so the message names the palette really used.
    // Call it only once PaletteFor has succeeded, since with no palettes there is no entry 0.
    std::string PaletteName(std::optional<uint32_t> palette) const {
        return Quoted(description.palettes[palette.value_or(0)].name);
    }
};

// A count equal to the cap passes; only one above it fails.
void CheckCount(const Build& build, size_t count, uint32_t cap, std::string_view kind, SourcePosition position) {
    if (count > cap) {
        build.Fail(position,
                   "more than " + std::to_string(cap) + " " + std::string(kind) + ", the cap of the README's Limits");
    }
}

// The 16-bit tests stand beside the area test because headers store each side in 16 bits. A
// picture 70000 wide would otherwise be recorded as 4464 wide, however small its area.
void CheckPictureSize(const Build& build, const SourceFile& file, uint32_t width, uint32_t height) {
    if (!PictureAreaFits(width, height) || width > 0xFFFF || height > 0xFFFF) {
        build.Fail(file.position, Quoted(file.path) + " is " + std::to_string(width) + " × " + std::to_string(height) +
                                      "; a picture has at most 2048 × 2048 pixels (the README's Limits)");
    }
}

// Both notes may appear for the same picture, and neither stops the build.
void ReportMapping(const Build& build, const SourceFile& file, const MappedPixels& mapped,
                   std::optional<uint32_t> palette) {
    if (mapped.quantised) {
        build.Note(file.position, Quoted(file.path) + " has colours that palette " + build.PaletteName(palette) +
                                      " lacks; it was quantised onto the palette's entries with libimagequant");
    }
    if (mapped.movedOffZero != 0) {
        build.Note(file.position, std::to_string(mapped.movedOffZero) + " opaque pixels of " + Quoted(file.path) +
                                      " have the colour of entry 0, which cels draw as transparent; they take the "
                                      "nearest other entry");
    }
}

// The planes a picture needs for its indices and its colour map.
uint8_t PlanesFor(uint32_t largestIndex, uint32_t colorCount) {
    // The larger of the two needs decides. Pixels up to 5 with 32 entries give 31 and so 5 planes;
    // a pixel of 40 gives 6. A count of 0 is handled apart because 0 - 1 would wrap to a huge
    // unsigned number. The result is at least 1, even for a picture that is all zeros, and at most
    // 8.
    const uint32_t largest = std::max(largestIndex, colorCount == 0 ? 0 : colorCount - 1);
    uint8_t planes = 1;
    while (planes < 8 && (1u << planes) <= largest) ++planes;
    return planes;
}

// The high indices are kept with the picture because whether they matter depends on the cycling
// ranges, which are known only when the timeline is settled; WarnAboutTimeline compares the two.
struct LoadedBackdrop {
    format::IlbmPicture picture;
    std::set<uint8_t> highIndices;  // indices of 32 and above that the pixels use
};

// An indexed picture keeps its pixel indices and its own colours, while a true-colour one is
// mapped to a palette and takes its colours from there. Both ways end with one index per pixel and
// a colour map, and share the header and encoding below.
LoadedBackdrop LoadBackdrop(const Build& build, const BackdropTable& entry) {
    const PngImage image = build.ReadPicture(entry.file);
    CheckPictureSize(build, entry.file, image.width, image.height);
    const uint32_t colorCount = entry.colorCount.value_or(kDefaultColorCount);
    std::vector<uint8_t> indices;
    std::vector<uint8_t> colorMap;
    if (image.indexed) {
        indices = image.indices;
        // The colour map gets exactly `colorCount` entries: a longer PNG palette is cut, a shorter
        // one is filled up with black. A count of 40 over a palette of 16 adds 24 black entries.
        for (uint32_t i = 0; i < colorCount; ++i) {
            const Rgb color = i < image.palette.size() ? image.palette[i] : Rgb{};
            colorMap.insert(colorMap.end(), color.begin(), color.end());
        }
    } else {
        const std::array<uint16_t, 32>& palette = build.PaletteFor(entry.palette, entry.file);
        MappedPixels mapped = MapToPalette(image.rgba, image.width, image.height, palette, MappedFor::kBackdrop);
        ReportMapping(build, entry.file, mapped, entry.palette);
        indices = std::move(mapped.indices);
        for (uint32_t i = 0; i < colorCount; ++i) {
            // A description's palette has only 32 entries, so any asked for beyond them are black.
            // The others are written as the colours the Amiga words play back as, not as the
            // picture's original ones.
            const std::array<uint8_t, 3> color =
                i < kPaletteColors ? PlayedColor(palette[i]) : std::array<uint8_t, 3>{};
            colorMap.insert(colorMap.end(), color.begin(), color.end());
        }
    }
    LoadedBackdrop loaded;
    uint32_t largest = 0;
    // One pass finds the largest index, which sets the plane count, and the indices that a frame's
    // palette cannot load.
    for (uint8_t index : indices) {
        largest = std::max<uint32_t>(largest, index);
        if (index >= kPaletteColors) loaded.highIndices.insert(index);
    }
    format::BitmapHeader& header = loaded.picture.header;
    header.width = static_cast<uint16_t>(image.width);
    header.height = static_cast<uint16_t>(image.height);
    header.planes = PlanesFor(largest, colorCount);
    // The header must name the same compression and plane count that EncodePlanarBody is given
    // below, or a reader would unpack the body wrongly.
    header.compression = static_cast<uint8_t>(format::BodyCompression::kByteRun1);
    header.xAspect = kBmhdAspectX;
    header.yAspect = kBmhdAspectY;
    header.pageWidth = static_cast<int16_t>(image.width);
    header.pageHeight = static_cast<int16_t>(image.height);
    // A count of 0 asks for no entries at all, so the colour map is left untouched.
    if (colorCount != 0) loaded.picture.colorMap = std::move(colorMap);
    loaded.picture.body = format::EncodePlanarBody(indices, image.width, image.height, header.planes,
                                                   {.compression = format::BodyCompression::kByteRun1});
    return loaded;
}

// The cels of one picture: the picture itself, or the cells of a sheet.
struct CelSource {
    // Not owned; it points into the description and serves to place messages. The rectangle is in
    // pixels of the decoded picture and must lie inside it, as CutCel copies rows without checking
    // the bounds again.
    const SourceFile* file;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

format::CelImage CutCel(const Build& build, const CelSetTable& entry, const PngImage& image, const CelSource& source) {
    format::CelImage cel{.width = static_cast<uint16_t>(source.width), .height = static_cast<uint16_t>(source.height)};
    // The sizes above were already cut to 16 bits, so this check has to come before the cel is
    // used; it looks at the full values in `source`.
    CheckPictureSize(build, *source.file, source.width, source.height);
    if (image.indexed) {
        // Pixels lie row after row, so each row of the cell is one unbroken stretch. In a sheet 64
        // wide, row 2 of the cell at (16, 8) starts at (8 + 2) × 64 + 16 = 656.
        for (uint32_t row = 0; row < source.height; ++row) {
            const auto start =
                image.indices.begin() + static_cast<std::ptrdiff_t>(size_t{source.y + row} * image.width + source.x);
            cel.indices.insert(cel.indices.end(), start, start + source.width);
        }
        // Only the pixels of this cell are looked at, so a high index elsewhere on a sheet does no
        // harm. An empty cel has no highest element, hence the test against end().
        const auto highest = std::max_element(cel.indices.begin(), cel.indices.end());
        if (highest != cel.indices.end() && *highest >= kCelColors) {
            build.Fail(source.file->position, Quoted(source.file->path) + " uses colour index " +
                                                  std::to_string(*highest) + "; cels have 5 planes, colours 0 to 31");
        }
        return cel;
    }
    // The same walk over rows as above, with four bytes to a pixel. Each cell is mapped by itself,
    // so one sheet can produce notes for several of its cells.
    std::vector<uint8_t> rgba;
    for (uint32_t row = 0; row < source.height; ++row) {
        const auto start =
            image.rgba.begin() + static_cast<std::ptrdiff_t>((size_t{source.y + row} * image.width + source.x) * 4);
        rgba.insert(rgba.end(), start, start + static_cast<std::ptrdiff_t>(source.width) * 4);
    }
    const std::array<uint16_t, 32>& palette = build.PaletteFor(entry.palette, *source.file);
    MappedPixels mapped = MapToPalette(rgba, source.width, source.height, palette, MappedFor::kCel);
    ReportMapping(build, *source.file, mapped, entry.palette);
    cel.indices = std::move(mapped.indices);
    return cel;
}

// The set file's own colour map, which players show nowhere but other
// programs may: the palette the cels were mapped to, or the picture's.
std::vector<uint16_t> SetColors(const Build& build, const CelSetTable& entry, const PngImage& first) {
    std::vector<uint16_t> colors;
    if (!first.indexed) {
        const auto& palette = build.PaletteFor(entry.palette, entry.sheet ? *entry.sheet : entry.files[0]);
        return {palette.begin(), palette.end()};
    }
    // Always gives 32 entries, with black where the picture's palette is shorter. LoadCelSet
    // relies on the result not being empty to tell that the colours are set.
    for (uint32_t i = 0; i < kCelColors; ++i) {
        const Rgb color = i < first.palette.size() ? first.palette[i] : Rgb{};
        colors.push_back(AmigaColorWord(color[0], color[1], color[2]));
    }
    return colors;
}

// Cels come from the cells of one sheet or from one picture each, and both ways go through CutCel.
// The order in which they are added gives the cel numbers that frame tables use, counted from 1.
format::SetFile LoadCelSet(const Build& build, const CelSetTable& entry) {
    format::SetFile set;
    if (entry.sheet) {
        const PngImage sheet = build.ReadPicture(*entry.sheet);
        // Whole cells only: what is left over at the right and bottom edges is ignored. A sheet of
        // 100 × 70 with cells of 32 × 32 has 3 columns and 2 rows, so 6 cells. Neither cell side
        // may be 0 here.
        const uint32_t columns = sheet.width / entry.cellWidth;
        const uint32_t rows = sheet.height / entry.cellHeight;
        const uint32_t cells = columns * rows;
        if (cells == 0) build.Fail(entry.sheet->position, Quoted(entry.sheet->path) + " is smaller than one cell");
        // Without a count every whole cell is used; a smaller count leaves out the last cells of
        // the sheet.
        const uint32_t count = entry.cellCount.value_or(cells);
        if (count > cells) {
            build.Fail(entry.position, "the sheet " + Quoted(entry.sheet->path) + " holds " + std::to_string(cells) +
                                          " cells, not " + std::to_string(count));
        }
        CheckCount(build, count, kMaxCelsPerSet, "cels in a set", entry.position);
        for (uint32_t i = 0; i < count; ++i) {
            // Left to right, then down. With 3 columns of 32 × 32 cells, i = 4 is column 1 of row
            // 1, at (32, 32).
            const CelSource source{&*entry.sheet, i % columns * entry.cellWidth, i / columns * entry.cellHeight,
                                   entry.cellWidth, entry.cellHeight};
            set.cels.push_back(CutCel(build, entry, sheet, source));
        }
        set.colors = SetColors(build, entry, sheet);
    } else {
        CheckCount(build, entry.files.size(), kMaxCelsPerSet, "cels in a set", entry.position);
        for (const SourceFile& file : entry.files) {
            const PngImage image = build.ReadPicture(file);
            set.cels.push_back(CutCel(build, entry, image, {&file, 0, 0, image.width, image.height}));
            // The first picture settles the colour map of the whole set; later ones may have other
            // palettes, which are not recorded.
            if (set.colors.empty()) set.colors = SetColors(build, entry, image);
        }
    }
    // Offsets are given for every cel or for none. This waits until the cels are cut, because the
    // size of a sheet decides how many there are.
    if (!entry.offsets.empty() && entry.offsets.size() != set.cels.size()) {
        build.Fail(entry.offsetsPosition, "\"offsets\" gives " + std::to_string(entry.offsets.size()) + " offsets for " +
                                             std::to_string(set.cels.size()) + " cels");
    }
    for (size_t i = 0; i < entry.offsets.size(); ++i) {
        set.cels[i].xOffset = entry.offsets[i][0];
        set.cels[i].yOffset = entry.offsets[i][1];
    }
    return set;
}

// The natural period is the one for the rate the sound is stored at; cues without a period or
// notes play at it, and notes are worked out from it.
struct LoadedSound {
    format::SoundFile file;
    uint32_t naturalPeriod = 0;
};

LoadedSound LoadSound(const Build& build, const SoundTable& entry) {
    DecodedSound sound;
    std::string error;
    if (!ReadSound(build.Read(entry.file), sound, error)) {
        build.Fail(entry.file.position, Quoted(entry.file.path) + " is not a sound libsndfile can read: " + error);
    }
    // A rate of 0 in the description means the file's own. The limit applies to whichever is
    // chosen, because the sound header stores the rate in 16 bits.
    const uint32_t rate = entry.rate != 0 ? entry.rate : sound.rate;
    if (rate > 0xFFFF) {
        build.Fail(entry.position, Quoted(entry.file.path) + " has " + std::to_string(rate) +
                                      " samples per second; give a \"rate\" of at most 65535");
    }
    if (!Resample(sound, rate, error))
        build.Fail(entry.file.position, "cannot resample " + Quoted(entry.file.path) + ": " + error);
    if (sound.samples.empty())
        build.Warn(entry.file.position, Quoted(entry.file.path) + " holds no samples; it plays as silence");
    // Measured after resampling, so a higher \"rate\" can push a sound over the cap and a lower
    // one can bring it under.
    if (sound.samples.size() > kMaxAllocationBytes) {
        build.Fail(entry.file.position,
                   Quoted(entry.file.path) + " is longer than the 64 MiB of one sound (the README's Limits)");
    }
    LoadedSound loaded;
    loaded.file.body = EightBitSamples(sound.samples);
    // The whole sound is declared as the part played once, so its length must match the body
    // exactly.
    loaded.file.header.oneShotHiSamples = static_cast<uint32_t>(loaded.file.body.size());
    loaded.file.header.samplesPerSec = static_cast<uint16_t>(rate);
    loaded.naturalPeriod = PeriodOfRate(rate);
    return loaded;
}

// Everything one frame's records say, settled from the frame tables.
struct FrameRecords {
    // An empty value means the frame writes no such record, which is not the same as a value of 0.
    std::optional<uint16_t> ticks;
    std::optional<uint32_t> backdrop;
    std::optional<uint32_t> palette;
    std::optional<ScrollSettings> scroll;
    std::array<std::optional<CycleSettings>, kCycleSlots> cycles;
    // A start as it will be written: the period is already chosen and a volume of 0 already
    // replaced by kSilentVolume. There is one per channel, so a frame cannot start two sounds on
    // the same channel.
    struct Start {
        uint32_t sample = 0;
        uint16_t volume = 0;
        uint16_t period = 0;
    };
    std::array<std::optional<Start>, kChannels> sounds;

    // BuildMovie writes nothing for a frame that is empty. A new field must be tested here too, or
    // a frame that sets only that field would lose its record.
    bool Empty() const {
        const auto none = [](const auto& entry) { return !entry.has_value(); };
        return !ticks && !backdrop && !palette && !scroll && std::all_of(cycles.begin(), cycles.end(), none) &&
               std::all_of(sounds.begin(), sounds.end(), none);
    }
};

// One cel drawn in one frame, with its position on the canvas before the
// cel's own offset is added.
struct Placement {
    // Counted from 1, so subtract 1 before indexing the set's cels.
    uint16_t cel = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t layer = 0;
};

// placements[k] belongs to frame first + k. The frame is not stored with each placement, so the
// list may have no gaps.
struct PlacementRun {
    uint32_t set = 0;
    uint32_t first = 0;
    std::vector<Placement> placements;  // one per frame from `first` on
    SourcePosition position;            // of the description's cel numbers
};

int32_t Wrapped(int64_t value, const std::optional<std::array<int32_t, 2>>& wrap) {
    if (!wrap) return static_cast<int32_t>(value);
    // The range is half open and must not be empty, since its span divides. C++ gives a negative
    // remainder for a negative value, so the span is added and the remainder taken again. In [-32,
    // 320), with a span of 352, 330 becomes -22 and -40 becomes 312.
    const int64_t span = (*wrap)[1] - (*wrap)[0];
    return static_cast<int32_t>((*wrap)[0] + (((value - (*wrap)[0]) % span) + span) % span);
}

int16_t CelCoordinate(const Build& build, const CelTrack& track, double start, double step, uint32_t k,
                      const std::optional<std::array<int32_t, 2>>& wrap) {
    // Each position is worked out from the start and rounded once, so slow movement is not lost:
    // from 10 at 0.4 per frame, k = 3 gives 11.2 and so 11, where rounding at every step would
    // stay at 10. Wrapping comes before the range check, so a wrapped track can run on for as long
    // as its range keeps it in bounds.
    const int32_t value = Wrapped(std::llround(start + step * k), wrap);
    if (value < INT16_MIN || value > INT16_MAX) {
        build.Fail(track.celPosition,
                   "a cel moves to " + std::to_string(value) + ", past the ±32767 a placement holds");
    }
    return static_cast<int16_t>(value);
}

PlacementRun PlaceTrack(const Build& build, const FrameTable& frame, const CelTrack& track,
                        const std::vector<format::SetFile>& sets) {
    const format::SetFile& set = sets[track.set];
    // Checked here rather than when the description is read, since only the loaded set knows its
    // cel count. Later code indexes the set by these numbers without looking again.
    for (uint16_t cel : track.cels) {
        if (cel > set.cels.size()) {
            build.Fail(track.celPosition, "cel " + std::to_string(cel) + " of set " +
                                              Quoted(build.description.celSets[track.set].name) + ", which has " +
                                              std::to_string(set.cels.size()) + " cels");
        }
    }
    PlacementRun run{.set = track.set, .first = frame.first, .position = track.celPosition};
    for (uint32_t k = 0; frame.first + k <= frame.last; ++k) {
        // Each cel is held for `hold` frames, then the list starts over: cels 1, 2, 3 held for 2
        // frames give 1, 1, 2, 2, 3, 3, 1. Neither `hold` nor the list's length may be 0.
        run.placements.push_back({track.cels[k / track.hold % track.cels.size()],
                                  CelCoordinate(build, track, track.x, track.dx, k, track.wrapX),
                                  CelCoordinate(build, track, track.y, track.dy, k, track.wrapY), track.layer});
    }
    return run;
}

// Writes the cue's starts straight into the records of the frames they fall on, which may be any
// in the table's range; `records` must therefore reach at least to the table's last frame.
void StartSounds(const Build& build, const FrameTable& frame, const SoundCue& cue,
                 const std::vector<LoadedSound>& sounds, std::vector<FrameRecords>& records) {
    const SoundTable& sound = build.description.sounds[cue.sample];
    const uint32_t natural = sounds[cue.sample].naturalPeriod;
    uint32_t start = 0;
    // `start` counts starts, not frames, and picks the note. With three notes every 4 frames over
    // frames 1 to 13, the starts at 1, 5, 9 and 13 take notes 0, 1, 2 and 0. A rest uses up its
    // turn as well.
    for (uint32_t at = frame.first; at <= frame.last; ++start) {
        std::optional<uint32_t> period = cue.period ? std::optional<uint32_t>(*cue.period) : natural;
        if (!cue.notes.empty()) {
            const std::optional<int32_t> note = cue.notes[start % cue.notes.size()];
            period = note ? std::optional<uint32_t>(PeriodOfNote(natural, sound.rootNote, *note)) : std::nullopt;
            // A rest leaves `period` without a value, which does not compare equal to 0, so only a
            // note out of range fails.
            if (period == 0u) build.Fail(cue.position, "a note of this sound lies outside the periods 1 to 65535");
        }
        // A rest records nothing: it does not silence the channel, and a start that another cue
        // put in this frame stays.
        if (period) {
            for (uint32_t channel = 0; channel < kChannels; ++channel) {
                // Bit n stands for channel n, so a mask of 5 starts channels 0 and 2. A later cue
                // replaces an earlier one on the same channel and frame.
                if ((cue.channelMask >> channel & 1) == 0) continue;
                records[at].sounds[channel] = FrameRecords::Start{
                    cue.sample, cue.volume == 0 ? kSilentVolume : cue.volume, static_cast<uint16_t>(*period)};
            }
        }
        // Without this, a step of 0 would never move past the first frame.
        if (cue.every == 0) break;
        at += cue.every;
    }
}

struct Timeline {
    std::vector<FrameRecords> frames;  // entry f for frame f; entry 0 unused
    std::vector<PlacementRun> runs;    // in the order they are drawn, the last on top
};

// Applies the frame tables in the order they are written. Where two set the same thing for the
// same frame, the later one wins, field by field, so a table may add to a frame without repeating
// what another said.
Timeline SettleFrames(const Build& build, const std::vector<format::SetFile>& sets,
                      const std::vector<LoadedSound>& sounds) {
    Timeline timeline;
    // One more than the frame count, so that frame numbers, which start at 1, index it directly.
    // It is not resized afterwards, which keeps the reference `first` valid while StartSounds
    // changes other entries.
    timeline.frames.resize(size_t{build.description.frameCount} + 1);
    for (const FrameTable& frame : build.description.frames) {
        FrameRecords& first = timeline.frames[frame.first];
        // These settings go only into the first frame of the table's range; just sounds and cels
        // reach the frames after it.
        if (frame.ticks) first.ticks = frame.ticks;
        if (frame.backdrop) first.backdrop = frame.backdrop;
        if (frame.palette) first.palette = frame.palette;
        if (frame.scroll) first.scroll = frame.scroll;
        for (const CycleSettings& cycle : frame.cycles) first.cycles[cycle.slot] = cycle;
        for (const SoundCue& cue : frame.sounds) StartSounds(build, frame, cue, sounds, timeline.frames);
        for (const CelTrack& track : frame.cels) timeline.runs.push_back(PlaceTrack(build, frame, track, sets));
    }
    return timeline;
}

// The cel pixels a placement draws: the cel, moved by its own offset,
// clipped to the canvas, as the plugin counts them for its cap.
uint64_t ClippedCelPixels(const format::CelImage& cel, const Placement& placement, uint32_t width, uint32_t height) {
    // Summed in 64 bits, so a position near the 16-bit limit plus an offset cannot overflow. On a
    // canvas of 352 × 240, a 32 × 32 cel at (340, -8) covers columns 340 to 351 and rows 0 to 23:
    // 12 × 24 = 288 pixels.
    const int64_t x = int64_t{placement.x} + cel.xOffset;
    const int64_t y = int64_t{placement.y} + cel.yOffset;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + cel.width, width);
    const int64_t bottom = std::min<int64_t>(y + cel.height, height);
    // A cel wholly outside the canvas has a negative or zero side; it must not reach the casts to
    // unsigned below.
    if (right <= left || bottom <= top) return 0;
    return static_cast<uint64_t>(right - left) * static_cast<uint64_t>(bottom - top);
}

void CheckCelDrawing(const Build& build, const Timeline& timeline, const std::vector<format::SetFile>& sets,
                     uint32_t width, uint32_t height) {
    // One running total per frame, across all runs. Overlapping cels count in full each time, as
    // every one is drawn. The error points at the run that takes the total over the cap, which
    // need not be the largest.
    std::vector<uint64_t> drawn(timeline.frames.size(), 0);
    for (const PlacementRun& run : timeline.runs) {
        for (size_t k = 0; k < run.placements.size(); ++k) {
            const Placement& placement = run.placements[k];
            const size_t frame = run.first + k;
            drawn[frame] += ClippedCelPixels(sets[run.set].cels[placement.cel - 1], placement, width, height);
            if (!CelDrawingFits(drawn[frame], uint64_t{width} * height)) {
                build.Fail(run.position, "frame " + std::to_string(frame) + " draws more than " +
                                             std::to_string(kMaxCelCoverage) +
                                             " × the canvas area of cel pixels, the cap of the README's Limits");
            }
        }
    }
}

void WarnAboutTimeline(const Build& build, const Timeline& timeline, const std::vector<LoadedBackdrop>& backdrops) {
    // Entry 1 exists only when the movie has at least one frame.
    if (build.description.frameCount > 0 && !timeline.frames[1].ticks) {
        build.Warn({}, "frame 1 has no display time; frames before the first \"ticks\" or \"ms\" are never shown");
    }
    // Gathers the ranges started anywhere in the movie, without regard to when a backdrop is
    // shown. An index is thus reported only if no range ever covers it; entries that stop a slot
    // do not count.
    std::set<uint32_t> cycled;
    for (const FrameRecords& frame : timeline.frames) {
        for (const auto& cycle : frame.cycles) {
            if (!cycle || !cycle->start) continue;
            for (uint32_t i = cycle->low; i <= cycle->high; ++i) cycled.insert(i);
        }
    }
    for (size_t i = 0; i < backdrops.size(); ++i) {
        for (uint8_t index : backdrops[i].highIndices) {
            if (cycled.count(index) != 0) continue;
            build.Warn(build.description.backdrops[i].position,
                       "backdrop " + Quoted(build.description.backdrops[i].name) + " uses colour index " +
                           std::to_string(index) +
                           ", which no cycling range reaches: frames load only entries "
                           "0 to 31, so it shows black");
            // One warning per backdrop is enough. The set is sorted, so the index named is the
            // lowest that no range reaches.
            break;
        }
    }
    for (size_t i = 1; i < backdrops.size(); ++i) {
        const auto& header = backdrops[i].picture.header;
        if (header.width != backdrops[0].picture.header.width || header.height != backdrops[0].picture.header.height) {
            build.Warn(build.description.backdrops[i].position,
                       "backdrop " + Quoted(build.description.backdrops[i].name) +
                           " differs in size from the first, whose size the canvas takes");
        }
    }
}

// No entry leaves the slot alone, while an entry that says stop writes only the mode and drops its
// range.
format::CycleSlot CycleSlotOf(const std::optional<CycleSettings>& cycle) {
    if (!cycle) return {.mode = kCycleKeep};
    if (!cycle->start) return {.mode = format::kCycleStop};
    return {.low = cycle->low,
            .high = cycle->high,
            .reverse = static_cast<uint16_t>(cycle->reverse),
            .mode = format::kCycleStart};
}

std::array<uint16_t, 32> PaletteWords(const Description& description, uint32_t palette) {
    return description.palettes[palette].colorWords;
}

// The frame is selected first, and the records after it belong to that frame.
void WriteFrameRecords(format::MovieWriter& movie, const Description& description, uint32_t number,
                       const FrameRecords& frame) {
    movie.FrameSelect(static_cast<uint16_t>(number));
    if (frame.ticks) movie.Duration(*frame.ticks);
    if (frame.backdrop) movie.BackdropSelect(static_cast<uint16_t>(*frame.backdrop));
    if (frame.palette) movie.Palette(PaletteWords(description, *frame.palette));
    if (frame.scroll) {
        movie.ScrollStart(frame.scroll->speed, frame.scroll->maxSpeed, frame.scroll->acceleration,
                          frame.scroll->vertical ? 1 : 0);
    }
    // A cycling record covers all four slots at once. A frame that starts only slot 2 therefore
    // also writes slots 0, 1 and 3, with the mode that keeps them as they are.
    if (std::any_of(frame.cycles.begin(), frame.cycles.end(), [](const auto& cycle) { return cycle.has_value(); })) {
        std::array<format::CycleSlot, 4> slots;
        for (uint32_t slot = 0; slot < kCycleSlots; ++slot) slots[slot] = CycleSlotOf(frame.cycles[slot]);
        movie.ColorCycling(slots);
    }
    // Channels that start the same sound the same way share one record.
    std::array<bool, kChannels> written{};
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        if (!frame.sounds[channel] || written[channel]) continue;
        const FrameRecords::Start& start = *frame.sounds[channel];
        uint16_t mask = 0;
        // Gathers this channel and any later one with the same sound, volume and period. If
        // channels 0 and 2 match, the mask is 1 + 4 = 5 and channel 2 is marked as written, so the
        // outer loop skips it.
        for (uint32_t other = channel; other < kChannels; ++other) {
            const auto& same = frame.sounds[other];
            if (same && same->sample == start.sample && same->volume == start.volume && same->period == start.period) {
                mask = static_cast<uint16_t>(mask | 1u << other);
                written[other] = true;
            }
        }
        movie.SoundTrigger(static_cast<uint16_t>(start.sample), start.volume, start.period, mask);
    }
}

// Within a layer the plugin draws the placement it read first on top, so
// runs are written from the topmost down.
void WritePlacements(format::MovieWriter& movie, const Timeline& timeline) {
    for (auto run = timeline.runs.rbegin(); run != timeline.runs.rend(); ++run) {
        // Runs can overlap in time and use different sets, so each one selects its own first frame
        // and set. No frame is selected between placements: they stand for consecutive frames.
        movie.FrameSelect(static_cast<uint16_t>(run->first));
        movie.CelSetSelect(static_cast<uint16_t>(run->set), 0, 0);
        for (const Placement& placement : run->placements) {
            movie.PlaceCel(placement.cel, placement.x, placement.y, placement.layer);
        }
    }
}

// Resources after the records that name them, embedded or linked.
class ResourceRecords {
public:
    // Keeps references only, so the build, the writer and the result must all outlive it.
    ResourceRecords(const Build& build, ResourceLayout layout, format::MovieWriter& movie, BuiltMovie& built)
        : build_(build), layout_(layout), movie_(movie), built_(built) {}

    // The tag picks the kind of resource: 'a' a backdrop, 'b' a cel set, 'j' a sound. Embedded
    // bytes go into the movie and the name and place are not used; linked bytes go to the list of
    // linked files, and the movie holds only the path and name.
    void Add(char tag, const std::string& name, const AmigaPlace& place, SourcePosition position,
             std::vector<uint8_t> bytes) {
        if (layout_ == ResourceLayout::kEmbedded) {
            if (tag == 'a') movie_.EmbeddedBackdrop(bytes);
            if (tag == 'b') movie_.EmbeddedCelSet(bytes);
            if (tag == 'j') movie_.EmbeddedSound(bytes);
            return;
        }
        const std::string amigaPath = *files::Utf8ToLatin1(place.volume + ":" + place.directories);
        const std::string amigaName = *files::Utf8ToLatin1(name);
        // A key for finding duplicates, never written out: FW:Sky/Dawn and fw:sky/dawn give the
        // same one. The cast to unsigned char is needed because Latin-1 letters may be negative as
        // char, which std::tolower does not allow.
        std::string folded = amigaPath + "/" + amigaName;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        // The description's checks are stricter than the plugin's rules; this
        // keeps the two from ever parting.
        const format::LinkedReference reference{.amigaPath = {amigaPath}, .name = {amigaName}};
        if (const std::optional<format::ReferenceFault> fault = format::FaultOf(reference)) {
            build_.Fail(position,
                        format::DescribeFault(*fault, reference, [](const std::string& text) { return Quoted(text); }));
        }
        // One set serves all kinds, so a backdrop and a sound with the same place and name clash
        // too, as they would be the same file.
        if (!names_.insert(folded).second) {
            build_.Fail(position, "a second file named " + Quoted(place.volume + ":" + place.directories + "/" + name) +
                                      " (Amiga names ignore letter case)");
        }
        if (tag == 'a') movie_.LinkedBackdrop(amigaPath, amigaName);
        if (tag == 'b') movie_.LinkedCelSet(amigaPath, amigaName);
        if (tag == 'j') movie_.LinkedSound(amigaPath, amigaName);
        // Without directories the path is the bare name, so that it does not begin with a slash.
        // It keeps the description's own text, not the Latin-1 form the movie holds.
        const std::string path = place.directories.empty() ? name : place.directories + "/" + name;
        built_.linkedFiles.push_back({place.volume, path, std::move(bytes)});
    }

private:
    const Build& build_;
    ResourceLayout layout_;
    format::MovieWriter& movie_;
    BuiltMovie& built_;
    std::set<std::string> names_;
};

}  // namespace

// Loads and checks before it writes: apart from the names of linked files, which are checked as
// they are added, the faults found here are thrown before the movie writer exists.
BuiltMovie BuildMovie(const Description& description, const SourceFiles& files, ResourceLayout layout,
                      Warnings& warnings) {
    const Build build{description, files, warnings};
    // The counts are checked before any file is read. The message points at the last entry, or at
    // the file as a whole if there is none.
    CheckCount(build, description.backdrops.size(), kMaxResourcesPerKind, "backdrops",
               description.backdrops.empty() ? SourcePosition{} : description.backdrops.back().position);
    CheckCount(build, description.celSets.size(), kMaxResourcesPerKind, "cel sets",
               description.celSets.empty() ? SourcePosition{} : description.celSets.back().position);
    CheckCount(build, description.sounds.size(), kMaxResourcesPerKind, "sounds",
               description.sounds.empty() ? SourcePosition{} : description.sounds.back().position);

    // Entry i of each list comes from entry i of the description's list. The loops below and the
    // numbers in cues and tracks depend on that order.
    std::vector<LoadedBackdrop> backdrops;
    for (const BackdropTable& entry : description.backdrops) backdrops.push_back(LoadBackdrop(build, entry));
    std::vector<format::SetFile> sets;
    for (const CelSetTable& entry : description.celSets) sets.push_back(LoadCelSet(build, entry));
    std::vector<LoadedSound> sounds;
    for (const SoundTable& entry : description.sounds) sounds.push_back(LoadSound(build, entry));

    const Timeline timeline = SettleFrames(build, sets, sounds);
    WarnAboutTimeline(build, timeline, backdrops);

    BuiltMovie built;
    // The first backdrop sets the canvas size, with 352 × 240 when there is none. The cel check
    // needs this size, so it follows.
    built.width = backdrops.empty() ? 352 : backdrops[0].picture.header.width;
    built.height = backdrops.empty() ? 240 : backdrops[0].picture.header.height;
    CheckCelDrawing(build, timeline, sets, built.width, built.height);
    format::MovieWriter movie(description.magic);
    movie.FrameCount(static_cast<uint16_t>(description.frameCount));
    if (layout == ResourceLayout::kEmbedded) movie.EmbeddedFiles();
    ResourceRecords resources(build, layout, movie, built);
    // Embedded pictures and sets have no pad bytes at all: a reader goes on
    // right after the BODY, and older readers take no pad anywhere. Linked
    // files are standard IFF, which other programs read too. A sound keeps
    // its pad byte either way: its loader consumes it.
    const format::Padding padding =
        layout == ResourceLayout::kLinked ? format::Padding::kStandard : format::Padding::kNone;
    // Resources are added in description order, the order in which the frame records number them.
    for (size_t i = 0; i < backdrops.size(); ++i) {
        const BackdropTable& entry = description.backdrops[i];
        resources.Add('a', entry.name, entry.place, entry.position, format::WriteIlbm(backdrops[i].picture, padding));
    }
    for (size_t i = 0; i < sets.size(); ++i) {
        const CelSetTable& entry = description.celSets[i];
        sets[i].padding = padding;
        resources.Add('b', entry.name, entry.place, entry.position, format::WriteSet(sets[i]));
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundTable& entry = description.sounds[i];
        resources.Add('j', entry.name, entry.place, entry.position, format::WriteSound(sounds[i].file));
    }
    // A frame where nothing changes gets no records of its own.
    for (uint32_t frame = 1; frame <= description.frameCount; ++frame) {
        if (!timeline.frames[frame].Empty()) WriteFrameRecords(movie, description, frame, timeline.frames[frame]);
    }
    // Placements come after the records of all frames, run by run rather than frame by frame,
    // because their order decides which cel is on top.
    WritePlacements(movie, timeline);
    movie.End();
    built.movie = movie.Take();
    return built;
}

}  // namespace flickwright::authoring

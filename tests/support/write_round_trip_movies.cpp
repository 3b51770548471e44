// Writes the movies that flickmake takes apart and builds again in the round
// trip test, with the format writers: every record kind, both magic words,
// embedded with and without pad bytes, and linked on two volumes.
//
//   write_round_trip_movies DIRECTORY
// writes embedded_padded.flick, embedded_unpadded.flick, and linked.flick
// with its files under volumes/Work and volumes/Sounds; undescribable.flick,
// which opens but cannot be described; and cap.flick, whose set of 1025
// cels passes the plugin's cap on cels per set.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace flickwright::format;

constexpr uint16_t kWidth = 40;
constexpr uint16_t kHeight = 24;

// A 40 × 24 picture using indices 0 to 39 (past the 32 a frame loads, which
// the cycling reaches) and a CMAP of 33 colours: 99 bytes, an odd chunk.
std::vector<uint8_t> Picture(Padding padding, uint8_t seed) {
    std::vector<uint8_t> indices;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) indices.push_back(static_cast<uint8_t>((x + y * 3 + seed) % 40));
    std::vector<uint8_t> colorMap;
    for (int i = 0; i < 33; ++i) {
        colorMap.insert(colorMap.end(), {static_cast<uint8_t>(i * 7 + seed), static_cast<uint8_t>(255 - i * 5),
                                           static_cast<uint8_t>(i * 3)});
    }
    IlbmPicture picture;
    picture.header = {.width = kWidth, .height = kHeight, .planes = 6, .compression = 1};
    picture.colorMap = colorMap;
    picture.body = EncodePlanarBody(indices, kWidth, kHeight, 6, {.compression = BodyCompression::kByteRun1});
    return WriteIlbm(picture, padding);
}

// Three cels; the first 3 × 3 (an odd BODY), one with offsets.
std::vector<uint8_t> CelSet(Padding padding) {
    SetFile set;
    for (uint16_t i = 0; i < 32; ++i) set.colors.push_back(static_cast<uint16_t>(i * 0x123 & 0x0FFF));
    set.cels.push_back({.width = 3, .height = 3, .indices = {1, 0, 2, 0, 3, 0, 4, 0, 5}});
    set.cels.push_back({.width = 8, .height = 4, .xOffset = -3, .yOffset = 5, .indices = std::vector<uint8_t>(32, 9)});
    CelImage striped{.width = 17, .height = 2};
    for (int i = 0; i < 34; ++i) striped.indices.push_back(static_cast<uint8_t>(i % 31 + 1));
    set.cels.push_back(striped);
    set.padding = padding;
    return WriteSet(set);
}

// 301 bytes (an odd BODY) of a falling ramp.
std::vector<uint8_t> Sound(uint16_t rate) {
    SoundFile sound;
    sound.header.samplesPerSec = rate;
    for (int i = 0; i < 301; ++i) sound.body.push_back(static_cast<uint8_t>(100 - i));
    return WriteSound(sound);
}

void AddFrames(MovieWriter& movie) {
    std::array<uint16_t, 32> day{};
    std::array<uint16_t, 32> night{};
    for (size_t i = 0; i < 32; ++i) {
        day[i] = static_cast<uint16_t>(i * 0x111 & 0x0FFF);
        night[i] = static_cast<uint16_t>(0xF000 | (31 - i) * 0x021);  // the top bits are ignored
    }
    std::array<CycleSlot, 4> start{};
    start[0] = {.low = 30, .high = 39, .mode = 1};
    start[1] = {.low = 2, .high = 5, .reverse = 1, .mode = 1};
    start[3] = {.mode = 3};
    std::array<CycleSlot, 4> stop{};  // modes 0: every slot stops
    stop[2] = {.low = 9, .high = 9, .mode = 1};

    // Records before the first frame select fill entry 0, which never shows.
    movie.FrameCount(6).Duration(50).CelSetSelect(0, 0, 0).PlaceCel(1, 0, 0, 0);
    movie.FrameSelect(1)
        .Palette(day)
        .BackdropSelect(0)
        .Duration(3)
        .ScrollStart(2, 6, 1, 0)
        .ColorCycling(start)
        .SoundTrigger(0, 64, 428, 0x05)
        .SoundTrigger(1, 256, 300, 0x02)
        .Ignored('m')
        .Ignored('v')
        .Ignored('x')
        .Ignored('q');
    // One "d" and a run of "e" records: one placement in each of frames 1 to
    // 4, with the origin and the cels' own offsets.
    movie.CelSetSelect(0, 5, -2)
        .PlaceCel(1, 1, 1, 0)
        .PlaceCel(0, -2, 20, 3)
        .PlaceCel(2, 30, 10, 3)
        .PlaceCel(3, 36, 0, 15);
    movie.FrameSelect(2).Duration(8).BackdropSelect(1).SoundTrigger(0, 40, 214, 0x08);
    // Two placements that overlap in one layer of frame 2: the one read first
    // is on top.
    movie.CelSetSelect(0, 0, 0).PlaceCel(2, 4, 4, 7);
    movie.CelSetSelect(0, 0, 0).PlaceCel(3, 0, 10, 7);
    movie.FrameSelect(3).BackdropSelect(kNoBackdropPicture).Palette(night).ColorCycling(stop);
    movie.FrameSelect(4).Palette(day).BackdropSelect(1).ScrollStart(-3, -5, -1, 1).Duration(12);
    movie.FrameSelect(5).ScrollStart(0, 0, 0, 0).SoundTrigger(1, 255, 161, 0x0F);
    // Frame 2 again: a later record for a frame already passed.
    movie.FrameSelect(2).SoundTrigger(1, 90, 500, 0x02);
    movie.FrameSelect(6).Duration(7);
}

std::vector<uint8_t> EmbeddedMovie(std::string_view magic, Padding padding) {
    MovieWriter movie(magic);
    movie.EmbeddedFiles()
        .EmbeddedBackdrop(Picture(padding, 0))
        .EmbeddedBackdrop(Picture(padding, 11))
        .EmbeddedCelSet(CelSet(padding))
        .EmbeddedSound(Sound(8287))
        .EmbeddedSound(Sound(0));
    AddFrames(movie);
    return movie.End().Take();
}

void WriteLinkedMovie(const fs::path& directory) {
    MovieWriter movie;
    movie.LinkedBackdrop("Work:pictures", "sky")
        .LinkedBackdrop("Work:pictures/old", "Sky")
        .LinkedCelSet("Work:", "cels.set")
        .LinkedSound("Sounds:effects", "ramp")
        .LinkedSound("Sounds:effects", "ramp too");
    AddFrames(movie);
    const std::vector<VolumeFile> files = {
        {"Work:pictures", "sky", Picture(Padding::kStandard, 0)},
        {"Work:pictures/old", "Sky", Picture(Padding::kStandard, 11)},
        {"Work:", "cels.set", CelSet(Padding::kStandard)},
        {"Sounds:effects", "ramp", Sound(8287)},
        {"Sounds:effects", "ramp too", Sound(0)},
    };
    const auto volumes = directory / "volumes";
    WriteFiles(
        LayOutVolumeTree({{"Work", (volumes / "Work").string()}, {"Sounds", (volumes / "Sounds").string()}}, files));
    WriteFile(directory / "linked.flick", movie.End().Take());

    // A frame that selects the first picture and then the second keeps the
    // first one's colours, which no description can say. The header (33
    // bytes), "w" (3), two linked "a" (289 each) and "c" (11) put the second
    // "f" at byte 630.
    MovieWriter mixed;
    mixed.FrameCount(1)
        .LinkedBackdrop("Work:pictures", "sky")
        .LinkedBackdrop("Work:pictures/old", "Sky")
        .FrameSelect(1)
        .BackdropSelect(0)
        .BackdropSelect(1)
        .Duration(6);
    WriteFile(directory / "undescribable.flick", mixed.End().Take());
}

std::vector<uint8_t> CapMovie() {
    SetFile set;
    set.cels.assign(1025, {.width = 1, .height = 1, .indices = {1}});
    MovieWriter movie;
    movie.FrameCount(1).EmbeddedFiles().EmbeddedCelSet(WriteSet(set));
    return movie.End().Take();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("usage: write_round_trip_movies DIRECTORY\n", stderr);
        return 2;
    }
    const fs::path directory = argv[1];
    WriteFile(directory / "embedded_padded.flick", EmbeddedMovie(kFlickwrightMagic, Padding::kStandard));
    WriteFile(directory / "embedded_unpadded.flick", EmbeddedMovie(kVignettiserMagic, Padding::kNone));
    WriteLinkedMovie(directory);
    WriteFile(directory / "cap.flick", CapMovie());
    return 0;
}

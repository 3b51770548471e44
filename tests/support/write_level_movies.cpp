// Writes the movies that the test command plays through the module of every
// processor level: the player's end-to-end movie, and a movie that takes
// each hot loop through its vector steps and their rests: 8-plane and
// 5-plane pictures of an odd size, ByteRun1 and raw, a palette whose upper
// entries fill up through colour cycling, cels of many widths cut by every
// edge, scrolls along both axes, and four channels of sound whose voices
// end within packets, crawl, or clip.
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"
#include "test_movie_helpers.h"

namespace {

namespace format = flickwright::format;

constexpr uint16_t kWidth = 333;
constexpr uint16_t kHeight = 199;

std::vector<uint8_t> Picture(uint8_t planes, format::BodyCompression compression) {
    std::vector<uint8_t> indices(size_t{kWidth} * kHeight);
    const size_t colors = size_t{1} << planes;
    for (size_t i = 0; i < indices.size(); ++i) {
        const size_t row = i / kWidth;
        indices[i] = static_cast<uint8_t>((row % 4 == 0 ? i / 9 + row : i * 37 + row * 11 + i / 5) % colors);
    }
    std::vector<uint8_t> colorMap;
    for (int i = 0; i < 32; ++i) colorMap.insert(colorMap.end(), {uint8_t(8 * i), uint8_t(255 - 5 * i), uint8_t(i)});
    format::IlbmPicture picture;
    picture.header.width = kWidth;
    picture.header.height = kHeight;
    picture.header.planes = planes;
    picture.header.compression = compression == format::BodyCompression::kByteRun1 ? 1 : 0;
    picture.colorMap = colorMap;
    picture.body = format::EncodePlanarBody(indices, kWidth, kHeight, planes, {.compression = compression});
    return format::WriteIlbm(picture);
}

// Cels 1 to 7: widths on both sides of the 64-pixel vector step, with holes.
constexpr std::array<uint16_t, 7> kCelWidths = {1, 17, 63, 64, 65, 130, 200};

std::vector<uint8_t> Cels() {
    format::SetFile set;
    for (size_t c = 0; c < kCelWidths.size(); ++c) {
        format::CelImage cel;
        cel.width = kCelWidths[c];
        cel.height = static_cast<uint16_t>(3 + 2 * c);
        cel.indices.resize(size_t{cel.width} * cel.height);
        for (size_t i = 0; i < cel.indices.size(); ++i) {
            cel.indices[i] = i % 7 == 3 ? 0 : static_cast<uint8_t>(1 + (i + c) % 31);
        }
        set.cels.push_back(std::move(cel));
    }
    return format::WriteSet(set);
}

std::vector<uint8_t> Sound(size_t length, int seed) {
    format::SoundFile sound;
    for (size_t i = 0; i < length; ++i) sound.body.push_back(static_cast<uint8_t>(i * (3 + seed) + 11 * seed));
    return format::WriteSound(sound);
}

// Amiga periods: 3546895 / period Hz.
constexpr uint16_t kSlowestPeriod = 65535;  // 54 Hz
constexpr uint16_t kFastPeriod = 124;       // 28604 Hz

std::vector<uint8_t> EveryFormMovie() {
    format::MovieWriter movie;
    movie.FrameCount(24).EmbeddedFiles();
    movie.EmbeddedBackdrop(Picture(8, format::BodyCompression::kByteRun1));
    movie.EmbeddedBackdrop(Picture(5, format::BodyCompression::kNone));
    movie.EmbeddedCelSet(Cels());
    for (const auto& [length, seed] : {std::pair{57, 0}, std::pair{175, 1}, std::pair{417, 2}, std::pair{9000, 3}}) {
        movie.EmbeddedSound(Sound(static_cast<size_t>(length), seed));
    }
    std::array<uint16_t, 32> palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint16_t>((i * 0x123 + 0x421) & 0xFFF);
    std::array<format::CycleSlot, 4> cycling{};
    cycling[0] = {20, 250, 0, 0, 1};
    cycling[1] = {100, 200, 0, 1, 1};
    cycling[2] = {1, 30, 0, 0, 1};
    for (uint16_t f = 1; f <= 24; ++f) {
        movie.FrameSelect(f);
        if (f == 1) movie.Duration(6).BackdropSelect(0).Palette(palette).ColorCycling(cycling).ScrollStart(3, 9, 1, 0);
        if (f < 12) {
            // Each frame lasts three packets: the short sounds end within
            // each of them and start again at the next.
            movie.SoundTrigger(0, 64, 428, 0x1).SoundTrigger(1, 64, 322, 0x2).SoundTrigger(2, 64, 214, 0x4);
            movie.SoundTrigger(3, 64, kFastPeriod, 0x8);
        }
        if (f == 12) {
            movie.BackdropSelect(1).ScrollStart(-2, -7, -1, 1);
            movie.SoundTrigger(1, 64, kSlowestPeriod, 0x2).SoundTrigger(3, 255, 161, 0x9);
        }
        if (f == 18) {
            palette[0] = 0xFFF;
            movie.Palette(palette);
        }
        for (uint16_t c = 1; c <= kCelWidths.size(); ++c) {
            const auto x = static_cast<int16_t>(((f * 37 + c * 53) % 420) - 60);
            const auto y = static_cast<int16_t>(((f * 11 + c * 29) % 230) - 15);
            movie.CelSetSelect(0, 0, 0).PlaceCel(c, x, y, static_cast<uint16_t>(c % 16));
        }
    }
    movie.End();
    return movie.Take();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_level_movies DIRECTORY\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path directory = argv[1];
        format::WriteFile(directory / "player.flk", fwtest::PlayerTestMovie());
        format::WriteFile(directory / "every_form.flk", EveryFormMovie());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_level_movies: %s\n", error.what());
        return 1;
    }
    return 0;
}

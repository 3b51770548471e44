// Writes a short demo movie with every resource embedded: a scrolling
// landscape under a colour-cycled rainbow sky, a spinning beach ball that
// bounces across it with its shadow, and a tone at every bounce.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_line/command_line.h"
#include "files/output_file.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace {

namespace command_line = flickwright::command_line;
namespace files = flickwright::files;
namespace format = flickwright::format;

constexpr int kWidth = 352;
constexpr int kHeight = 240;
constexpr uint16_t kFrames = 33;
constexpr uint16_t kTicksPerFrame = 6;
constexpr uint16_t kLastFrameTicks = 8;  // rounds the movie up to 4 s
constexpr int kBounceFrames = 11;

// Colour indices of the palette below.
constexpr uint8_t kWhite = 1;
constexpr uint8_t kFloorDark = 2;
constexpr uint8_t kFloorLight = 3;
constexpr uint8_t kShadow = 4;
constexpr uint8_t kRedShades = 5;    // four shades, darkest first
constexpr uint8_t kCreamShades = 9;  // four shades, darkest first
constexpr uint8_t kHillDark = 13;
constexpr uint8_t kHillLight = 14;
constexpr uint8_t kRainbow = 16;  // sixteen hues, the band that cycles
constexpr uint8_t kRainbowLast = 31;

constexpr std::array<uint16_t, 32> kPalette = {
    0x000, 0xFFF, 0x235, 0x468, 0x113, 0x500, 0x900, 0xD20, 0xF64, 0x554, 0x997,
    0xDDA, 0xFFE, 0x141, 0x283, 0x036, 0xF33, 0xF63, 0xF93, 0xFC3, 0xEF3, 0xAF3,
    0x6F3, 0x3F6, 0x3FA, 0x3EF, 0x3AF, 0x36F, 0x63F, 0x93F, 0xC3F, 0xF3C};

constexpr int kBallSize = 32;
constexpr int kShadowWidth = 36;
constexpr int kShadowHeight = 8;
constexpr int kBallCels = 4;
constexpr uint16_t kShadowCel = kBallCels + 1;
constexpr int kGroundY = 200;  // where the ball's bottom touches the floor

// The sky, hills and floor repeat every 176 pixels across, so the picture
// wraps seamlessly while it scrolls.
uint8_t LandscapePixel(int x, int y) {
    const double phase = 2 * std::numbers::pi * x / 176.0;
    const double hillTop = 125 + 12 * std::sin(phase) + 6 * std::sin(2 * phase);
    if (y < hillTop) return static_cast<uint8_t>(kRainbow + (x + y / 2) / 11 % 16);
    if (y < 170) return y < hillTop + 14 ? kHillLight : kHillDark;
    return (x / 22 + (y - 170) / 10) % 2 == 0 ? kFloorDark : kFloorLight;
}

std::vector<uint8_t> BackdropFile() {
    std::vector<uint8_t> indices;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) indices.push_back(LandscapePixel(x, y));
    std::vector<uint8_t> colorMap;
    for (const uint16_t word : kPalette) {
        colorMap.push_back(static_cast<uint8_t>((word >> 8 & 0xF) * 16));
        colorMap.push_back(static_cast<uint8_t>((word >> 4 & 0xF) * 16));
        colorMap.push_back(static_cast<uint8_t>((word & 0xF) * 16));
    }
    format::IlbmPicture picture;
    picture.header.width = kWidth;
    picture.header.height = kHeight;
    picture.header.planes = 5;
    picture.header.compression = 1;
    picture.header.pageWidth = kWidth;
    picture.header.pageHeight = kHeight;
    picture.colorMap = colorMap;
    picture.body = format::EncodePlanarBody(indices, kWidth, kHeight, 5,
                                            {.compression = format::BodyCompression::kByteRun1});
    return format::WriteIlbm(picture, format::Padding::kNone);
}

// A beach ball of six red and cream segments, turned by `turn` radians and
// lit from the top left, with a white highlight.
format::CelImage BallCel(double turn) {
    format::CelImage cel{.width = kBallSize, .height = kBallSize};
    const double radius = kBallSize / 2.0;
    for (int y = 0; y < kBallSize; ++y) {
        for (int x = 0; x < kBallSize; ++x) {
            const double dx = x + 0.5 - radius;
            const double dy = y + 0.5 - radius;
            if (dx * dx + dy * dy > radius * radius) {
                cel.indices.push_back(0);
                continue;
            }
            const double light = std::hypot(dx + 6, dy + 6);
            if (light < 3) {
                cel.indices.push_back(kWhite);
                continue;
            }
            const int shade = 3 - std::min(3, static_cast<int>(light / (radius * 1.6) * 4));
            const double angle = std::atan2(dy, dx) + std::numbers::pi + turn;
            const bool red = static_cast<int>(angle / (std::numbers::pi / 3)) % 2 == 0;
            cel.indices.push_back(static_cast<uint8_t>((red ? kRedShades : kCreamShades) + shade));
        }
    }
    return cel;
}

format::CelImage ShadowCel() {
    format::CelImage cel{.width = kShadowWidth, .height = kShadowHeight};
    for (int y = 0; y < kShadowHeight; ++y) {
        for (int x = 0; x < kShadowWidth; ++x) {
            const double dx = (x + 0.5) / (kShadowWidth / 2.0) - 1;
            const double dy = (y + 0.5) / (kShadowHeight / 2.0) - 1;
            cel.indices.push_back(dx * dx + dy * dy <= 1 ? kShadow : 0);
        }
    }
    return cel;
}

// The ball turns a third of its segment pattern from cel to cel, so the four
// cels loop without a jump.
std::vector<uint8_t> CelSetFile() {
    format::SetFile set;
    set.colors.assign(kPalette.begin(), kPalette.end());
    for (int i = 0; i < kBallCels; ++i) set.cels.push_back(BallCel(i * std::numbers::pi / 6));
    set.cels.push_back(ShadowCel());
    set.padding = format::Padding::kNone;
    return format::WriteSet(set);
}

// A decaying tone with a touch of its octave, 32 samples per cycle.
std::vector<uint8_t> SoundFile() {
    constexpr int kLength = 8000;
    format::SoundFile sound;
    sound.header.oneShotHiSamples = kLength;
    sound.header.samplesPerSec = 13964;
    sound.name = "bounce";
    for (int i = 0; i < kLength; ++i) {
        const double phase = 2 * std::numbers::pi * i / 32;
        const double envelope = std::min(1.0, i / 32.0) * std::exp(-i / 1600.0);
        const double value = 95 * envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase)) / 1.3;
        sound.body.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(value))));
    }
    return format::WriteSound(sound);
}

int16_t BallX(int frame) { return static_cast<int16_t>(10 + (frame - 1) * 9); }

// A parabola that touches the floor at frames 1, 12 and 23.
int16_t BallY(int frame) {
    const double t = ((frame - 1) % kBounceFrames) / double{kBounceFrames};
    return static_cast<int16_t>(std::lround(kGroundY - kBallSize - 110 * 4 * t * (1 - t)));
}

std::vector<uint8_t> DemoMovie() {
    format::MovieWriter movie;
    movie.FrameCount(kFrames)
        .EmbeddedFiles()
        .EmbeddedBackdrop(BackdropFile())
        .EmbeddedCelSet(CelSetFile())
        .EmbeddedSound(SoundFile());

    // Frame 1 sets up everything that later frames carry on with.
    std::array<format::CycleSlot, 4> cycling{};
    cycling[0] = {.low = kRainbow, .high = kRainbowLast, .mode = 1};
    movie.FrameSelect(1)
        .Duration(kTicksPerFrame)
        .BackdropSelect(0)
        .Palette(kPalette)
        .ColourCycling(cycling)
        .ScrollStart(1, 6, 1, 0);

    // One run of placements per layer: each places a cel in the next frame.
    movie.CelSetSelect(0, 0, 0);
    for (int frame = 1; frame <= kFrames; ++frame)
        movie.PlaceCel(static_cast<uint16_t>((frame - 1) % kBallCels + 1), BallX(frame), BallY(frame), 0);
    movie.CelSetSelect(0, 0, 0);
    for (int frame = 1; frame <= kFrames; ++frame)
        movie.PlaceCel(kShadowCel, static_cast<int16_t>(BallX(frame) - 2), kGroundY - kShadowHeight / 2, 1);

    // Every bounce: a tone on channel 0 and a higher, softer one on channel
    // 1 a frame later.
    for (int bounce = 1; bounce <= kFrames; bounce += kBounceFrames) {
        movie.FrameSelect(static_cast<uint16_t>(bounce)).SoundTrigger(0, 64, 254, 0x1);
        movie.FrameSelect(static_cast<uint16_t>(bounce + 1)).SoundTrigger(0, 40, 190, 0x2);
    }
    movie.FrameSelect(kFrames).Duration(kLastFrameTicks).End();
    return movie.Take();
}

// Written beside its name and renamed into place, so a run that fails
// leaves an existing file of that name as it was.
bool WriteMovie(const std::string& path, std::span<const uint8_t> movie, std::string& error) {
    auto output = files::OutputFile::Create(path, files::ExistingFile::kReplace, error);
    return output != nullptr && output->Write(movie) && output->Finish(error) && output->Commit(error);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the Flickwright demo movie: a scrolling, colour-cycled landscape with a bouncing beach "
                 "ball and a tone at every bounce, every resource inside the movie file.",
                 "flickwright_demo_movie"};
    command_line::AddVersionFlag(app);
    std::string path;
    app.add_option("FILE", path, "The movie file to write (a file of that name is replaced)")->required();
    if (const std::optional<int> status = command_line::Parse(app, argc, argv)) return *status;

    std::string error;
    try {
        if (WriteMovie(path, DemoMovie(), error)) return 0;
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    std::fprintf(stderr, "flickwright_demo_movie: %s\n", error.c_str());
    return 1;
}

// Writes the pictures and sounds of the demo movie (tools/demo/demo.toml)
// into a directory: a coast at dusk that scrolls, clouds, a boat, birds,
// palms, a foreground strip, a camp fire and a moon as cels, and the five
// instruments of its tune. Everything is drawn and synthesised here, so the
// movie needs no file from anywhere else.
//
// Every picture is an indexed PNG whose palette is the dusk palette below;
// the description's cycling ranges and its night palette follow the same
// index plan.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <numbers>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "authoring/png_io.h"
#include "authoring/sound_io.h"
#include "command_line/command_line.h"
#include "format/movie_writer.h"

namespace {

namespace authoring = flickwright::authoring;
namespace fs = std::filesystem;
using std::numbers::pi;

constexpr int kWidth = 352;
constexpr int kHeight = 240;

// The index plan. Cels draw index 0 as transparent.
constexpr uint8_t kWhite = 1;
constexpr uint8_t kSky = 2;       // six shades, the top of the sky first
constexpr uint8_t kWater = 8;     // six shades, cycled upwards
constexpr uint8_t kFire = 14;     // four shades, the hottest first, cycled downwards
constexpr uint8_t kStreaks = 18;  // six shades of glow (aurora at night), cycled upwards
constexpr uint8_t kFarRidge = 24;
constexpr uint8_t kNearRidge = 25;
constexpr uint8_t kCloudLight = 26;
constexpr uint8_t kCloudShade = 27;
constexpr uint8_t kRock = 28;
constexpr uint8_t kLeaves = 29;
constexpr uint8_t kWood = 30;
constexpr uint8_t kStar = 31;  // the sky's own colour at dusk: stars and moon show only at night

constexpr std::array<uint32_t, 32> kDusk = {
    0x101018, 0xF0F0E0, 0x202858, 0x403870, 0x704878, 0xA05870, 0xD07060, 0xF0A050, 0x103050, 0x204870, 0x306890,
    0x4088B0, 0x70B0D0, 0x305878, 0xF0F0A0, 0xF0C040, 0xE07020, 0xB03010, 0xF0B080, 0xF09070, 0xE07070, 0xC06080,
    0xE08090, 0xF0A0A0, 0x504060, 0x302840, 0xF0C0B0, 0xB08090, 0x282018, 0x305020, 0x603818, 0x202858};

using Indices = std::vector<uint8_t>;

struct Picture {
    int width;
    int height;
    Indices pixels;

    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
    void Set(int x, int y, uint8_t index) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = index;
    }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

void WritePicture(const fs::path& path, const Picture& picture) {
    authoring::PngImage image{.width = uint32_t(picture.width),
                              .height = uint32_t(picture.height),
                              .indexed = true,
                              .indices = picture.pixels};
    for (uint32_t color : kDusk)
        image.palette.push_back({uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)});
    flickwright::format::WriteFile(path, authoring::WritePng(image, true));
}

// Ordered dithering between two neighbouring shades, for smooth gradients.
bool Dither(int x, int y, double fraction) {
    static constexpr std::array<int, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    return fraction * 16 > kBayer[size_t((y & 3) * 4 + (x & 3))] + 0.5;
}

// A wave that repeats every kWidth pixels, so the backdrop wraps without a seam.
double Wave(int x, int periods, double phase = 0) { return std::sin(2 * pi * periods * x / kWidth + phase); }

// Hash noise in [0, 1), the same on every run.
double Noise(uint32_t a, uint32_t b) {
    uint32_t h = a * 374761393u + b * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0x1000000);
}

Picture Coast() {
    Picture picture(kWidth, kHeight);
    constexpr int kHorizon = 150;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t index;
            const double farTop = 104 + 14 * Wave(x, 2, 0.3) + 7 * Wave(x, 5, 1.1) + 3 * Wave(x, 11);
            const double nearTop = 124 + 10 * Wave(x, 3, 2.0) + 5 * Wave(x, 7, 0.5);
            if (y >= kHorizon) {
                // Ripples: gently wobbling bands of the cycled water shades,
                // finer towards the horizon.
                const double depth = (y - kHorizon) / double(kHeight - kHorizon);
                const double band = (y - kHorizon) * (0.45 + 0.2 * depth) + (0.6 + 1.6 * depth) * Wave(x, 5, y * 0.19) +
                                    0.5 * Wave(x, 11, y * 0.43);
                index = uint8_t(kWater + (int(std::floor(band)) % 6 + 6) % 6);
            } else if (y >= nearTop) {
                index = kNearRidge;
            } else if (y >= farTop) {
                index = kFarRidge;
            } else {
                const double shade = y / double(kHorizon) * 6;
                const int base = std::min(5, int(shade));
                index = uint8_t(kSky + std::min(5, base + (Dither(x, y, shade - base) ? 1 : 0)));
                if (y < 96 && Noise(uint32_t(x), uint32_t(y)) > 0.994) index = kStar;
                // Two long ribbons of glow across the sky (aurora at night),
                // along which the cycling runs.
                for (const double middle :
                     {30 + 10 * Wave(x, 2, 0.4) + 5 * Wave(x, 5, 1.3), 66 + 8 * Wave(x, 3, 2.2)}) {
                    const double half = 4 + 2.5 * Wave(x, 4, middle * 0.1);
                    if (std::fabs(y - middle) < half) index = uint8_t(kStreaks + (x / 5 + y / 3) % 6);
                }
            }
            picture.Set(x, y, index);
        }
    }
    return picture;
}

// Sets every pixel of `picture` to the index `shade` gives it, where that is
// not 0.
void Fill(Picture& picture, const std::function<int(int, int)>& shade) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int index = shade(x, y);
            if (index > 0) picture.Set(x, y, uint8_t(index));
        }
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

// Two puffy clouds side by side, each 80 × 28, lit from above.
Picture Clouds() {
    Picture sheet(160, 28);
    for (int cloud = 0; cloud < 2; ++cloud) {
        const double left = cloud * 80;
        Fill(sheet, [&](int x, int y) {
            if (x < left || x >= left + 80) return 0;
            const double u = x - left;
            const bool in = InEllipse(u, y, 40, 18, 36, 9) || InEllipse(u, y, 28 + cloud * 8, 12, 16, 10) ||
                            InEllipse(u, y, 50 - cloud * 4, 11, 13, 9);
            if (!in) return 0;
            return int(y > 18 ? kCloudShade : kCloudLight);
        });
    }
    return sheet;
}

// A sailing boat in two poses, rocking one way and back.
Picture Boat() {
    Picture sheet(80, 36);
    for (int pose = 0; pose < 2; ++pose) {
        const double tilt = pose == 0 ? -0.08 : 0.08;
        Fill(sheet, [&](int x, int y) {
            const int left = pose * 40;
            if (x < left || x >= left + 40) return 0;
            const double u = x - left - 20;
            const double v = y - 28 - tilt * u;
            if (v >= 0 && v < 6 && std::fabs(u) < 17 - v * 1.2) return int(kWood);
            if (std::fabs(u - 1 - tilt * (y - 28)) < 0.8 && y < 28 && y > 2) return int(kRock);
            const double w = u + tilt * (28 - y);
            if (y > 4 && y < 26 && w > 2 && w < 2 + (y - 4) * 0.7) return int(kWhite);
            if (y > 8 && y < 26 && w < -1 && w > -1 - (y - 8) * 0.5) return int(kCloudLight);
            return 0;
        });
    }
    return sheet;
}

// A gull in four wing positions, 24 × 14 each, dark against the sky.
Picture Birds() {
    Picture sheet(96, 14);
    static constexpr std::array<double, 4> kLift = {-5.5, -1.5, 3.5, -1.5};
    for (int pose = 0; pose < 4; ++pose) {
        for (int i = -11; i <= 11; ++i) {
            const double wing = std::fabs(i) / 11.0;
            const int y = int(std::lround(6 + kLift[size_t(pose)] * wing * wing + 2 * wing * (1 - wing)));
            for (int t = 0; t < (std::abs(i) < 4 ? 3 : 2); ++t) sheet.Set(pose * 24 + 12 + i, y + t, kRock);
        }
    }
    return sheet;
}

Picture Palm() {
    Picture palm(60, 96);
    for (int y = 20; y < 96; ++y) {
        const double centre = 30 + 6 * std::sin(y / 30.0);
        for (int x = int(centre) - 3; x <= int(centre) + 2; ++x) palm.Set(x, y, (y / 4) % 2 ? kWood : kRock);
    }
    for (int frond = 0; frond < 7; ++frond) {
        const double angle = pi * (0.05 + frond / 6.0 * 0.9);
        for (double r = 0; r < 28; r += 0.5) {
            const double droop = r * r / 60;
            const int x = int(30 + std::cos(angle) * r * (frond < 3 ? -1 : 1) * (frond == 3 ? 0.2 : 1));
            const int y = int(22 - std::sin(angle) * r * 0.6 + droop);
            for (int t = -1; t <= 1; ++t) palm.Set(x, y + t, kLeaves);
        }
    }
    return palm;
}

// A grassy shore with rocks along the bottom, 360 wide so that two side by
// side cover the screen however they are shifted.
Picture Ground() {
    Picture ground(360, 44);
    Fill(ground, [](int x, int y) {
        const double top = 16 + 5 * std::sin(x * 2 * pi / 120) + 3 * std::sin(x * 2 * pi / 45 + 1);
        if (y < top)
            return (Noise(uint32_t(x), 7) > 0.75 && y > top - 4 - 4 * Noise(uint32_t(x), 9)) ? int(kLeaves) : 0;
        const bool rock =
            InEllipse(x % 90, y, 30, top + 14, 16, 7) || InEllipse((x + 40) % 120, y, 70, top + 22, 22, 6);
        if (rock) return y < top + 12 + 4 * std::sin(x * 0.3) ? int(kCloudShade) : int(kRock);
        return (Noise(uint32_t(x / 2), uint32_t(y / 2)) > 0.8) ? int(kWood) : int(kLeaves);
    });
    return ground;
}

// Three flame shapes over crossed logs, 36 × 48 each, shaded by height with
// the fire's four cycled indices.
Picture Fire() {
    Picture sheet(108, 48);
    for (int pose = 0; pose < 3; ++pose) {
        Fill(sheet, [&](int x, int y) {
            const int left = pose * 36;
            if (x < left || x >= left + 36) return 0;
            const double u = x - left - 18;
            if (y >= 40)
                return std::fabs(std::fabs(u) - (y - 40) * 1.6) < 3 || std::fabs(u) < 15 - 2 * (y - 40) ? int(kWood)
                                                                                                        : 0;
            const double sway = 3.5 * std::sin(y * 0.3 + pose * 2.1);
            const double halfWidth = (y - 4) * 0.36 * (1 + 0.3 * std::sin(pose * 1.7 + y * 0.5));
            if (y < 4 || std::fabs(u - sway * (40 - y) / 40) > halfWidth) return 0;
            return int(kFire + std::clamp((40 - y) * 4 / 36 - (std::fabs(u) > halfWidth * 0.6 ? -1 : 0), 0, 3));
        });
    }
    return sheet;
}

Picture Moon() {
    Picture moon(28, 28);
    Fill(moon, [](int x, int y) {
        if (!InEllipse(x + 0.5, y + 0.5, 14, 14, 13, 13)) return 0;
        if (InEllipse(x, y, 9, 10, 3, 3) || InEllipse(x, y, 17, 17, 4, 3) || InEllipse(x, y, 18, 7, 2, 2)) {
            return int(kCloudShade);
        }
        return int(kStar);
    });
    return moon;
}

// Sounds: `seconds` of `voice(t)` at `rate`, written as 16-bit WAV.
void WriteSoundFile(const fs::path& path, uint32_t rate, double seconds, const std::function<double(double)>& voice) {
    std::vector<float> samples;
    for (uint32_t i = 0; i < uint32_t(seconds * rate); ++i) samples.push_back(float(voice(i / double(rate))));
    flickwright::format::WriteFile(path, authoring::WriteSixteenBitWav(samples, rate));
}

double Attack(double t, double seconds) { return std::min(1.0, t / seconds); }

void WriteSounds(const fs::path& directory) {
    // A round bass at C3, recorded at 22050 Hz (the description stores it at 8287).
    WriteSoundFile(directory / "bass.wav", 22050, 0.9, [](double t) {
        const double w = 2 * pi * 130.81 * t;
        return 0.9 * Attack(t, 0.005) * std::exp(-t / 0.35) *
               (0.65 * std::sin(w) + 0.25 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
    });
    // A plucked lead at C5.
    WriteSoundFile(directory / "lead.wav", 16574, 0.6, [](double t) {
        const double w = 2 * pi * 523.25 * t;
        const double tone = std::sin(w) + 0.4 * std::sin(2 * w) + 0.2 * std::sin(3 * w) + 0.1 * std::sin(5 * w);
        return 0.55 * Attack(t, 0.003) * std::exp(-t / 0.22) * tone;
    });
    // A soft bell at C4 for the chords: two-operator FM.
    WriteSoundFile(directory / "bell.wav", 11025, 1.0, [](double t) {
        const double w = 2 * pi * 261.63 * t;
        return 0.85 * Attack(t, 0.002) * std::exp(-t / 0.45) *
               std::sin(w + 1.8 * std::exp(-t / 0.25) * std::sin(2 * w));
    });
    // A kick: a sine that falls from 160 to 50 Hz.
    WriteSoundFile(directory / "kick.wav", 11025, 0.25, [](double t) {
        const double phase = 2 * pi * (50 * t + 110 * 0.04 * (1 - std::exp(-t / 0.04)));
        return 0.95 * Attack(t, 0.001) * std::exp(-t / 0.11) * std::sin(phase);
    });
    // A snare: noise over a short 180 Hz tone.
    WriteSoundFile(directory / "snare.wav", 22050, 0.2, [](double t) {
        const double noise = Noise(uint32_t(t * 22050), 3) * 2 - 1;
        return 0.8 * (0.65 * noise * std::exp(-t / 0.06) + 0.35 * std::sin(2 * pi * 180 * t) * std::exp(-t / 0.05));
    });
    // A closed hat: noise with its low end taken away, shorter than it sounds
    // but longer than a frame, so it never repeats within one.
    WriteSoundFile(directory / "hat.wav", 22050, 0.16, [](double t) {
        const auto n = uint32_t(t * 22050);
        const double high = (Noise(n, 5) - Noise(n + 1, 5));
        return 0.9 * high * std::exp(-t / 0.03);
    });
}

void WriteAssets(const fs::path& directory) {
    WritePicture(directory / "coast.png", Coast());
    WritePicture(directory / "clouds.png", Clouds());
    WritePicture(directory / "boat.png", Boat());
    WritePicture(directory / "birds.png", Birds());
    WritePicture(directory / "palm.png", Palm());
    WritePicture(directory / "ground.png", Ground());
    WritePicture(directory / "fire.png", Fire());
    WritePicture(directory / "moon.png", Moon());
    WriteSounds(directory);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the pictures and sounds of the Flickwright demo movie's description (demo.toml).",
                 "flickwright_demo_assets"};
    flickwright::command_line::AddVersionFlag(app);
    std::string directory;
    app.add_option("DIRECTORY", directory, "Where the PNG pictures and WAV sounds go (files there are replaced)")
        ->required();
    if (const std::optional<int> status = flickwright::command_line::Parse(app, argc, argv)) return *status;
    try {
        WriteAssets(directory);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flickwright_demo_assets: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Pictures written by netpbm's ppmtoilbm load to exactly the pixels that its
// ilbmtoppm reads back from the same file. Every colour of a test picture is
// distinct, so a pixel's RGB names its palette index.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "temporary_directory.h"
#include "movie/movie.h"
#include "movie/teardown.h"
#include "resources/backdrop.h"
#include "support/allocation.h"

namespace {

using flickwright::Backdrop;
using flickwright::Movie;
using fwtest::MemoryHost;
namespace hook = flickwright::allocation_hook;
namespace fs = std::filesystem;

// Runs the netpbm command-line tools and LoadBackdrop over the same generated pictures and
// compares the results pixel by pixel. For each case a PPM and a mask are written to a temporary
// directory, ppmtoilbm turns them into an ILBM, and ilbmtoppm turns that back into the expected
// RGB image. The same ILBM bytes then go through MemoryHost into a new Movie, whose backdrop is
// looked up through its own colour map. The fixture installs the host before the test and checks
// for leaked blocks after it.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Rows run top to bottom; pixels holds fewer than width * height entries when the file was
// malformed or cut short.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgb> pixels;
};

// Colour i of a picture: the blue component alone keeps all 256 distinct.
Rgb PaletteColor(uint32_t i) {
    // The casts wrap modulo 256: colour 10 is (381, 939, 10), stored as (125, 171, 10).
    return {static_cast<uint8_t>(i * 37 + 11), static_cast<uint8_t>(i * 91 + 29), static_cast<uint8_t>(i)};
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which ParsePpm turns into an image
    // without pixels.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // tool is started.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A binary PPM (P6) with maxval 255, as ilbmtoppm writes it.
RgbImage ParsePpm(const std::vector<uint8_t>& bytes) {
    RgbImage image;
    size_t at = 0;
    auto number = [&]() {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            // The comment skip stops on the newline, which the next round then passes as
            // whitespace.
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        uint32_t value = 0;
        while (at < bytes.size() && std::isdigit(bytes[at])) value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return image;
    at = 2;
    image.width = number();
    image.height = number();
    if (number() != 255) return {};
    // Exactly one byte is skipped, since a first sample of 10 or 35 would look like a newline or a
    // '#'.
    ++at;  // the one whitespace byte before the samples
    for (size_t i = 0; i < size_t{image.width} * image.height && at + 3 <= bytes.size(); ++i, at += 3) {
        image.pixels.push_back({bytes[at], bytes[at + 1], bytes[at + 2]});
    }
    return image;
}

// Each case keeps colors within 2^planes, as with 33 colours in 6 planes.
struct NetpbmCase {
    uint32_t width;
    uint32_t height;
    uint32_t planes;
    uint32_t colors;
    bool compress;
    bool mask;
};

class BackdropNetpbmTest : public ::testing::Test {
protected:
    void SetUp() override {
        hook::ResetAllocationHook();
        MemoryHost::Instance().Reset();
        flickwright::KeepHostApi(MemoryHost::Instance().table());
        ASSERT_FALSE(directory_.path().empty());
        dir_ = directory_.path();
    }
    void TearDown() override {
        // The test body's locals are gone by now, so every MovieGuard has already been destroyed.
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
    }

    // A tool that is not installed makes the shell return non-zero, so the test fails rather than
    // skips.
    static int Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

    fwtest::TemporaryDirectory directory_{"fw-netpbm"};
    fs::path dir_;
};

TEST_F(BackdropNetpbmTest, LoadsWhatIlbmtoppmReadsBack) {
    const NetpbmCase cases[] = {
        {16, 4, 1, 2, true, false},   {17, 3, 2, 4, false, false}, {5, 3, 3, 5, true, true},
        {7, 2, 4, 9, false, true},    {33, 5, 5, 32, true, false}, {40, 3, 6, 33, false, false},
        {31, 4, 7, 100, true, true},  {64, 4, 8, 256, true, false}, {23, 5, 8, 201, false, true},
        {1, 1, 1, 1, true, false},
    };
    for (const NetpbmCase& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " planes " +
                                 std::to_string(c.planes) + (c.compress ? " packed" : " raw") +
                                 (c.mask ? " masked" : "");
        std::string ppm = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
        std::string pbm = "P1\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                // With 5 colours, pixel (2, 1) gives 14 + 13 + 2 = 29, so colour 4.
                const Rgb color = PaletteColor((x * 7 + y * 13 + x * y) % c.colors);
                ppm += static_cast<char>(color.r);
                ppm += static_cast<char>(color.g);
                ppm += static_cast<char>(color.b);
                pbm += (x + y) % 3 == 0 ? "0 " : "1 ";
            }
        }
        WriteFile(dir_ / "in.ppm", ppm);
        WriteFile(dir_ / "mask.pbm", pbm);
        // The plane count is pinned because a picture may use fewer colours than its case names:
        // 23 × 5 has only 115 pixels, which 7 planes could hold, yet 8 are expected.
        const std::string options = std::string(c.compress ? " -compress" : " -nocompress") + " -maxplanes 8" +
                                    " -fixplanes " + std::to_string(c.planes) +
                                    (c.mask ? " -maskfile " + (dir_ / "mask.pbm").string() : "");
        const fs::path ilbm = dir_ / "out.ilbm";
        ASSERT_EQ(Run("ppmtoilbm" + options + " " + (dir_ / "in.ppm").string() + " > " + ilbm.string()), 0) << name;
        ASSERT_EQ(Run("ilbmtoppm " + ilbm.string() + " > " + (dir_ / "back.ppm").string()), 0) << name;
        const RgbImage expected = ParsePpm(ReadFile(dir_ / "back.ppm"));
        // This must stop the test on a short image, because the comparison below runs over
        // expected.pixels.
        ASSERT_EQ(expected.pixels.size(), size_t{c.width} * c.height) << name;

        MemoryHost::Instance().AddFile("picture", ReadFile(ilbm));
        const FwFileHandle file = flickwright::OpenFile("picture", 0, 0);
        const flickwright::MovieGuard movie(flickwright::AllocateMovie());
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(flickwright::LoadBackdrop(*movie, file), 1) << name;
        ASSERT_NE(movie->backdrops, nullptr) << name;
        // The movie is new for each case, so the head of the list is the record just loaded.
        const Backdrop& b = *movie->backdrops;
        EXPECT_EQ(b.width, c.width) << name;
        EXPECT_EQ(b.height, c.height) << name;
        EXPECT_EQ(b.nPlanes, c.planes) << name;
        EXPECT_EQ(b.masking, c.mask ? 1 : 0) << name;
        EXPECT_EQ(b.compression, c.compress ? 1 : 0) << name;
        ASSERT_NE(b.pixels, nullptr) << name;
        size_t mismatches = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            // Indices are not compared with the generated ones, as ppmtoilbm chooses the palette
            // order; only the colours must agree.
            const uint8_t index = b.pixels[i];
            const bool known = index < b.colorCount;
            const Rgb got = known ? Rgb{b.colors[index][0], b.colors[index][1], b.colors[index][2]} : Rgb{};
            // An index past the colour map counts as a mismatch and is never looked up.
            if (!known || !(got == expected.pixels[i])) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u) << name;
        flickwright::HostClose(file);
    }
}

}  // namespace

// Pictures and sounds as the authoring core takes them in: colours mapped
// onto a palette on their 12-bit values, cels that keep index 0 for
// transparency, and 8-bit sounds that keep every byte.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "authoring/colour_mapping.h"
#include "authoring/sound_io.h"

namespace flickwright::authoring {
namespace {

// Entry i is grey i (0x0iii) for i below 16, then bright reds with a touch
// of blue (0x0F0b), far from every grey.
std::array<uint16_t, 32> GreysThenReds() {
    std::array<uint16_t, 32> palette{};
    for (uint16_t i = 0; i < 32; ++i)
        palette[i] = i < 16 ? static_cast<uint16_t>(i * 0x111) : static_cast<uint16_t>(0xF00 | (i - 16));
    return palette;
}

std::vector<uint8_t> Rgba(std::initializer_list<std::array<uint8_t, 4>> pixels) {
    std::vector<uint8_t> bytes;
    for (const auto& pixel : pixels) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

TEST(ColorMapping, MatchesOnTwelveBitValuesWithoutQuantising) {
    // 0x38 rounds to 4 (56 + 8 = 64), 0x37 to 3; 0xF8 caps at 15.
    const auto mapped = MapToPalette(Rgba({{0x38, 0x38, 0x38, 255}, {0x37, 0x37, 0x37, 255}, {0xF8, 0xFF, 0xF8, 255}}),
                                     3, 1, GreysThenReds(), MappedFor::kBackdrop);
    EXPECT_FALSE(mapped.quantised);
    EXPECT_EQ(mapped.indices, (std::vector<uint8_t>{4, 3, 15}));
}

TEST(ColorMapping, CelsKeepIndexZeroForTransparency) {
    // Black is entry 0: opaque black takes the nearest other entry (grey
    // 1), transparent pixels take 0 whatever their colour.
    const auto mapped = MapToPalette(Rgba({{0, 0, 0, 255}, {0x20, 0x20, 0x20, 0}, {0x20, 0x20, 0x20, 255}}), 3, 1,
                                     GreysThenReds(), MappedFor::kCel);
    EXPECT_FALSE(mapped.quantised);
    EXPECT_EQ(mapped.movedOffZero, 1u);
    EXPECT_EQ(mapped.indices, (std::vector<uint8_t>{1, 0, 2}));
}

TEST(ColorMapping, ColorsOutsideThePaletteAreQuantisedOntoItsEntries) {
    // Pure green is in no entry; every pixel still gets an entry, and cels
    // never get 0 for an opaque pixel.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 64; ++i) {
        const auto shade = static_cast<uint8_t>(i * 4);
        rgba.insert(rgba.end(), {0, shade, 0, 255});
    }
    const auto mapped = MapToPalette(rgba, 8, 8, GreysThenReds(), MappedFor::kCel);
    EXPECT_TRUE(mapped.quantised);
    for (uint8_t index : mapped.indices) {
        EXPECT_GE(index, 1);
        EXPECT_LT(index, 32);
    }
}

TEST(SoundImport, EightBitSamplesComeBackByteForByte) {
    std::vector<uint8_t> bytes;
    for (int value = -128; value < 128; ++value) bytes.push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(ReadSound(WriteEightBitWav(bytes, 8287), sound, error)) << error;
    EXPECT_EQ(sound.rate, 8287u);
    ASSERT_TRUE(Resample(sound, 8287, error)) << error;
    EXPECT_EQ(EightBitSamples(sound.samples), bytes);
}

TEST(SoundImport, ResamplingChangesTheLengthByTheRatio) {
    DecodedSound sound{.rate = 22050, .samples = std::vector<float>(22050, 0.25f)};
    std::string error;
    ASSERT_TRUE(Resample(sound, 11025, error)) << error;
    EXPECT_NEAR(static_cast<double>(sound.samples.size()), 11025.0, 2.0);
    EXPECT_NEAR(sound.samples[5000], 0.25f, 0.01f);
    EXPECT_EQ(EightBitSamples(std::vector<float>{1.0f, -1.0f, 0.5f, -0.003f, -0.005f}),
              (std::vector<uint8_t>{127, 128, 64, 0, 255}));
}

TEST(SoundImport, AFileThatIsNoSoundGivesLibsndfilesReason) {
    DecodedSound sound;
    std::string error;
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'};
    EXPECT_FALSE(ReadSound(text, sound, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace flickwright::authoring

/*
 * Fills a picture, a cel set and a sound with fixed patterns and returns each as the bytes of its
 * format writer, passing the caller's padding through and sharing no state.
 */
#include "seed_resources.h"

#include "format/ilbm_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace fwfuzz {

using namespace flickwright::format;

std::vector<uint8_t> SeedPicture(Padding padding) {
    constexpr uint16_t kWidth = 16;
    constexpr uint16_t kHeight = 8;
    std::vector<uint8_t> indices(kWidth * kHeight);
    // Values 0 to 6 fit in 3 planes; since 16 % 7 is 2, successive rows differ.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 7);
    IlbmPicture picture;
    picture.header.width = kWidth;
    picture.header.height = kHeight;
    picture.header.planes = 3;
    picture.header.compression = 1;
    std::vector<uint8_t> colors(32 * 3);
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<uint8_t>(i * 8);
    picture.colorMap = colors;
    picture.extraChunks.push_back({"ANNO", {'b', 'g', '!'}});
    // The body is encoded apart from the header, so size, plane count and compression must match
    // the fields set above.
    picture.body = EncodePlanarBody(indices, kWidth, kHeight, 3, {.compression = BodyCompression::kByteRun1});
    return WriteIlbm(picture, padding);
}

std::vector<uint8_t> SeedCelSet(Padding padding) {
    SetFile set;
    set.colors = {0x000, 0xF00, 0x0F0, 0x00F};
    set.padding = padding;
    CelImage first;
    first.width = 5;
    first.height = 3;
    first.xOffset = -3;
    first.yOffset = 2;
    first.indices = {0, 1, 2, 3, 31, 4, 0, 0, 5, 6, 7, 8, 9, 0, 10};
    CelImage second;
    second.width = 4;
    second.height = 4;
    // Parentheses give 16 pixels of value 17; braces would give two elements, 16 and 17.
    second.indices = std::vector<uint8_t>(16, 17);
    set.cels = {first, second};
    return WriteSet(set);
}

std::vector<uint8_t> SeedSound(Padding padding) {
    SoundFile sound;
    sound.name = "boom";
    sound.padding = padding;
    // Wraps modulo 256: i = 7 gives 259, stored as 3.
    for (int i = 0; i < 101; ++i) sound.body.push_back(static_cast<uint8_t>((i * 37) & 0xFF));
    return WriteSound(sound);
}

}  // namespace fwfuzz

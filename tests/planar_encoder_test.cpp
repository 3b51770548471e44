// The test-side encoder that builds every bitplane fixture: its packer and
// its plane layout, checked against hand-worked bytes.
#include <gtest/gtest.h>

#include <vector>

#include "format/planar_encoder.h"

namespace {

using flickwright::format::BodyCompression;
using flickwright::format::BodyOptions;
using flickwright::format::EncodePlanarBody;
using flickwright::format::PackByteRun1Row;

struct PackCase {
    const char* name;
    std::vector<uint8_t> row;
    std::vector<uint8_t> packed;
};

// Parentheses pick the count-and-value constructor; braces would ask for a list of two elements.
std::vector<uint8_t> Repeated(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

// Neighbouring bytes always differ, so a row built here holds no run for the packer to find.
std::vector<uint8_t> Counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(PackByteRun1RowTest, PacksHandWorkedRows) {
    std::vector<uint8_t> longLiteral = {0x7F};
    for (uint8_t b : Counting(128)) longLiteral.push_back(b);
    longLiteral.push_back(0x00);
    longLiteral.push_back(128);
    // A control byte n up to 127 precedes n + 1 literal bytes; above 128 it repeats the next byte
    // 257 - n times, so 0xFE gives 3 and 0x81 gives 128. Of 130 equal bytes, the two left over are
    // too few for a run and go out as literals.
    const PackCase cases[] = {
        {"empty", {}, {}},
        {"single byte", {5}, {0x00, 5}},
        {"run of three", {1, 1, 1}, {0xFE, 1}},
        {"run inside literals", {1, 2, 2, 2, 3}, {0x00, 1, 0xFE, 2, 0x00, 3}},
        {"pair stays literal", {1, 1, 2}, {0x02, 1, 1, 2}},
        {"run longer than 128", Repeated(130, 7), {0x81, 7, 0x01, 7, 7}},
        {"literal longer than 128", Counting(129), longLiteral},
    };
    for (const PackCase& c : cases) EXPECT_EQ(PackByteRun1Row(c.row), c.packed) << c.name;
}

TEST(EncodePlanarBodyTest, SplitsRowsIntoWordAlignedPlanesThenMask) {
    // 17 pixels: 4 bytes per plane row. Pixel 0 is 1 (plane 0), pixel 16 is 3
    // (planes 0 and 1); the mask row marks all 17 pixels opaque.
    std::vector<uint8_t> pixels(17, 0);
    pixels[0] = 1;
    pixels[16] = 3;
    BodyOptions options;
    options.withMask = true;
    const std::vector<uint8_t> expected = {0x80, 0, 0x80, 0, 0, 0, 0x80, 0, 0xFF, 0xFF, 0x80, 0};
    EXPECT_EQ(EncodePlanarBody(pixels, 17, 1, 2, options), expected);

    // The mask option stays set. Each 4-byte plane row is packed on its own behind 0x03: joined,
    // the zero ending plane 0 and the two opening plane 1 would form a run of three.
    options.compression = BodyCompression::kByteRun1;
    const std::vector<uint8_t> packed = {0x03, 0x80, 0, 0x80, 0, 0x03, 0, 0, 0x80, 0, 0x03, 0xFF, 0xFF, 0x80, 0};
    EXPECT_EQ(EncodePlanarBody(pixels, 17, 1, 2, options), packed);
}

}  // namespace

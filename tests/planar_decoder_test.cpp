// Bitplane BODY data to one palette index per pixel, with hand-worked bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "resources/planar_decoder.h"
#include "support/cpu_features.h"
#include "support/allocation.h"
#include "format/planar_encoder.h"

namespace {

using flickwright::DecodePlanarBody;
using fwtest::HostOperation;
using fwtest::MemoryHost;
namespace hook = flickwright::allocation_hook;

struct DecodeResult {
    int32_t result;
    std::vector<uint8_t> pixels;
};

class PlanarDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        hook::ResetAllocationHook();
        MemoryHost::Instance().Reset();
        flickwright::KeepHostApi(MemoryHost::Instance().table());
    }
    void TearDown() override {
        hook::ResetAllocationHook();
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
    }

    // Decodes `body` as the whole of a file; `size` defaults to its length.
    static DecodeResult Decode(const std::vector<uint8_t>& body, int32_t width, int32_t height, int32_t planes,
                               int32_t masking, int32_t compression, std::optional<uint32_t> size = {}) {
        MemoryHost::Instance().AddFile("body", body);
        const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
        DecodeResult out;
        out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        out.result = DecodePlanarBody(file, size.value_or(static_cast<uint32_t>(body.size())), out.pixels.data(),
                                      width, height, planes, masking, compression);
        flickwright::HostClose(file);
        return out;
    }
};

struct DecodeCase {
    std::string name;
    int32_t width;
    int32_t height;
    int32_t planes;
    int32_t masking;
    int32_t compression;
    std::vector<uint8_t> body;
    std::vector<uint8_t> expected;
};

// Pixels given as a string of digits, one per pixel ('0' to '9').
std::vector<uint8_t> Digits(const std::string& text) {
    std::vector<uint8_t> pixels;
    for (char c : text) pixels.push_back(static_cast<uint8_t>(c - '0'));
    return pixels;
}

TEST_F(PlanarDecoderTest, DecodesHandWorkedBodies) {
    const DecodeCase cases[] = {
        // 17 pixels: 4 bytes per row; pixel 16 is the top bit of the third
        // byte, its other bits and the fourth byte lie beyond the width.
        {"width 17", 17, 1, 1, 0, 0, {0x80, 0x00, 0xC0, 0xFF}, Digits("10000000000000001")},
        // Below 8 pixels only the first byte's leading bits count.
        {"width 5, two planes", 5, 1, 2, 0, 0, {0xA8, 0xFF, 0x60, 0xFF}, Digits("12301")},
        {"raw with mask rows skipped", 8, 2, 1, 1, 0, {0xF0, 0x00, 0xFF, 0xFF, 0x0F, 0x00, 0xAA, 0xAA},
         Digits("1111000000001111")},
        {"packed with mask rows unpacked and dropped", 8, 2, 1, 1, 1,
         {0x01, 0xF0, 0x00, 0xFF, 0xFF, 0x01, 0x0F, 0x00, 0xFF, 0xAA}, Digits("1111000000001111")},
        {"masking 2 adds no rows", 8, 2, 1, 2, 0, {0xF0, 0x00, 0x0F, 0x00}, Digits("1111000000001111")},
        {"masking 3 adds no rows", 8, 2, 1, 3, 1, {0x01, 0xF0, 0x00, 0x01, 0x0F, 0x00}, Digits("1111000000001111")},
        {"-128 is a no-op", 8, 1, 1, 0, 1, {0x80, 0x01, 0xC3, 0x00}, Digits("11000011")},
        {"run of -1 writes twice", 16, 1, 1, 0, 1, {0xFF, 0x81}, Digits("1000000110000001")},
        {"literal 0 copies one byte", 16, 1, 1, 0, 1, {0x00, 0x80, 0x00, 0x01}, Digits("1000000000000001")},
        {"any non-zero compression packs", 16, 1, 1, 0, 7, {0xFF, 0x81}, Digits("1000000110000001")},
        {"planes 0 leaves zeros", 8, 1, 0, 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}, Digits("00000000")},
        {"five planes", 8, 1, 5, 0, 0, std::vector<uint8_t>(10, 0xFF), std::vector<uint8_t>(8, 31)},
        {"plane 8 never reaches the output", 8, 1, 9, 0, 0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, Digits("00000000")},
        {"eight planes plus one", 8, 1, 9, 0, 0, std::vector<uint8_t>(18, 0xFF), std::vector<uint8_t>(8, 255)},
        // Runs that pass the row's end are clipped; the next row starts fresh.
        {"replicate run overruns a row", 16, 2, 1, 0, 1, {0xFD, 0xFF, 0x01, 0x80, 0x01},
         Digits("11111111111111111000000000000001")},
        {"literal run overruns a row", 16, 2, 1, 0, 1, {0x03, 0xFF, 0xFF, 0xAA, 0xAA, 0x01, 0x80, 0x01},
         Digits("11111111111111111000000000000001")},
        {"128-byte replicate in the last row", 16, 1, 1, 0, 1, {0x81, 0xFF}, Digits("1111111111111111")},
        {"128-byte literal in the last row", 16, 1, 1, 0, 1,
         [] {
             std::vector<uint8_t> body(129, 0x01);
             body[0] = 0x7F;
             return body;
         }(),
         Digits("0000000100000001")},
        // Data that ends early leaves the remaining rows zero.
        {"raw body cut short", 16, 2, 1, 0, 0, {0xFF, 0xFF, 0xFF}, Digits("11111111111111111111111100000000")},
        {"literal cut short", 16, 1, 1, 0, 1, {0x7F, 0xFF}, Digits("1111111100000000")},
        {"replicate without its byte", 16, 1, 1, 0, 1, {0x01, 0xFF}, Digits("1111111100000000")},
        {"control byte missing", 8, 2, 1, 0, 1, {0x00, 0xFF}, Digits("1111111100000000")},
        {"width 0 consumes nothing", 0, 3, 4, 1, 1, {0xFF, 0xFF}, {}},
    };
    for (const DecodeCase& c : cases) {
        const DecodeResult decoded = Decode(c.body, c.width, c.height, c.planes, c.masking, c.compression);
        EXPECT_EQ(decoded.result, 1) << c.name;
        EXPECT_EQ(decoded.pixels, c.expected) << c.name;
    }
}

TEST_F(PlanarDecoderTest, SizeSmallerThanTheRowsUsesOnlyThoseBytes) {
    // The file holds a full row, but only the first byte is part of the BODY.
    const DecodeResult decoded = Decode({0xFF, 0xFF}, 16, 1, 1, 0, 0, 1);
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.pixels, Digits("1111111100000000"));
}

TEST_F(PlanarDecoderTest, ShortReadLeavesZeros) {
    // The BODY claims 8 bytes, the file ends after 2: the missing bytes read
    // as zeros, which packed are literal runs of a zero byte.
    const DecodeResult raw = Decode({0xFF, 0xFF}, 16, 2, 1, 0, 0, 8);
    EXPECT_EQ(raw.pixels, Digits("11111111111111110000000000000000"));
    const DecodeResult packed = Decode({0xFF, 0xFF}, 16, 2, 1, 0, 1, 8);
    EXPECT_EQ(packed.pixels, Digits("11111111111111110000000000000000"));
}

TEST_F(PlanarDecoderTest, OrsIntoTheDestinationAndWritesNothingElse) {
    MemoryHost::Instance().AddFile("body", {0x80, 0x00});
    const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
    // 9 pixels of picture followed by guard bytes that must stay untouched.
    std::vector<uint8_t> buffer = {2, 2, 2, 2, 2, 2, 2, 2, 2, 0xEE, 0xEE};
    EXPECT_EQ(DecodePlanarBody(file, 2, buffer.data(), 9, 1, 1, 0, 0), 1);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{3, 2, 2, 2, 2, 2, 2, 2, 2, 0xEE, 0xEE}));
}

TEST_F(PlanarDecoderTest, ReadsTheBodyWithOneReadAndStopsAfterIt) {
    // The BODY sits between other bytes of a file; packed data that ends
    // before every row is unpacked must still leave the file after size bytes.
    MemoryHost& host = MemoryHost::Instance();
    host.AddFile("file", {9, 9, 9, 0xFE, 0x55, 0x01, 0xAA, 0xAA, 7, 7});
    const FwFileHandle file = flickwright::OpenFile("file", 0, 0);
    flickwright::HostSeek(file, 3, FW_SEEK_START);
    host.ClearCalls();
    std::vector<uint8_t> pixels(32 * 2, 0);
    EXPECT_EQ(DecodePlanarBody(file, 5, pixels.data(), 32, 2, 1, 0, 1), 1);
    const std::vector<fwtest::HostCall> reads = host.CallsOf(HostOperation::kRead);
    ASSERT_EQ(host.calls().size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].count, 5u);
    EXPECT_EQ(reads[0].position, 3);
    EXPECT_EQ(host.PositionOf(file), 8);
    // Row 0: 0x55 three times, then a two-byte literal of which only the
    // first fits; row 1 finds no data left and stays zero.
    const std::vector<uint8_t> expected =
        Digits("0101010101010101010101011010101000000000000000000000000000000000");
    EXPECT_EQ(pixels, expected);
}

TEST_F(PlanarDecoderTest, FailedAllocationReadsAndWritesNothing) {
    MemoryHost& host = MemoryHost::Instance();
    host.AddFile("body", {0xFF, 0xFF, 0xFF, 0xFF});
    const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
    for (size_t failing : {1u, 2u}) {
        hook::ResetAllocationHook();
        hook::FailAllocationNumber(failing);
        host.ClearCalls();
        std::vector<uint8_t> pixels(16, 0);
        EXPECT_EQ(DecodePlanarBody(file, 4, pixels.data(), 16, 1, 2, 0, 0), 0) << failing;
        EXPECT_EQ(hook::GetAllocationStats().allocationsMade, failing);
        EXPECT_TRUE(host.calls().empty()) << failing;
        EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0)) << failing;
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u) << failing;
    }
}

TEST_F(PlanarDecoderTest, SizesBeyondTheCapsFailCleanly) {
    struct SizeCase {
        const char* name;
        int32_t width;
        int32_t height;
        int32_t planes;
        int32_t expected;
    };
    // The area cap is 2048 × 2048 pixels; 255 planes of a 2048 × 2048
    // picture need 255 × 2048 × 256 bytes, more than one block may hold.
    const SizeCase cases[] = {
        {"largest BMHD values", 65535, 65535, 255, 0},
        {"at the area cap", 2048, 2048, 1, 1},
        {"one row past the area cap", 2048, 2049, 1, 0},
        {"plane buffer too large", 2048, 2048, 255, 0},
    };
    MemoryHost& host = MemoryHost::Instance();
    host.AddFile("body", {0xFF, 0xFF});
    const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
    std::vector<uint8_t> pixels(2048 * 2048, 0);
    for (const SizeCase& c : cases) {
        host.ClearCalls();
        EXPECT_EQ(DecodePlanarBody(file, 2, pixels.data(), c.width, c.height, c.planes, 0, 0), c.expected) << c.name;
        EXPECT_EQ(host.CallsOf(HostOperation::kRead).size(), c.expected == 1 ? 1u : 0u) << c.name;
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u) << c.name;
    }
    // Only the picture at the cap was decoded: its first 16 pixels are set.
    EXPECT_EQ(pixels[15], 1);
    EXPECT_EQ(pixels[16], 0);
}

TEST_F(PlanarDecoderTest, DecodesWhatTheEncoderWrote) {
    // A 37 × 3 picture of 6 planes with every combination of options: the
    // encoder's rows are a separate account of the same layout.
    const uint32_t width = 37;
    const uint32_t height = 3;
    std::vector<uint8_t> picture(width * height);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 7 + i / 5) % 64);
    for (bool withMask : {false, true}) {
        for (auto compression : {flickwright::format::BodyCompression::kNone,
                                 flickwright::format::BodyCompression::kByteRun1}) {
            flickwright::format::BodyOptions options;
            options.withMask = withMask;
            options.compression = compression;
            const auto body = flickwright::format::EncodePlanarBody(picture, width, height, 6, options);
            MemoryHost::Instance().Reset();
            flickwright::KeepHostApi(MemoryHost::Instance().table());
            const DecodeResult decoded =
                Decode(body, width, height, 6, withMask ? 1 : 0, static_cast<int32_t>(compression));
            EXPECT_EQ(decoded.pixels, picture) << withMask << static_cast<int>(compression);
        }
    }
}

TEST_F(PlanarDecoderTest, EveryPlaneCountAndWidthMatchesTheEncoder) {
    // Each plane count has its own conversion, and rows are converted in
    // blocks of 8 and of 32 pixels with the rest done one by one, so widths
    // on both sides of each block size are covered, with runs of every kind
    // (the flat left part packs into replicate runs, the varied right part
    // into literals). Both the processor-specific and the portable
    // conversion must give the encoder's pixels.
    for (bool vector : {true, false}) {
        flickwright::AllowProcessorSpecificCode(vector);
        for (uint32_t planes = 1; planes <= 9; ++planes) {
            for (uint32_t width : {1u, 7u, 8u, 31u, 32u, 33u, 63u, 64u, 100u, 352u}) {
                const uint32_t height = 4;
                std::vector<uint8_t> picture(width * height);
                for (size_t i = 0; i < picture.size(); ++i) {
                    const size_t x = i % width;
                    const size_t value = x < width / 2 ? x / 20 + i / width : i * 37 + i / 3;
                    picture[i] = static_cast<uint8_t>(value % (planes >= 8 ? 256 : 1u << planes));
                }
                for (auto compression : {flickwright::format::BodyCompression::kNone,
                                         flickwright::format::BodyCompression::kByteRun1}) {
                    const auto body = flickwright::format::EncodePlanarBody(picture, width, height, planes,
                                                                            {.compression = compression});
                    MemoryHost::Instance().Reset();
                    flickwright::KeepHostApi(MemoryHost::Instance().table());
                    const DecodeResult decoded = Decode(body, static_cast<int32_t>(width), height,
                                                        static_cast<int32_t>(planes), 0,
                                                        static_cast<int32_t>(compression));
                    EXPECT_EQ(decoded.pixels, picture) << "vector " << vector << " planes " << planes << " width "
                                                       << width << " compression " << static_cast<int>(compression);
                }
            }
        }
    }
    flickwright::AllowProcessorSpecificCode(true);
}

TEST_F(PlanarDecoderTest, PackedDataEndingMidRowLeavesTheRestZero) {
    // Short runs may be stored as whole 16-byte blocks; when the data ends
    // mid-row, what such a block wrote past its run must not stay. Rows of
    // 32 bytes (256 pixels, one plane).
    struct EndCase {
        const char* name;
        std::vector<uint8_t> body;
        std::vector<uint8_t> rowBytes;  // the row as it must come out, then zeros
    };
    std::vector<uint8_t> literalThenNoOps = {0x01, 0xFF, 0x81};
    literalThenNoOps.insert(literalThenNoOps.end(), 14, 0x80);
    const EndCase cases[] = {
        {"2-byte literal, then only no-ops", literalThenNoOps, {0xFF, 0x81}},
        {"3-byte replicate run, then nothing", {0xFE, 0xC3}, {0xC3, 0xC3, 0xC3}},
    };
    for (const EndCase& c : cases) {
        const DecodeResult decoded = Decode(c.body, 256, 1, 1, 0, 1);
        std::vector<uint8_t> expected(256, 0);
        for (size_t x = 0; x < 8 * c.rowBytes.size(); ++x) expected[x] = (c.rowBytes[x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(decoded.result, 1) << c.name;
        EXPECT_EQ(decoded.pixels, expected) << c.name;
    }
}

}  // namespace

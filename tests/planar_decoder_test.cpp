// Bitplane BODY data to one palette index per pixel, with hand-worked bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "resources/planar_decoder.h"
#include "support/cpu_features.h"
#include "support/allocation.h"
#include "format/planar_encoder.h"

namespace {

using flickwright::DecodePlanarBody;
using flickwright::PlanarWork;
using flickwright::ReleasePlanarWork;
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

    // Decodes `body` as the whole of a file with the work buffers `work`;
    // `size` defaults to the body's length.
    static DecodeResult DecodeWith(PlanarWork& work, const std::vector<uint8_t>& body, int32_t width,
                                   int32_t height, int32_t planes, int32_t masking, int32_t compression,
                                   std::optional<uint32_t> size = {}) {
        MemoryHost::Instance().AddFile("body", body);
        const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
        DecodeResult out;
        out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        out.result = DecodePlanarBody(work, nullptr, file, size.value_or(static_cast<uint32_t>(body.size())),
                                      out.pixels.data(), width, height, planes, masking, compression);
        flickwright::HostClose(file);
        return out;
    }

    // The same with fresh work buffers, released afterwards, as the first
    // picture of an open has them.
    static DecodeResult Decode(const std::vector<uint8_t>& body, int32_t width, int32_t height, int32_t planes,
                               int32_t masking, int32_t compression, std::optional<uint32_t> size = {}) {
        PlanarWork work{};
        DecodeResult out = DecodeWith(work, body, width, height, planes, masking, compression, size);
        ReleasePlanarWork(work);
        return out;
    }

    // DecodePlanarBody on the file "body" with fresh work buffers, released
    // afterwards.
    static int32_t DecodeFile(FwFileHandle file, uint32_t size, uint8_t* destination, int32_t width, int32_t height,
                              int32_t planes, int32_t masking, int32_t compression) {
        PlanarWork work{};
        const int32_t result =
            DecodePlanarBody(work, nullptr, file, size, destination, width, height, planes, masking, compression);
        ReleasePlanarWork(work);
        return result;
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
    EXPECT_EQ(DecodeFile(file, 2, buffer.data(), 9, 1, 1, 0, 0), 1);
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
    EXPECT_EQ(DecodeFile(file, 5, pixels.data(), 32, 2, 1, 0, 1), 1);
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
        EXPECT_EQ(DecodeFile(file, 4, pixels.data(), 16, 1, 2, 0, 0), 0) << failing;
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
        EXPECT_EQ(DecodeFile(file, 2, pixels.data(), c.width, c.height, c.planes, 0, 0), c.expected) << c.name;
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

// The decoder as the format describes it, without any of the shortcuts of
// the real one: every plane row of every picture row unpacked in turn, into
// its own place, until the rows are done, whether or not data is left.
// The BODY is `size` bytes, of which the file delivers `data`; the rest
// reads as zeros, as after a short read.
std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& data, uint32_t size, uint32_t width, uint32_t height,
                                     uint32_t planes, int32_t masking, int32_t compression) {
    std::vector<uint8_t> source(size, 0);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), size), source.begin());
    const size_t rowBytes = (size_t{width} + 15) / 16 * 2;
    const uint32_t rowsPerLine = planes + (masking == 1 ? 1 : 0);
    // Only the planes that reach the output are kept; the others are
    // unpacked all the same.
    const uint32_t keptPlanes = std::min(planes, 8u);
    std::vector<uint8_t> planeBuffer(size_t{keptPlanes} * height * rowBytes, 0);
    std::vector<uint8_t> discarded(rowBytes);
    size_t at = 0;
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t p = 0; p < rowsPerLine; ++p) {
            uint8_t* row = p < keptPlanes ? planeBuffer.data() + (size_t{p} * height + r) * rowBytes : discarded.data();
            if (compression == 0) {
                for (size_t i = 0; i < rowBytes && at < source.size(); ++i) row[i] = source[at++];
            } else {
                int64_t owed = static_cast<int64_t>(rowBytes);
                size_t out = 0;
                while (owed > 0 && at < source.size()) {
                    const int32_t n = static_cast<int8_t>(source[at++]);
                    if (n >= 0) {
                        for (int32_t k = 0; k <= n && at < source.size(); ++k, ++out) {
                            const uint8_t byte = source[at++];
                            if (out < rowBytes) row[out] = byte;
                        }
                        owed -= n + 1;
                    } else if (n != -128) {
                        if (at >= source.size()) break;
                        const uint8_t byte = source[at++];
                        for (int32_t k = 0; k < 1 - n; ++k, ++out) {
                            if (out < rowBytes) row[out] = byte;
                        }
                        owed -= 1 - n;
                    }
                }
            }
        }
    }
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    for (uint32_t p = 0; p < keptPlanes; ++p) {
        for (uint32_t r = 0; r < height; ++r) {
            const uint8_t* planeRow = planeBuffer.data() + (size_t{p} * height + r) * rowBytes;
            for (uint32_t x = 0; x < width; ++x) {
                if ((planeRow[x / 8] >> (7 - x % 8) & 1) != 0) pixels[size_t{r} * width + x] |= uint8_t(1u << p);
            }
        }
    }
    return pixels;
}

// Bytes no encoder writes: control bytes of every kind, -128 among them,
// runs that pass the ends of their rows, all at random.
std::vector<uint8_t> GarbageBody(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> body(bytes);
    for (uint8_t& byte : body) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return body;
}

TEST_F(PlanarDecoderTest, MatchesAStraightforwardDecoderOnEveryShapeAndCut) {
    struct Shape {
        uint32_t width;
        uint32_t height;
        uint32_t planes;
        int32_t masking;
        bool tall = false;  // millions of plane rows: only the cuts that matter most, to keep the test quick
    };
    const Shape shapes[] = {
        {1, 65535, 255, 0, true},  // the tallest strip with the most planes
        {16, 1024, 255, 1}, {352, 240, 5, 0}, {37, 3, 6, 1},  {17, 5, 9, 0},    {640, 4, 8, 1},
        {256, 2, 1, 0},     {8, 3, 0, 1},     {0, 4, 3, 1},   {1000, 2, 8, 0}, {33, 7, 12, 1},
    };
    // One set of work buffers goes through the whole table, as an open keeps
    // it from picture to picture: it grows, shrinks its use and holds the
    // bytes of every BODY before.
    PlanarWork kept{};
    for (const Shape& shape : shapes) {
        std::vector<uint8_t> picture(size_t{shape.width} * shape.height);
        for (size_t i = 0; i < picture.size(); ++i) {
            const size_t x = i % std::max(shape.width, 1u);
            picture[i] = static_cast<uint8_t>(x < shape.width / 2 ? x / 9 + i / 300 : i * 37 + i / 3);
        }
        for (const int32_t compression : {0, 1}) {
            flickwright::format::BodyOptions options{.withMask = shape.masking == 1,
                                                     .compression = flickwright::format::BodyCompression(compression)};
            // Rows are packed each on its own, so the first rows of a tall
            // picture are encoded as a picture of those rows alone.
            const uint32_t encodedRows = shape.tall ? 64 : shape.height;
            const std::vector<uint8_t> encoded = flickwright::format::EncodePlanarBody(
                std::span<const uint8_t>(picture).first(size_t{shape.width} * encodedRows), shape.width, encodedRows,
                shape.planes, options);
            struct Body {
                const char* name;
                std::vector<uint8_t> data;
            };
            std::vector<Body> bodies = {{"encoded", encoded}};
            if (!shape.tall) bodies.push_back({"garbage", GarbageBody(std::min<size_t>(encoded.size(), 4000) + 3, shape.width)});
            for (const Body& body : bodies) {
                const auto full = static_cast<uint32_t>(body.data.size());
                // The data the file holds and the size the BODY claims: whole,
                // cut anywhere, empty, and claiming more than the file holds.
                std::vector<std::pair<uint32_t, uint32_t>> cuts = {{0, 0}, {full / 2, full / 2}, {0, full}, {full, full + 300}};
                if (!shape.tall) cuts.insert(cuts.end(), {{full, full}, {1, 1}, {full - full / 3, full}});
                for (const auto& [held, claimed] : cuts) {
                    SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" +
                                 std::to_string(shape.planes) + " masking " + std::to_string(shape.masking) +
                                 " compression " + std::to_string(compression) + " " + body.name + ", " +
                                 std::to_string(held) + " of " + std::to_string(claimed) + " bytes");
                    const std::vector<uint8_t> data(body.data.begin(), body.data.begin() + std::min(held, full));
                    const std::vector<uint8_t> expected = ReferenceDecode(data, claimed, shape.width, shape.height,
                                                                          shape.planes, shape.masking, compression);
                    const auto w = static_cast<int32_t>(shape.width);
                    const auto h = static_cast<int32_t>(shape.height);
                    const auto p = static_cast<int32_t>(shape.planes);
                    const DecodeResult fresh = Decode(data, w, h, p, shape.masking, compression, claimed);
                    EXPECT_EQ(fresh.result, 1);
                    EXPECT_TRUE(fresh.pixels == expected);
                    // The kept buffers, just filled with 0xFF bytes by a BODY of
                    // the claimed size: what the short read leaves must still
                    // read as zeros.
                    DecodeWith(kept, std::vector<uint8_t>(claimed, 0xFF), w, h, p, shape.masking, compression);
                    const DecodeResult reused = DecodeWith(kept, data, w, h, p, shape.masking, compression, claimed);
                    EXPECT_EQ(reused.result, 1);
                    EXPECT_TRUE(reused.pixels == expected);
                }
            }
        }
    }
    ReleasePlanarWork(kept);
}

// The work buffers are charged at their high-water mark: a run of pictures
// costs the budget what its largest BODY and its widest row buffer take,
// however many pictures there are.
TEST_F(PlanarDecoderTest, ChargesItsBuffersAtTheirHighWaterMark) {
    MemoryHost::Instance().AddFile("body", GarbageBody(3000, 7));
    struct Picture {
        uint32_t bodyBytes;
        int32_t width;
        int32_t planes;
    };
    const Picture pictures[] = {{100, 16, 1}, {40, 320, 5}, {3000, 64, 2}, {3000, 64, 2}, {10, 8, 8}, {2999, 320, 5}};
    constexpr uint64_t kBudget = 100000;
    flickwright::AllocationBudget budget{kBudget};
    PlanarWork work{};
    size_t allocations = 0;
    for (const Picture& picture : pictures) {
        const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
        std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * 2);
        const size_t before = hook::GetAllocationStats().allocationsMade;
        EXPECT_EQ(DecodePlanarBody(work, &budget, file, picture.bodyBytes, pixels.data(), picture.width, 2,
                                   picture.planes, 0, 1),
                  1);
        allocations += hook::GetAllocationStats().allocationsMade - before;
        flickwright::HostClose(file);
        EXPECT_EQ(kBudget - budget.remaining, work.source.highWater + work.rows.highWater);
    }
    EXPECT_EQ(work.source.highWater, 3000u);
    EXPECT_EQ(work.source.size, 3000u);
    EXPECT_EQ(work.rows.highWater, work.rows.size);
    // Blocks are made only when a picture needs more than the largest so
    // far: the first picture's two, then the 3000-byte BODY, and the row
    // buffers of 5 planes of 320 pixels and of 8 planes of 8.
    EXPECT_EQ(allocations, 5u);
    ReleasePlanarWork(work);
    EXPECT_EQ(work.source.highWater, 0u);

    // A BODY the budget cannot cover beside the buffers fails like any
    // other allocation: nothing is read.
    flickwright::AllocationBudget small{50};
    MemoryHost::Instance().ClearCalls();
    const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
    std::vector<uint8_t> pixels(16, 0);
    EXPECT_EQ(DecodePlanarBody(work, &small, file, 51, pixels.data(), 16, 1, 1, 0, 1), 0);
    EXPECT_TRUE(MemoryHost::Instance().CallsOf(HostOperation::kRead).empty());
    EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0));
    flickwright::HostClose(file);
    ReleasePlanarWork(work);
}

// A BODY of more than 1 MiB does not stay in the work buffers after its
// picture: it was claimed, not necessarily delivered, and clearing it for
// the next picture would cost what the claim says.
TEST_F(PlanarDecoderTest, KeepsOnlyModestSourceBlocks) {
    MemoryHost::Instance().AddFile("body", {0x01, 0xF0, 0x0F});
    PlanarWork work{};
    std::vector<uint8_t> pixels(16, 0);
    for (const uint32_t size : {uint32_t{1} << 20, (uint32_t{1} << 20) + 1, 3u}) {
        const FwFileHandle file = flickwright::OpenFile("body", 0, 0);
        std::fill(pixels.begin(), pixels.end(), 0);
        EXPECT_EQ(DecodePlanarBody(work, nullptr, file, size, pixels.data(), 16, 1, 1, 0, 1), 1);
        flickwright::HostClose(file);
        EXPECT_EQ(work.source.data != nullptr, size <= (uint32_t{1} << 20)) << size;
        EXPECT_EQ(pixels, Digits("1111000000001111")) << size;
    }
    EXPECT_EQ(work.source.highWater, (size_t{1} << 20) + 1);
    ReleasePlanarWork(work);
}

}  // namespace

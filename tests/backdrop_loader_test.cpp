// ILBM pictures read into Backdrop records: the chunk walk, where it leaves
// the file, pad bytes after odd chunks, and every way memory can run out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resource_loader_fixture.h"
#include "resources/backdrop.h"
#include "format/ilbm_writer.h"
#include "format/planar_encoder.h"

namespace {

using flickwright::Backdrop;
using flickwright::LoadBackdrop;
using flickwright::format::ByteWriter;
using flickwright::format::IlbmPicture;
using flickwright::format::Padding;
using fwtest::HostOperation;
namespace hook = flickwright::allocation_hook;
namespace format = flickwright::format;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A picture of `width` × `height` whose pixel i is (i * 3 + i / 7) mod 2^planes.
std::vector<uint8_t> TestPicture(uint32_t width, uint32_t height, uint32_t planes) {
    std::vector<uint8_t> pixels(size_t{width} * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 3 + i / 7) % (1u << planes));
    return pixels;
}

std::vector<uint8_t> ColorMap(uint32_t entries) {
    std::vector<uint8_t> map;
    for (uint32_t i = 0; i < entries; ++i) {
        map.push_back(static_cast<uint8_t>(i));
        map.push_back(static_cast<uint8_t>(255 - i));
        map.push_back(static_cast<uint8_t>(i * 7));
    }
    return map;
}

class BackdropLoaderTest : public fwtest::ResourceLoaderTest {
protected:
    // Opens `bytes` as a file and loads it, with the call log cleared first.
    int32_t Load(const std::vector<uint8_t>& bytes) {
        file_ = OpenBytes(bytes, "picture");
        return LoadBackdrop(movie(), file_);
    }

    int64_t Position() const { return host().PositionOf(file_); }
    Backdrop* LastBackdrop() { return flickwright::LastRecord(movie().backdrops); }

    FwFileHandle file_ = 0;
};

// A three-plane 17 × 2 picture with five colours (an odd-sized CMAP), an
// odd-sized text chunk before the BODY and a packed BODY of odd size.
struct SamplePicture {
    std::vector<uint8_t> pixels = TestPicture(17, 2, 3);
    IlbmPicture ilbm;

    SamplePicture() {
        ilbm.header = {.width = 17, .height = 2, .x = -3, .y = 4, .planes = 3, .masking = 2, .compression = 1,
                       .pad1 = 128, .transparentColor = 0x1234, .xAspect = 5, .yAspect = 6,
                       .pageWidth = 320, .pageHeight = -200};
        ilbm.colorMap = ColorMap(5);
        ilbm.extraChunks = {{"ANNO", Bytes("hello")}};
        format::BodyOptions options;
        options.compression = format::BodyCompression::kByteRun1;
        std::vector<uint8_t> body = format::EncodePlanarBody(pixels, 17, 2, 3, options);
        // Trailing bytes beyond the rows are never unpacked; one keeps the size odd.
        if (body.size() % 2 == 0) body.push_back(0x80);
        ilbm.body = body;
    }
};

TEST_F(BackdropLoaderTest, ReadsPaddedAndUnpaddedFilesAlike) {
    for (Padding padding : {Padding::kStandard, Padding::kNone}) {
        const SamplePicture sample;
        const std::vector<uint8_t> file = format::WriteIlbm(sample.ilbm, padding);
        const uint32_t bodySize = static_cast<uint32_t>(sample.ilbm.body->size());
        ASSERT_EQ(Load(file), 1);
        const Backdrop& b = *LastBackdrop();
        EXPECT_EQ(b.width, 17);
        EXPECT_EQ(b.height, 2);
        EXPECT_EQ(b.x, -3);
        EXPECT_EQ(b.y, 4);
        EXPECT_EQ(b.nPlanes, 3);
        EXPECT_EQ(b.masking, 2);
        EXPECT_EQ(b.compression, 1);
        EXPECT_EQ(b.pad1, 128);
        EXPECT_EQ(b.transparentColor, 0x1234);
        EXPECT_EQ(b.xAspect, 5);
        EXPECT_EQ(b.yAspect, 6);
        EXPECT_EQ(b.pageWidth, 320);
        EXPECT_EQ(b.pageHeight, -200);
        EXPECT_EQ(b.colorCount, 5u);
        EXPECT_EQ(std::vector<uint8_t>(&b.colors[0][0], &b.colors[0][0] + 15), ColorMap(5));
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + 34), sample.pixels);

        // The file stands right after the BODY data, before its pad byte.
        const int64_t bodyEnd = static_cast<int64_t>(file.size()) - (padding == Padding::kStandard ? 1 : 0);
        EXPECT_EQ(Position(), bodyEnd);
        // Header fields come byte by byte, the colour map with one Read
        // after the FORM header, the BMHD and its own header, the text
        // chunk is seeked over, and the BODY arrives with one Read that
        // starts where they end.
        const auto reads = host().CallsOf(HostOperation::kRead);
        const auto seeks = host().CallsOf(HostOperation::kSeek);
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[0].count, 15u);
        EXPECT_EQ(reads[0].position, 12 + 28 + 8);
        EXPECT_EQ(reads[1].count, bodySize);
        EXPECT_EQ(reads[1].position, bodyEnd - bodySize);
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].offset, 5);
        EXPECT_EQ(seeks[0].origin, FW_SEEK_CURRENT);
        EXPECT_EQ(static_cast<int64_t>(host().CallsOf(HostOperation::kReadByte).size()) + 15 + 5,
                  bodyEnd - bodySize);
    }
    EXPECT_EQ(movie().backdropCount, 2u);
}

// Pad bytes after odd chunks that the walk leaves at their end, with and
// without trailing movie bytes after the FORM.
TEST_F(BackdropLoaderTest, PadByteAfterTheLastChunkEndsTheWalk) {
    for (Padding padding : {Padding::kStandard, Padding::kNone}) {
        ByteWriter chunks;
        format::AppendChunk(chunks, "BMHD", format::BitmapHeaderBytes({.width = 4, .height = 3}), padding);
        format::AppendChunk(chunks, "CMAP", ColorMap(3), padding);  // 9 bytes
        format::AppendChunk(chunks, "TEXT", Bytes("abc"), padding);
        std::vector<uint8_t> file = format::Form("ILBM", chunks.bytes());
        const int64_t formEnd = static_cast<int64_t>(file.size());
        // The movie's next record follows the embedded picture.
        file.push_back('z');
        ASSERT_EQ(Load(file), 1);
        const Backdrop& b = *LastBackdrop();
        EXPECT_EQ(b.width, 4);
        EXPECT_EQ(b.colorCount, 3u);
        EXPECT_EQ(b.colors[2][2], 14);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(Position(), formEnd);
        // Nothing of the movie's record was read as a chunk.
        EXPECT_EQ(host().CallsOf(HostOperation::kReadByte).back().position, formEnd - (padding == Padding::kStandard ? 1 : 4));
    }
}

TEST_F(BackdropLoaderTest, NoPadProbeAfterAHeaderChunk) {
    // A BMHD declaring 19 bytes still gives 20, so the walk never stands at
    // its declared end and reads no pad byte there: the next chunk here has
    // an identifier starting with 0x00, which a probe would take for a pad
    // and so lose the BODY behind it.
    ByteWriter chunks;
    chunks.Text("BMHD").U32(19).Bytes(format::BitmapHeaderBytes({.width = 8, .height = 1, .planes = 1}));
    chunks.U8(0).Text("XYZ").U32(4).Zeros(4);
    chunks.Text("BODY").U32(2).U8(0x81).U8(0x00);
    ASSERT_EQ(Load(format::Form("ILBM", chunks.bytes())), 1);
    const Backdrop& b = *LastBackdrop();
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(BackdropLoaderTest, ColorMapSizes) {
    struct ColorCase {
        uint32_t bytes;
        uint32_t expectedCount;
    };
    // Entries past the 256 that the record holds are passed over; colorCount
    // says how many were kept.
    const ColorCase cases[] = {{0, 0}, {48, 16}, {96, 32}, {768, 256}, {771, 256}, {1536, 256}};
    for (const ColorCase& c : cases) {
        for (Padding padding : {Padding::kStandard, Padding::kNone}) {
            IlbmPicture ilbm;
            ilbm.header = {.width = 8, .height = 1, .planes = 1};
            ilbm.colorMap = ColorMap(c.bytes / 3);
            ilbm.body = std::vector<uint8_t>{0xF0, 0x00};
            ASSERT_EQ(Load(format::WriteIlbm(ilbm, padding)), 1) << c.bytes;
            const Backdrop& b = *LastBackdrop();
            EXPECT_EQ(b.colorCount, c.expectedCount) << c.bytes;
            if (c.expectedCount > 0) {
                const uint32_t last = c.expectedCount - 1;
                EXPECT_EQ(b.colors[last][0], static_cast<uint8_t>(last)) << c.bytes;
                EXPECT_EQ(b.colors[last][1], static_cast<uint8_t>(255 - last)) << c.bytes;
            }
            // The BODY after the map is still found.
            ASSERT_NE(b.pixels, nullptr) << c.bytes;
            EXPECT_EQ(b.pixels[3], 1) << c.bytes;
            EXPECT_EQ(b.pixels[4], 0) << c.bytes;
        }
    }
}

TEST_F(BackdropLoaderTest, ShortFormsAndFilesWithoutBody) {
    struct FormCase {
        const char* name;
        std::vector<uint8_t> file;
        int64_t position;
        uint16_t width;
    };
    ByteWriter emptyForm;
    emptyForm.Text("FORM").U32(4).Text("ILBM").Text("BMHD");
    ByteWriter zeroForm;
    zeroForm.Text("FORM").U32(0).Text("ILBM");
    IlbmPicture headerOnly;
    headerOnly.header = {.width = 320, .height = 200, .planes = 5};
    const std::vector<uint8_t> headerFile = format::WriteIlbm(headerOnly);
    // A FORM length that promises far more than the file holds.
    std::vector<uint8_t> truncated = headerFile;
    truncated[4] = 0x7F;
    // A chunk whose size points far past the end.
    ByteWriter hugeChunk;
    hugeChunk.Text("FORM").U32(0xFFFFFFFF).Text("ILBM").Text("JUNK").U32(0xFFFFFFF0);
    const FormCase cases[] = {
        {"length 4", emptyForm.Take(), 12, 0},
        {"length 0", zeroForm.Take(), 12, 0},
        {"header without BODY", headerFile, static_cast<int64_t>(headerFile.size()), 320},
        {"length past the end of the file", truncated, static_cast<int64_t>(truncated.size()), 320},
        {"chunk size past the end of the file", hugeChunk.Take(), 20 + int64_t{0xFFFFFFF0}, 0},
    };
    uint32_t loaded = 0;
    for (const FormCase& c : cases) {
        EXPECT_EQ(Load(c.file), 1) << c.name;
        EXPECT_EQ(movie().backdropCount, ++loaded) << c.name;
        const Backdrop& b = *LastBackdrop();
        EXPECT_EQ(b.width, c.width) << c.name;
        EXPECT_EQ(b.colorCount, 0u) << c.name;
        EXPECT_EQ(b.pixels, nullptr) << c.name;
        EXPECT_EQ(Position(), c.position) << c.name;
        EXPECT_LT(host().calls().size(), 200u) << c.name;
    }
}

TEST_F(BackdropLoaderTest, BodyBeforeHeaderAndRepeatedChunks) {
    // A BODY before any BMHD gives a 0 × 0 picture, its data still read.
    ByteWriter early;
    format::AppendChunk(early, "BODY", std::vector<uint8_t>{1, 2, 3}, Padding::kStandard);
    format::AppendChunk(early, "BMHD", format::BitmapHeaderBytes({.width = 8, .height = 8}), Padding::kStandard);
    ASSERT_EQ(Load(format::Form("ILBM", early.bytes())), 1);
    EXPECT_EQ(LastBackdrop()->width, 0);
    EXPECT_EQ(host().CallsOf(HostOperation::kRead).at(0).count, 3u);
    EXPECT_EQ(Position(), 12 + 8 + 3);

    // A later BMHD or CMAP replaces the earlier one; a FORM of another type
    // is walked the same way.
    ByteWriter repeated;
    format::AppendChunk(repeated, "BMHD", format::BitmapHeaderBytes({.width = 99, .height = 9}), Padding::kNone);
    format::AppendChunk(repeated, "CMAP", ColorMap(4), Padding::kNone);
    format::AppendChunk(repeated, "BMHD", format::BitmapHeaderBytes({.width = 8, .height = 1, .planes = 1}),
                        Padding::kNone);
    format::AppendChunk(repeated, "CMAP", std::vector<uint8_t>{7, 8, 9}, Padding::kNone);
    format::AppendChunk(repeated, "BODY", std::vector<uint8_t>{0x0F, 0x00}, Padding::kNone);
    ASSERT_EQ(Load(format::Form("ACBM", repeated.bytes())), 1);
    const Backdrop& b = *LastBackdrop();
    EXPECT_EQ(b.width, 8);
    EXPECT_EQ(b.colorCount, 1u);
    EXPECT_EQ(b.colors[0][0], 7);
    EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + 8), (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));

    // A later CMAP cut short by the end of the file: what it lacks reads as
    // 0, not as the earlier map's bytes.
    ByteWriter cut;
    format::AppendChunk(cut, "CMAP", ColorMap(2), Padding::kNone);
    cut.Text("CMAP").U32(6).U8(9).U8(8).U8(7).U8(6);
    ASSERT_EQ(Load(format::Form("ILBM", cut.bytes())), 1);
    const Backdrop& c = *LastBackdrop();
    EXPECT_EQ(c.colorCount, 2u);
    EXPECT_EQ(std::vector<uint8_t>(&c.colors[0][0], &c.colors[0][0] + 6), (std::vector<uint8_t>{9, 8, 7, 6, 0, 0}));
}

TEST_F(BackdropLoaderTest, MaskedRawBodySkipsTheMaskRows) {
    const std::vector<uint8_t> pixels = TestPicture(20, 3, 2);
    IlbmPicture ilbm;
    ilbm.header = {.width = 20, .height = 3, .planes = 2, .masking = 1, .compression = 0};
    format::BodyOptions options;
    options.withMask = true;
    ilbm.body = format::EncodePlanarBody(pixels, 20, 3, 2, options);
    ASSERT_EQ(Load(format::WriteIlbm(ilbm)), 1);
    EXPECT_EQ(std::vector<uint8_t>(LastBackdrop()->pixels, LastBackdrop()->pixels + 60), pixels);
}

struct MemoryCase {
    const char* name;
    size_t failingAllocation;  // 1: the record, 2: the pixels, 3 and 4: the decoder's buffers
    bool recordKept;
    bool pixelsKept;
};

TEST_F(BackdropLoaderTest, RunningOutOfMemory) {
    const SamplePicture sample;
    const std::vector<uint8_t> file = format::WriteIlbm(sample.ilbm);
    const MemoryCase cases[] = {
        {"record", 1, false, false},
        {"pixels", 2, true, false},
        {"decoder source buffer", 3, true, true},
        {"decoder plane buffer", 4, true, true},
    };
    uint32_t counted = 0;
    for (const MemoryCase& c : cases) {
        hook::ResetAllocationHook();
        hook::FailAllocationNumber(c.failingAllocation);
        const Backdrop* before = LastBackdrop();
        EXPECT_EQ(Load(file), 0) << c.name;
        if (c.recordKept) ++counted;
        EXPECT_EQ(movie().backdropCount, counted) << c.name;
        EXPECT_EQ(LastBackdrop() != before, c.recordKept) << c.name;
        if (c.recordKept) {
            EXPECT_EQ(LastBackdrop()->pixels != nullptr, c.pixelsKept) << c.name;
        }
        // Nothing of the BODY is read once memory ran out, only the colour
        // map before it; the record's pixels stay zero.
        for (const auto& read : host().CallsOf(HostOperation::kRead)) {
            EXPECT_EQ(read.count, sample.ilbm.colorMap->size()) << c.name;
        }
        if (!c.recordKept) {
            EXPECT_TRUE(host().calls().empty()) << c.name;
        }
    }
}

TEST_F(BackdropLoaderTest, RecordIsChargedToTheMovieBudget) {
    movie().budget.remaining = sizeof(Backdrop) - 1;
    EXPECT_EQ(Load(format::WriteIlbm(SamplePicture().ilbm)), 0);
    EXPECT_EQ(movie().backdropCount, 0u);
}

}  // namespace

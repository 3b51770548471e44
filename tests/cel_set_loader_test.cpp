// Loading set files into CelSet and Cel records.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "resource_loader_fixture.h"
#include "test_movie_helpers.h"
#include "resources/cel_set.h"
#include "format/byte_writer.h"
#include "format/faults.h"
#include "format/set_writer.h"

namespace {

using flickwright::Cel;
using flickwright::CelSet;
using flickwright::LoadCelSet;
using flickwright::NthRecord;
using flickwright::format::AppendChunk;
using flickwright::format::ByteWriter;
using flickwright::format::CelBody;
using flickwright::format::CelFault;
using flickwright::format::CelForm;
using flickwright::format::FaultyCelForm;
using flickwright::format::CelImage;
using flickwright::format::Padding;
using flickwright::format::RawChunk;
using flickwright::format::SetFaults;
using flickwright::format::SetFile;
using flickwright::format::WriteFaultySet;
using flickwright::format::WriteSet;
using fwtest::HostOperation;
using fwtest::PatternCel;
namespace hook = flickwright::allocation_hook;

// A cel without pixels gives an empty vector, so a missing buffer shows up as a failed comparison
// instead of a null read. Widening width to size_t first keeps the product out of narrower
// arithmetic.
std::vector<uint8_t> PixelsOf(const Cel& cel) {
    if (cel.pixels == nullptr) return {};
    return {cel.pixels, cel.pixels + size_t{cel.width} * cel.height};
}

// Size and offsets are compared even for a cel whose BODY was left out, because they come from its
// FACE chunk. Only the pixels depend on BODY, and without one the pointer must be null rather than
// point at a blank picture.
void ExpectCel(const Cel& cel, const CelImage& image, const CelFault& fault = {}) {
    EXPECT_EQ(cel.width, image.width);
    EXPECT_EQ(cel.height, image.height);
    EXPECT_EQ(cel.xOffset, image.xOffset);
    EXPECT_EQ(cel.yOffset, image.yOffset);
    if (fault.withBody) {
        EXPECT_EQ(PixelsOf(cel), image.indices);
    } else {
        EXPECT_EQ(cel.pixels, nullptr);
    }
}

// Where each BODY's data starts and where the set ends, from the sizes of
// the pieces the writer laid out: a BODY is the last chunk of its FORM.
struct Layout {
    std::vector<int64_t> bodyData;
    int64_t afterLastBody = 0;
};

// Adds up FORM sizes from celsStart, so the positions count from the start of the file. The faults
// need one entry per cel, since both lists are read with the same index.
Layout LayoutOf(const SetFile& set, const SetFaults& faults, int64_t celsStart) {
    Layout layout;
    int64_t formStart = celsStart;
    for (size_t i = 0; i < set.cels.size(); ++i) {
        const CelImage& cel = set.cels[i];
        const CelFault& fault = faults.cels[i];
        const int64_t formEnd = formStart + static_cast<int64_t>(FaultyCelForm(cel, fault, set.padding).size());
        // A cel without BODY adds no read position and leaves afterLastBody at the previous BODY,
        // but its FORM still moves formStart on.
        if (fault.withBody) {
            const auto bodySize = static_cast<int64_t>(CelBody(cel).size());
            // The writer's pad lies inside the FORM's bytes but is not part of the BODY size, so
            // it has to come off the end first. With formEnd 100 and a 3-byte BODY, the pad is at
            // 99 and the data runs from 96 up to 99.
            const int64_t pad = set.padding == Padding::kStandard ? bodySize % 2 : 0;
            layout.bodyData.push_back(formEnd - pad - bodySize);
            layout.afterLastBody = formEnd - pad;
        }
        formStart = formEnd;
    }
    return layout;
}

class CelSetLoaderTest : public fwtest::ResourceLoaderTest {};

// A set with every kind of chunk a walk passes over, odd sizes where a pad
// byte may follow, cels with and without BODY (the faults), and two bytes of
// whatever follows the set in a movie file.
struct MixedSet {
    SetFile set;
    // Entries match set.cels by index.
    SetFaults faults;
};

// The values are picked to expose narrow or wrongly signed reads: negative offsets, an offset of
// 300 that needs more than one byte, and a width of 40000 that would turn negative as a signed
// 16-bit number. The extra chunks hold 5, 3 and 1 bytes, all odd, so each has a pad in the padded
// form.
MixedSet MakeMixedSet(Padding padding) {
    CelImage wide = PatternCel(17, 3, 5);
    wide.xOffset = -3;
    wide.yOffset = -5;
    CelImage dot = PatternCel(1, 1, 0);
    dot.indices = {31};
    CelImage noted = PatternCel(8, 2, 3);
    noted.xOffset = 300;
    noted.extraChunks = {RawChunk{"NOTE", {'a', 'b', 'c'}}};
    CelImage sizeOnly{.width = 40000, .height = 2, .extraChunks = {RawChunk{"NOTE", {'x'}}}};
    CelImage last = PatternCel(1, 1, 0);
    last.indices = {17};
    // The fourth fault entry drops the BODY of sizeOnly, which has no indices to store. Cels added
    // or moved here need their fault entry moved with them.
    return {.set = {.colors = {0x0F00, 0x00F0, 0x000F, 0x0FFF},
                    .extraChunks = {RawChunk{"ANNO", {'h', 'e', 'l', 'l', 'o'}}},
                    .cels = {wide, dot, noted, sizeOnly, last},
                    .padding = padding},
            .faults = {.unusedWord = 0x7F7F7F7F, .cels = {{}, {}, {}, {.withBody = false}, {}}}};
}

TEST_F(CelSetLoaderTest, SetFileGivesEveryCelWithAndWithoutPadBytes) {
    for (const Padding padding : {Padding::kStandard, Padding::kNone}) {
        SCOPED_TRACE(padding == Padding::kStandard ? "padded" : "unpadded");
        // Both passes expect exactly one set in the movie and count host calls from zero, so the
        // second cannot go on from the state of the first.
        Restart();
        const auto [set, faults] = MakeMixedSet(padding);
        // The fixture must hold what it is meant to show.
        ASSERT_EQ(CelBody(set.cels[1]).size() % 2, 1u);
        // Cel 1 puts an odd BODY between two cels and cel 4 puts one at the very end, the two
        // places where a pad is treated differently.
        ASSERT_EQ(CelBody(set.cels[4]).size() % 2, 1u);
        std::vector<uint8_t> bytes = WriteFaultySet(set, faults);
        // The 24-byte set header, the colour map with its 8-byte header and four 2-byte colours,
        // then ANNO with its 8-byte header and 5 bytes: 53, or 54 with the pad.
        const int64_t sectionEnd = 24 + 4 * 2 + 8 + 5 + 8 + (padding == Padding::kStandard ? 1 : 0);
        const Layout layout = LayoutOf(set, faults, sectionEnd);
        // These bytes are not zero, so they cannot pass for a pad, and a loader that reads on into
        // them ends at the wrong position.
        bytes.push_back('z');
        bytes.push_back('z');
        const FwFileHandle file = OpenBytes(bytes);

        ASSERT_EQ(LoadCelSet(movie(), file), 1);
        ASSERT_EQ(movie().celSetCount, 1u);
        const CelSet& loaded = *movie().celSets;
        ASSERT_EQ(loaded.celCount, set.cels.size());
        for (uint32_t i = 0; i < set.cels.size(); ++i) {
            SCOPED_TRACE("cel " + std::to_string(i + 1));
            ExpectCel(*NthRecord(loaded.cels, i), set.cels[i], faults.cels[i]);
        }
        // One index past the last cel must find nothing, which shows that the list ends where the
        // count says.
        EXPECT_EQ(NthRecord(loaded.cels, static_cast<uint32_t>(set.cels.size())), nullptr);

        // One Read per BODY at its data; skips relative; the last BODY's
        // pad is left for whoever reads on.
        const auto reads = host().CallsOf(HostOperation::kRead);
        ASSERT_EQ(reads.size(), layout.bodyData.size());
        for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i].position, layout.bodyData[i]);
        const auto seeks = host().CallsOf(HostOperation::kSeek);
        ASSERT_EQ(seeks.size(), 3u);
        // The lengths of ANNO and the two NOTE chunks, in file order. They leave out the pad, so
        // the same three values hold for both paddings.
        const int64_t skipped[] = {5, 3, 1};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(seeks[i].offset, skipped[i]);
            EXPECT_EQ(seeks[i].origin, FW_SEEK_CURRENT);
        }
        EXPECT_EQ(host().PositionOf(file), layout.afterLastBody);
    }
}

TEST_F(CelSetLoaderTest, PadByteEndingAWalkIsCountedBeforeTheNextHeader) {
    // Colour section: a 3-byte chunk and its pad fill the section exactly,
    // so the cel's FORM header comes right after the pad and no chunk
    // header is read inside the section after it.
    SetFile set{.extraChunks = {RawChunk{"ANNO", {1, 2, 3}}}, .cels = {PatternCel(2, 2, 1)}};
    const std::vector<uint8_t> bytes = WriteSet(set);
    ASSERT_EQ(bytes[24 + 8 + 3], 0);  // the pad
    const FwFileHandle file = OpenBytes(bytes);
    ASSERT_EQ(LoadCelSet(movie(), file), 1);
    ASSERT_EQ(movie().celSets->celCount, 1u);
    ExpectCel(*movie().celSets->cels, set.cels[0]);
    const auto byteReads = host().CallsOf(HostOperation::kReadByte);
    // 24 header bytes, the chunk header, the pad, then the cel FORM header.
    ASSERT_GT(byteReads.size(), 24u + 8 + 1);
    // Reads 0 to 31 cover the set header and the chunk header. Read 32 is at 35, not 32, because
    // the chunk's three data bytes are passed over without byte reads. The next read, at 36, is
    // the first byte of the cel's FORM.
    EXPECT_EQ(byteReads[24 + 8].position, 24 + 8 + 3);
    EXPECT_EQ(byteReads[24 + 8 + 1].position, 24 + 8 + 4);
    EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));
}

// A byte after an odd chunk counts as a pad only when it is zero. Here it is the F of the next
// FORM, and dropping it would shift that header by one byte so that the second cel could not be
// recognised.
TEST_F(CelSetLoaderTest, BytesAfterAnOddChunkThatAreNotZeroStartTheNextChunk) {
    // An unpadded set whose odd chunks are followed by identifiers: between
    // two cels the byte after an odd BODY is the next FORM's first byte.
    CelImage first = PatternCel(1, 1, 0);
    CelImage second = PatternCel(3, 2, 7);
    SetFile set{.cels = {first, second}, .padding = Padding::kNone};
    ASSERT_EQ(CelBody(first).size() % 2, 1u);
    const std::vector<uint8_t> bytes = WriteSet(set);
    const FwFileHandle file = OpenBytes(bytes);
    ASSERT_EQ(LoadCelSet(movie(), file), 1);
    ASSERT_EQ(movie().celSets->celCount, 2u);
    ExpectCel(*NthRecord(movie().celSets->cels, 1), second);
    EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));
}

TEST_F(CelSetLoaderTest, NoCelsGivesCountedEmptySetAfterColorSection) {
    SetFile set{.colors = {0x0123, 0x0456}, .cels = {PatternCel(2, 2, 1)}};
    // Only the count field says zero; the cel's FORM is still in the file. The final position of
    // 36, after the map's 8-byte header and two colours, shows that it was left unread.
    const FwFileHandle file = OpenBytes(WriteFaultySet(set, {.celCountField = 0}));
    ASSERT_EQ(LoadCelSet(movie(), file), 1);
    EXPECT_EQ(movie().celSetCount, 1u);
    EXPECT_EQ(movie().celSets->cels, nullptr);
    EXPECT_EQ(movie().celSets->celCount, 0u);
    EXPECT_EQ(host().PositionOf(file), 24 + 8 + 4);
}

TEST_F(CelSetLoaderTest, ColorSectionOfFourBytesOrLessIsNotWalked) {
    // A length of 4 is what a section without chunks carries, so anything up to 4 leaves nothing
    // to walk. INT32_MIN guards the order of the check: taking 4 from it in 32 bits would
    // overflow, and a wrapped result of 2147483644 would look like a huge section.
    for (const int32_t length : {4, 0, -1, INT32_MIN}) {
        SCOPED_TRACE(length);
        Restart();
        SetFile set{.cels = {PatternCel(4, 3, 9)}};
        const FwFileHandle file = OpenBytes(WriteFaultySet(set, {.sectionLengthField = length}));
        ASSERT_EQ(LoadCelSet(movie(), file), 1);
        ASSERT_EQ(movie().celSets->celCount, 1u);
        ExpectCel(*movie().celSets->cels, set.cels[0]);
        // The cel FORM at 24: its header, the FACE chunk, the BODY header.
        ASSERT_EQ(CallCount(HostOperation::kRead), 1u);
        EXPECT_EQ(host().CallsOf(HostOperation::kRead)[0].position, 24 + 12 + 20 + 8);
    }
}

TEST_F(CelSetLoaderTest, CelFormOfFourBytesOrLessIsAnEmptyCountedCel) {
    // Whatever the length says, the 4-byte type after it is still consumed, so the next FORM is
    // found 12 bytes further on. The first pixel read is then at 76 instead of 64.
    for (const int32_t formLength : {4, 0, -8}) {
        SCOPED_TRACE(formLength);
        Restart();
        const CelImage next = PatternCel(3, 3, 2);
        ByteWriter out;
        // The second field is the cel count and the fifth the section length, here 4 for no
        // chunks.
        out.U32(0).S32(2).U32(0).U32(0).S32(4).U32(0);
        out.Text("FORM").S32(formLength).Text("ILBM");
        out.Bytes(CelForm(next));
        const FwFileHandle file = OpenBytes(out.Take());
        ASSERT_EQ(LoadCelSet(movie(), file), 1);
        const CelSet& set = *movie().celSets;
        ASSERT_EQ(set.celCount, 2u);
        EXPECT_EQ(set.cels->width, 0u);
        EXPECT_EQ(set.cels->pixels, nullptr);
        ExpectCel(*set.cels->next, next);
        EXPECT_EQ(host().CallsOf(HostOperation::kRead).at(0).position, 24 + 12 + 12 + 20 + 8);
    }
}

TEST_F(CelSetLoaderTest, FaceReadsTwelveBytesWhateverItsSize) {
    // A FACE that says 20 bytes: the 8 after its fields are read as the
    // next chunk's header, here a BODY's.
    const CelImage image = PatternCel(5, 2, 3);
    const std::vector<uint8_t> body = CelBody(image);
    ByteWriter chunks;
    // Only the 12 bytes of fields are really present. Trusting the size of 20 would skip 8 more,
    // exactly the BODY header that follows, and the cel would lose its pixels.
    chunks.Text("FACE").U32(20).U16(5).U16(2).U16(0xAAAA).U16(0xBBBB).S16(-7).S16(9);
    chunks.Text("BODY").U32(static_cast<uint32_t>(body.size())).Bytes(body);
    ByteWriter out;
    out.U32(0).S32(1).U32(0).U32(0).S32(4).U32(0);
    out.Text("FORM").U32(static_cast<uint32_t>(4 + chunks.size())).Text("ILBM").Bytes(chunks.bytes());
    const std::vector<uint8_t> bytes = out.Take();
    const FwFileHandle file = OpenBytes(bytes);
    ASSERT_EQ(LoadCelSet(movie(), file), 1);
    ASSERT_NE(movie().celSets->cels, nullptr);
    const Cel& cel = *movie().celSets->cels;
    EXPECT_EQ(cel.xOffset, -7);
    EXPECT_EQ(cel.yOffset, 9);
    EXPECT_EQ(PixelsOf(cel), image.indices);
    EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));
}

// The last field is the number of cel records expected after loading, which may be far below the
// count in the header.
struct ShortFileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t cels;
};

// A set header of `celCount` cels before a colour section of
// `sectionLength`.
std::vector<uint8_t> Header(int32_t celCount, int32_t sectionLength) {
    return flickwright::format::SetHeaderBytes({.celCount = celCount, .sectionLength = sectionLength});
}

std::vector<uint8_t> Concat(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(CelSetLoaderTest, FileEndingEarlyGivesTheCelsItHolds) {
    ByteWriter hugeMap;
    // The length claims almost 4 GB while a single colour follows, so reading must stop at the end
    // of the file.
    hugeMap.Text("CMAP").U32(0xFFFFFFFE).U16(0x0FFF);
    ByteWriter hugeSkip;
    // As a signed 32-bit number this length is -15, which would make a relative skip go backwards
    // instead of past the end.
    hugeSkip.Text("ANNO").U32(0xFFFFFFF1).Text("ab");
    ByteWriter longForm;
    longForm.Text("FORM").U32(100000).Text("ILBM");
    AppendChunk(longForm, "FACE", std::vector<uint8_t>(12, 1), Padding::kStandard);
    const std::vector<uint8_t> twoCels = Concat(CelForm(PatternCel(2, 1, 1)), CelForm(PatternCel(1, 2, 1)));
    const ShortFileCase cases[] = {
        {"count above the cels present", Concat(Header(5, 4), twoCels), 2},
        {"largest count, no cels", Header(INT32_MAX, 4), 0},
        {"colour map longer than the file", Concat(Header(3, 0x7FFFFFFF), hugeMap.bytes()), 0},
        {"skipped chunk longer than the file", Concat(Header(3, 0x7FFFFFFF), hugeSkip.bytes()), 0},
        {"cel form longer than the file", Concat(Header(3, 4), longForm.bytes()), 1},
    };
    for (const ShortFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        OpenBytes(c.bytes);
        // Taken after the file is opened, so the difference covers only what the loader allocates.
        const size_t allocationsBefore = hook::GetAllocationStats().allocationsMade;
        ASSERT_EQ(LoadCelSet(movie(), 1), 1);
        EXPECT_EQ(movie().celSets->celCount, c.cels);
        // Ties the work to the file's size, not to the counts it claims. The header-only case with
        // INT32_MAX cels may make at most 24 + 8 = 32 byte reads, so the loop has to give up at
        // the end of the file.
        EXPECT_LE(CallCount(HostOperation::kReadByte), c.bytes.size() + 8);
        // The set, and per cel its record, pixels and the decoder's two buffers.
        EXPECT_LE(hook::GetAllocationStats().allocationsMade - allocationsBefore, 1 + 4 * size_t{c.cels});
    }
}

struct NoMemoryCase {
    const char* name;
    size_t failingAllocation;  // 1 = the set, 2 = the cel, 3 = its pixels, 4 and 5 the decoder's buffers
    bool setKept;
    uint32_t cels;
    bool pixelsKept;
};

// Running out of memory returns 0, unlike a short file, which returns 1 with the cels found.
// Records already linked stay in the movie, and the counts must agree with the lists at every
// point of failure.
TEST_F(CelSetLoaderTest, NoMemoryKeepsWhatWasAppendedAndCounted) {
    const NoMemoryCase cases[] = {
        {"set record", 1, false, 0, false},
        {"cel record", 2, true, 0, false},
        {"pixels", 3, true, 1, false},
        {"decoder source buffer", 4, true, 1, true},
        {"decoder plane buffer", 5, true, 1, true},
    };
    for (const NoMemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const FwFileHandle file =
            OpenBytes(WriteSet({.colors = {0x0ABC}, .cels = {PatternCel(3, 2, 1), PatternCel(1, 1, 1)}}));
        // Set only once the file is built and open, so that those steps do not use up the numbered
        // allocation.
        hook::FailAllocationNumber(c.failingAllocation);
        EXPECT_EQ(LoadCelSet(movie(), file), 0);
        EXPECT_EQ(movie().celSetCount, c.setKept ? 1u : 0u);
        if (!c.setKept) {
            EXPECT_EQ(movie().celSets, nullptr);
            // The set record is allocated before the file is touched, so a failure there leaves
            // the host without a single call.
            EXPECT_TRUE(host().calls().empty());
            continue;
        }
        ASSERT_NE(movie().celSets, nullptr);
        EXPECT_EQ(movie().celSets->celCount, c.cels);
        if (c.cels != 0) {
            ASSERT_NE(movie().celSets->cels, nullptr);
            EXPECT_EQ(movie().celSets->cels->width, 3u);
            // The pixel buffer is attached to the cel before decoding starts. A failure in the
            // decoder's own buffers therefore leaves it in place, while a failure of the pixels
            // themselves leaves null.
            EXPECT_EQ(movie().celSets->cels->pixels != nullptr, c.pixelsKept);
            // The file holds a second cel, so a null link here shows that loading stopped at the
            // first failure.
            EXPECT_EQ(movie().celSets->cels->next, nullptr);
        }
    }
}

TEST_F(CelSetLoaderTest, PixelsAreChargedToTheMovieBudget) {
    const FwFileHandle file = OpenBytes(WriteSet({.cels = {PatternCel(4, 4, 1)}}));
    // Enough for both records but one byte short of the 4 × 4 = 16 pixel bytes, so the pixels are
    // the first request that the budget refuses.
    movie().budget.remaining = sizeof(CelSet) + sizeof(Cel) + 15;
    EXPECT_EQ(LoadCelSet(movie(), file), 0);
    ASSERT_NE(movie().celSets->cels, nullptr);
    EXPECT_EQ(movie().celSets->cels->pixels, nullptr);
}

}  // namespace

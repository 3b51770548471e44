// The caps on what one movie may hold, each reached through a whole open at
// the cap and one past it. The expected counts are worked out from the caps
// and the record sizes, so each test states its arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movie_open_fixture.h"
#include "resource_loader_fixture.h"
#include "test_movie_helpers.h"
#include "support/allocation.h"
#include "resources/planar_decoder.h"
#include "support/limits.h"
#include "format/byte_writer.h"
#include "format/faults.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace {

using flickwright::Backdrop;
using flickwright::LastRecord;
using flickwright::Movie;
using flickwright::MovieFrame;
using flickwright::format::ByteWriter;
using flickwright::format::CelImage;
using flickwright::format::IlbmPicture;
using flickwright::format::MovieWriter;
using flickwright::format::SetFile;
using fwtest::HostOperation;
namespace hook = flickwright::allocation_hook;

constexpr uint32_t kResourceCap = flickwright::kMaxResourcesPerKind;
constexpr uint32_t kCelCap = flickwright::kMaxCelsPerSet;
constexpr uint64_t kBlockCap = flickwright::kMaxAllocationBytes;

// A failed open leaves nothing behind, whichever cap it reached: the
// fixture checks that after every test, and Open after every failed open.
class LimitsTest : public fwtest::MovieOpenTest {
protected:
    Movie* Open(MovieWriter& writer) {
        Movie* movie = MovieOpenTest::Open(writer);
        if (movie == nullptr) {
            EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
            EXPECT_EQ(host().openHandles(), 0u);
        }
        return movie;
    }
};

// A picture of only a header: it loads at whatever size it claims, without
// pixels.
std::vector<uint8_t> HeaderOnlyPicture(uint16_t width, uint16_t height) {
    IlbmPicture picture;
    picture.header = {.width = width, .height = height, .planes = 1};
    return flickwright::format::WriteIlbm(picture);
}

// A set of `cels` cels, each an empty form except the last, which has a
// FACE of `lastWidth` × 2 (and no BODY), so a placement of the last cel
// shows its width.
std::vector<uint8_t> SetOfCels(uint32_t cels, uint16_t lastWidth = 3) {
    SetFile set;
    set.cels.assign(cels, CelImage{});
    set.cels.back() = CelImage{.width = lastWidth, .height = 2};
    flickwright::format::SetFaults faults;
    faults.cels.assign(cels, {.withFace = false, .withBody = false});
    faults.cels.back() = {.withBody = false};
    return flickwright::format::WriteFaultySet(set, faults);
}

std::vector<uint8_t> SoundOfBytes(size_t bytes) {
    flickwright::format::SoundFile sound;
    sound.body.assign(bytes, 0x11);
    return flickwright::format::WriteSound(sound);
}

enum class Kind { kBackdrop, kCelSet, kSound };

// `count` embedded resources of one kind; the last one differs from the
// others and frame 1 selects it by its number, count − 1.
void WriteResources(MovieWriter& writer, Kind kind, uint32_t count) {
    writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
    const std::vector<uint8_t> usual = kind == Kind::kBackdrop ? HeaderOnlyPicture(1, 1)
                                       : kind == Kind::kCelSet ? SetOfCels(1, 1)
                                                               : SoundOfBytes(2);
    const std::vector<uint8_t> last = kind == Kind::kBackdrop ? HeaderOnlyPicture(3, 1)
                                      : kind == Kind::kCelSet ? SetOfCels(1)
                                                              : SoundOfBytes(4);
    const auto number = static_cast<uint16_t>(count - 1);
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<uint8_t>& file = i + 1 == count ? last : usual;
        switch (kind) {
            case Kind::kBackdrop: writer.EmbeddedBackdrop(file); break;
            case Kind::kCelSet: writer.EmbeddedCelSet(file); break;
            case Kind::kSound: writer.EmbeddedSound(file); break;
        }
    }
    switch (kind) {
        case Kind::kBackdrop: writer.BackdropSelect(number); break;
        case Kind::kCelSet: writer.CelSetSelect(number, 0, 0).PlaceCel(1, 0, 0, 0); break;
        case Kind::kSound: writer.SoundTrigger(number, 64, 428, 0x01); break;
    }
    writer.End();
}

TEST_F(LimitsTest, EachKindOfResourceStopsAtItsCap) {
    struct Case {
        const char* name;
        Kind kind;
    };
    for (const Case& c : {Case{"backdrops", Kind::kBackdrop}, Case{"cel sets", Kind::kCelSet},
                          Case{"sounds", Kind::kSound}}) {
        for (const uint32_t count : {kResourceCap, kResourceCap + 1}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(count));
            Restart();
            MovieWriter writer;
            WriteResources(writer, c.kind, count);
            Movie* movie = Open(writer);
            if (count > kResourceCap) {
                EXPECT_EQ(movie, nullptr);
                continue;
            }
            ASSERT_NE(movie, nullptr);
            const MovieFrame& frame = movie->frames[1];
            switch (c.kind) {
                case Kind::kBackdrop:
                    EXPECT_EQ(movie->backdropCount, kResourceCap);
                    EXPECT_EQ(frame.backdrop, LastRecord(movie->backdrops));
                    EXPECT_EQ(frame.backdrop->width, 3u);
                    EXPECT_EQ(movie->width, 1u);  // the canvas takes the first picture's size
                    break;
                case Kind::kCelSet:
                    EXPECT_EQ(movie->celSetCount, kResourceCap);
                    ASSERT_NE(frame.layers[0], nullptr);
                    EXPECT_EQ(frame.layers[0]->width, 3);
                    break;
                case Kind::kSound:
                    EXPECT_EQ(movie->sampleCount, kResourceCap);
                    EXPECT_EQ(frame.sounds[0], LastRecord(movie->samples));
                    EXPECT_EQ(frame.sounds[0]->length, 4u);
                    break;
            }
        }
    }
}

TEST_F(LimitsTest, ASetHoldsAtMostTheCelCap) {
    for (const uint32_t cels : {kCelCap, kCelCap + 1}) {
        SCOPED_TRACE(cels);
        Restart();
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles().EmbeddedCelSet(SetOfCels(cels));
        writer.CelSetSelect(0, 0, 0).PlaceCel(static_cast<uint16_t>(cels), 0, 0, 0).End();
        Movie* movie = Open(writer);
        if (cels > kCelCap) {
            EXPECT_EQ(movie, nullptr);
            continue;
        }
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->celSets->celCount, kCelCap);
        ASSERT_NE(movie->frames[1].layers[0], nullptr);
        EXPECT_EQ(movie->frames[1].layers[0]->width, 3);  // the last cel, number kCelCap
    }
}

// Every block an open makes is charged to the movie's budget, released or
// not, and the decoder's work buffers at their high-water mark. A movie
// whose frame-count records make and drop the largest table over and over,
// then a smaller one, then a canvas sized to the byte, spends exactly the
// budget; one byte more fails the last allocation, and so does a BODY one
// byte larger, which the work buffers must hold.
TEST_F(LimitsTest, MovieBudgetIsSpentToTheByte) {
    constexpr uint64_t kFrame = sizeof(MovieFrame);
    constexpr uint64_t kBackdrop = sizeof(Backdrop);
    constexpr uint64_t kLargestTable = kFrame * (uint64_t{65535} + 1);
    // A decoded 16 × 2 picture of one raw plane: its pixels, and the work
    // buffers its BODY needs: the BODY's 4 bytes and one row buffer.
    constexpr uint64_t kBody = 4;
    constexpr uint64_t kDecodedPicture = 16 * 2 + kBody + flickwright::PlanarRowBufferBytes(16, 1);
    static_assert(kDecodedPicture == 32 + 4 + (2 + 144));
    // Charged besides the frame tables: the blank backdrop, the two pictures
    // and what the decoded one needs.
    constexpr uint64_t kFixed = 3 * kBackdrop + kDecodedPicture;
    constexpr uint64_t kLargestTables = (flickwright::kMovieBudgetBytes - kFixed) / kLargestTable;
    constexpr uint64_t kRest = flickwright::kMovieBudgetBytes - kFixed - kLargestTables * kLargestTable;
    // The last table of N frames costs (N + 1) frames and two indexes: for
    // the lookup, the N − 1 end times, then one entry per group of 16 of the
    // level below, up to a level of at most 16 entries; for seeking, one
    // frame number per entry of the table. The canvas of W × 1 pixels takes
    // what is left.
    constexpr auto lastTableBytes = [](uint64_t frames) {
        uint64_t entries = 0;
        for (uint64_t length = frames - 1;; length = (length + 15) / 16) {
            entries += length;
            if (length <= 16) break;
        }
        return (frames + 1) * kFrame + entries * sizeof(uint32_t) + (frames + 1) * sizeof(int32_t);
    };
    constexpr uint64_t kLastFrames = [&] {
        uint64_t frames = 2;
        while (lastTableBytes(frames + 1) < kRest) ++frames;
        return frames;
    }();
    constexpr uint64_t kCanvas = kRest - lastTableBytes(kLastFrames);
    static_assert(kLastFrames >= 2 && kLastFrames <= 65535 && kCanvas >= 1 && kCanvas < 65535);
    static_assert(kFixed + kLargestTables * kLargestTable + lastTableBytes(kLastFrames) + kCanvas ==
                  flickwright::kMovieBudgetBytes);

    struct Case {
        const char* name;
        uint64_t largestTables;
        bool withLastTable;
        uint64_t canvasWidth;
        uint64_t bodyBytes;
        bool opens;
    };
    const Case cases[] = {
        {"the whole budget", kLargestTables, true, kCanvas, kBody, true},
        {"one byte more", kLargestTables, true, kCanvas + 1, kBody, false},
        {"a BODY one byte larger", kLargestTables, true, kCanvas, kBody + 1, false},
        {"one more of the largest tables", kLargestTables + 1, false, kCanvas, kBody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        IlbmPicture decoded;
        decoded.header = {.width = 16, .height = 2, .planes = 1};
        decoded.body = std::vector<uint8_t>(c.bodyBytes, 0xC3);
        MovieWriter writer;
        writer.EmbeddedFiles().EmbeddedBackdrop(HeaderOnlyPicture(static_cast<uint16_t>(c.canvasWidth), 1));
        writer.EmbeddedBackdrop(flickwright::format::WriteIlbm(decoded));
        for (uint64_t i = 0; i < c.largestTables; ++i) writer.FrameCount(65535);
        if (c.withLastTable) writer.FrameCount(static_cast<uint16_t>(kLastFrames));
        writer.End();
        Movie* movie = Open(writer);
        EXPECT_EQ(movie != nullptr, c.opens);
        if (movie != nullptr) {
            EXPECT_EQ(movie->budget.remaining, 0u);
            EXPECT_EQ(movie->frameCount, static_cast<int32_t>(kLastFrames));
            EXPECT_EQ(uint64_t{movie->width} * movie->height, kCanvas);
            // The decoded picture, 0xC3 in each of its 2-byte rows.
            const uint8_t* pixels = movie->backdrops->next->pixels;
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 1, 1}));
            // The work buffers are gone once the open returns.
            EXPECT_EQ(movie->planarWork.source.data, nullptr);
            EXPECT_EQ(movie->planarWork.rows.data, nullptr);
        }
    }
}

// A picture file with a BMHD for 16 × 2 pixels in one raw plane and a BODY
// that claims `bodyBytes` but holds only `data`; the file ends there.
std::vector<uint8_t> PictureWithClaimedBody(uint32_t bodyBytes, const std::vector<uint8_t>& data) {
    ByteWriter out;
    out.Text("FORM").U32(4 + 28 + 8 + bodyBytes).Text("ILBM");
    out.Text("BMHD").U32(20).Bytes(flickwright::format::BitmapHeaderBytes({.width = 16, .height = 2, .planes = 1}));
    out.Text("BODY").U32(bodyBytes).Bytes(data);
    return out.Take();
}

std::vector<uint8_t> SoundWithClaimedBody(uint32_t bodyBytes, const std::vector<uint8_t>& data) {
    ByteWriter out;
    out.Text("FORM").U32(4 + 28 + 8 + bodyBytes).Text("8SVX");
    out.Text("VHDR").U32(20).Bytes(flickwright::format::VoiceHeaderBytes({}));
    out.Text("BODY").U32(bodyBytes).Bytes(data);
    return out.Take();
}

// A BODY is read whole into one block, so its declared size meets the
// largest block there is. A sound's BODY block also holds the pad byte of an
// odd size. The files are short: what they lack reads as zeros.
TEST_F(LimitsTest, BodyBlocksStopAtTheLargestAllocation) {
    const std::vector<uint8_t> data = {0xAA, 0x55, 0x0F, 0xF0};
    struct Case {
        const char* name;
        bool sound;
        uint64_t declared;
        bool opens;
    };
    const Case cases[] = {
        {"picture at the cap", false, kBlockCap, true},
        {"picture one past", false, kBlockCap + 1, false},
        {"sound one short, with its pad at the cap", true, kBlockCap - 1, true},
        {"sound at the cap", true, kBlockCap, true},
        {"sound one past, with its pad two past", true, kBlockCap + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const auto declared = static_cast<uint32_t>(c.declared);
        MovieWriter writer;
        // The embedded file runs to the end of the movie file, so the frame
        // table comes first.
        writer.FrameCount(1).EmbeddedFiles();
        if (c.sound) {
            writer.EmbeddedSound(SoundWithClaimedBody(declared, data));
        } else {
            writer.EmbeddedBackdrop(PictureWithClaimedBody(declared, data));
        }
        Movie* movie = Open(writer);
        EXPECT_EQ(movie != nullptr, c.opens);
        if (movie == nullptr) continue;
        if (c.sound) {
            const flickwright::SoundSample& sample = *movie->samples;
            EXPECT_EQ(sample.length, kBlockCap);
            EXPECT_EQ(std::vector<uint8_t>(sample.data, sample.data + 4), data);
            EXPECT_EQ(sample.data[kBlockCap - 1], 0);
        } else {
            // Raw rows of 2 bytes: 0xAA 0x55 for row 0, 0x0F 0xF0 for row 1.
            const uint8_t* pixels = movie->backdrops->pixels;
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(pixels[0], 1);
            EXPECT_EQ(pixels[1], 0);
            EXPECT_EQ(pixels[16 + 3], 0);
            EXPECT_EQ(pixels[16 + 4], 1);
            EXPECT_EQ(pixels[16 + 12], 0);
        }
    }
}

// A frame's cels may cover the canvas 16 times over, each placement counted
// as the compositor clips it. The canvas is the default 352 × 240 (84480
// pixels, so 1351680 cel pixels per frame); the set holds a whole-canvas cel
// (1), a 1 × 1 cel (2), a 2 × 2 cel (3) and a whole-canvas cel without a
// BODY (4), which draws nothing.
TEST_F(LimitsTest, OneFrameDrawsAtMostSixteenCanvasesOfCels) {
    static_assert(flickwright::kMaxCelCoverage * 352 * 240 == 1351680);
    struct Placed {
        uint16_t cel;
        int16_t x;
        int16_t y;
        uint16_t layer = 0;
        uint16_t frame = 1;
    };
    const auto whole = [](uint16_t count, uint16_t frame = 1) {
        std::vector<Placed> placed;
        for (uint16_t i = 0; i < count; ++i) placed.push_back({1, 0, 0, static_cast<uint16_t>(i % 16), frame});
        return placed;
    };
    const auto with = [](std::vector<Placed> placed, std::vector<Placed> more) {
        placed.insert(placed.end(), more.begin(), more.end());
        return placed;
    };
    struct Case {
        const char* name;
        std::vector<Placed> placed;
        bool opens;
    };
    const Case cases[] = {
        {"16 canvases", whole(16), true},
        {"16 canvases and 1 pixel", with(whole(16), {{2, 0, 0}}), false},
        {"16 canvases and a pixel left of the canvas", with(whole(16), {{2, -1, 0}}), true},
        {"16 canvases and a 2 x 2 cel cut to its top left pixel", with(whole(16), {{3, 351, 239}}), false},
        {"16 canvases and a 2 x 2 cel right of the canvas", with(whole(16), {{3, 352, 0}}), true},
        {"16 canvases and a canvas-sized cel without pixels", with(whole(16), {{4, 0, 0}}), true},
        // 176 columns on each side: one canvas between them.
        {"15 canvases and two halves", with(whole(15), {{1, 176, 0}, {1, -176, 0}}), true},
        // 177 + 176 columns of 240 rows: 240 pixels past.
        {"15 canvases and two halves a column too wide", with(whole(15), {{1, 175, 0}, {1, -176, 0}}), false},
        {"15 canvases and two halves cut at top and bottom", with(whole(15), {{1, 0, 120}, {1, 0, -120}}), true},
        {"15 canvases and two halves a row too high", with(whole(15), {{1, 0, 119}, {1, 0, -120}}), false},
        {"16 canvases on each of two frames", with(whole(16, 1), whole(16, 2)), true},
        {"16 canvases on frame 2 and 1 pixel", with(whole(16, 2), {{2, 0, 0, 7, 2}}), false},
    };
    SetFile set;
    set.cels = {CelImage{.width = 352, .height = 240, .indices = std::vector<uint8_t>(352 * 240, 1)},
                CelImage{.width = 1, .height = 1, .indices = {2}},
                CelImage{.width = 2, .height = 2, .indices = {3, 3, 3, 3}},
                CelImage{.width = 352, .height = 240}};
    // The last cel keeps its size but has no pixels.
    const std::vector<uint8_t> setFile =
        flickwright::format::WriteFaultySet(set, {.cels = {{}, {}, {}, {.withBody = false}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        MovieWriter writer;
        writer.FrameCount(2).EmbeddedFiles().EmbeddedCelSet(setFile);
        for (const Placed& p : c.placed) {
            // Each placement goes to the frame selected before its set record.
            writer.FrameSelect(p.frame).CelSetSelect(0, 0, 0).PlaceCel(p.cel, p.x, p.y, p.layer);
        }
        writer.End();
        Movie* movie = Open(writer);
        EXPECT_EQ(movie != nullptr, c.opens);
        if (movie != nullptr) {
            EXPECT_EQ(uint64_t{movie->width} * movie->height, 84480u);
        }
    }
}

// The caps as each loader meets them, on a movie being built.
class LoaderCapsTest : public fwtest::ResourceLoaderTest {
protected:
    int32_t Load(Kind kind, std::vector<uint8_t> file) {
        const FwFileHandle handle = OpenBytes(std::move(file));
        switch (kind) {
            case Kind::kBackdrop: return flickwright::LoadBackdrop(movie(), handle);
            case Kind::kCelSet: return flickwright::LoadCelSet(movie(), handle);
            case Kind::kSound: return flickwright::LoadSoundSample(movie(), handle);
        }
        return -1;
    }

    uint32_t& CountOf(Kind kind) {
        switch (kind) {
            case Kind::kBackdrop: return movie().backdropCount;
            case Kind::kCelSet: return movie().celSetCount;
            case Kind::kSound: return movie().sampleCount;
        }
        return movie().backdropCount;
    }

    const void* LastOf(Kind kind) {
        switch (kind) {
            case Kind::kBackdrop: return LastRecord(movie().backdrops);
            case Kind::kCelSet: return LastRecord(movie().celSets);
            case Kind::kSound: return LastRecord(movie().samples);
        }
        return nullptr;
    }
};

// Each loader takes the last resource its kind may have and refuses the
// next, as a failed allocation, before it reads a byte of the file, leaving
// the list as it was. The count is set as if the movie had loaded the
// others (the whole opens above number them).
TEST_F(LoaderCapsTest, EachLoaderStopsAtTheResourceCap) {
    struct Case {
        const char* name;
        Kind kind;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"backdrops", Kind::kBackdrop, fwtest::TinyPictureFile()},
        {"cel sets", Kind::kCelSet, fwtest::TinySetFile()},
        {"sounds", Kind::kSound, fwtest::TinySoundFile()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        CountOf(c.kind) = kResourceCap - 1;
        EXPECT_EQ(Load(c.kind, c.file), 1);
        EXPECT_EQ(CountOf(c.kind), kResourceCap);
        const void* last = LastOf(c.kind);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(Load(c.kind, c.file), 0);
        EXPECT_EQ(CountOf(c.kind), kResourceCap);
        EXPECT_EQ(LastOf(c.kind), last);
        EXPECT_TRUE(host().calls().empty());
    }
}

// A set of empty cel FORMs: at the cap it loads whole; one past, the cels
// up to the cap are kept and the load fails as a failed allocation.
TEST_F(LoaderCapsTest, CelsPerSetStopAtTheCap) {
    for (const uint32_t count : {kCelCap, kCelCap + 1}) {
        SCOPED_TRACE(count);
        Restart();
        ByteWriter out;
        out.Bytes(flickwright::format::SetHeaderBytes({.celCount = static_cast<int32_t>(count), .sectionLength = 4}));
        for (uint32_t i = 0; i < count; ++i) out.Text("FORM").U32(4).Text("ILBM");
        EXPECT_EQ(Load(Kind::kCelSet, out.Take()), count <= kCelCap ? 1 : 0);
        ASSERT_NE(movie().celSets, nullptr);
        EXPECT_EQ(movie().celSets->celCount, kCelCap);
    }
}

// Pictures and cels alike are bounded by their area, not by a side: a wide
// strip at the area cap decodes as a square one does, and one past is
// counted without pixels, nothing of its BODY read.
TEST_F(LoaderCapsTest, AreaAtTheCapDecodesAndOnePastIsRefused) {
    static_assert(uint64_t{2048} * 2048 == flickwright::kMaxPictureArea);
    static_assert(uint64_t{65535} * 64 <= flickwright::kMaxPictureArea);
    static_assert(uint64_t{65535} * 65 > flickwright::kMaxPictureArea);
    struct Case {
        uint16_t width;
        uint16_t height;
        bool fits;
    };
    const Case cases[] = {{2048, 2048, true}, {65535, 64, true}, {2049, 2048, false}, {65535, 65, false}};
    for (const bool cel : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(cel ? "cel " : "picture ") + std::to_string(c.width) + "x" +
                         std::to_string(c.height));
            Restart();
            const uint8_t* pixels = nullptr;
            int32_t result = 0;
            if (cel) {
                // A set of one cel whose ByteRun1 BODY is a literal 0xFF for
                // the first byte of plane 0.
                const std::vector<uint8_t> file = flickwright::format::WriteFaultySet(
                    {.cels = {CelImage{.width = c.width, .height = c.height}}},
                    {.cels = {{.body = std::vector<uint8_t>{0x00, 0xFF}}}});
                result = flickwright::LoadCelSet(movie(), OpenBytes(file));
                ASSERT_NE(movie().celSets, nullptr);
                ASSERT_NE(movie().celSets->cels, nullptr);
                pixels = movie().celSets->cels->pixels;
            } else {
                IlbmPicture picture;
                picture.header = {.width = c.width, .height = c.height, .planes = 1};
                picture.body = std::vector<uint8_t>{0xFF};
                result = flickwright::LoadBackdrop(movie(), OpenBytes(flickwright::format::WriteIlbm(picture)));
                ASSERT_NE(movie().backdrops, nullptr);
                pixels = movie().backdrops->pixels;
            }
            EXPECT_EQ(result, c.fits ? 1 : 0);
            if (!c.fits) {
                EXPECT_EQ(pixels, nullptr);
                EXPECT_EQ(CallCount(HostOperation::kRead), 0u);
                continue;
            }
            ASSERT_NE(pixels, nullptr);
            const size_t area = size_t{c.width} * c.height;
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 9), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
            EXPECT_EQ(pixels[area - 1], 0);
        }
    }
}

}  // namespace

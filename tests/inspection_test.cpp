// The inspector on movies written with the format library: what it lists is
// what the writer put there, the cap that stops an open is named, and the
// warnings name exactly the frames and pixels that show black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"
#include "inspect/inspection.h"
#include "inspection_movies.h"
#include "player/session.h"
#include "posix_host/posix_host.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;
namespace format = flickwright::format;
namespace inspect = flickwright::inspect;
using flickwright::posix_host::VolumeAnswers;
using fwtest::RateOfPeriod;

// Writes a movie's bytes to a file in the test's own directory and runs the inspector on that
// file, so the tests go through a real open by path rather than through memory. Tests then compare
// the returned Inspection, a plain value that outlives the open, with what they told the writer to
// put in.
class InspectionTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = directory_.path() / name;
        format::WriteFile(path, bytes);
        return path;
    }

    // Checks for leaked files after the inspection, whether or not the movie opened, so a failing
    // open that forgets to close its movie or a linked file fails the test that caused it. No
    // contents are asked for here, so pixels and sample data stay empty.
    inspect::Inspection Inspect(const fs::path& movie, const VolumeAnswers& answers = {}) {
        inspect::Inspection inspection = inspect::InspectMovie(movie.string(), answers);
        EXPECT_EQ(flickwright::posix_host::OpenFileCount(), 0u) << "files left open by " << movie;
        return inspection;
    }

    // As a program inspects: after the shipped module opened the movie (or
    // failed to) in the same run, with the answers that run gave.
    inspect::Inspection InspectAfterModule(const fs::path& movie, const VolumeAnswers& answers) {
        // The session stays alive until this method returns, so the inspection runs while the
        // module's session still exists. The answers must be read after Open, since they are the
        // ones given during it.
        flickwright::player::Session session(FW_MODULE_PATH, answers);
        std::string error;
        EXPECT_TRUE(session.Start(error)) << error;
        StreamInfo stream{};
        session.Open(movie.string(), stream);
        return Inspect(movie, session.GivenAnswers());
    }

    // As a base class member this is constructed before a derived fixture's members and before
    // SetUp, so SetUp may already build paths in it.
    fwtest::TemporaryDirectory directory_{"inspection"};
};

// MixedMovie with its volume in "disk", whose letter case differs from the
// movie's names.
class MixedMovieTest : public InspectionTest {
protected:
    // The volume's files and its answer must be in place before Inspect, because linked resources
    // are looked up while the movie opens. The movie's "Work:pics" with "Sky" has to find PICS/sky
    // here, and "Bell" has to find bell.
    void SetUp() override {
        disk_ = directory_.path() / "disk";
        format::WriteFile(disk_ / "PICS" / "sky", mixed_.volumeFiles[0].bytes);
        format::WriteFile(disk_ / "bell", mixed_.volumeFiles[1].bytes);
        answers_.Add(fwtest::kMixedVolume, disk_.string());
        // The inspection on its own, as flickmake opens movies: no open of
        // the module's came first to make the host take the volume's
        // directory.
        inspection_ = Inspect(Write("mixed.flk", mixed_.bytes), answers_);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests below
        // can rely on an opened movie.
        ASSERT_TRUE(inspection_.opened) << inspection_.error;
    }

    fwtest::MixedMovie mixed_ = fwtest::MakeMixedMovie();
    fs::path disk_;
    VolumeAnswers answers_;
    inspect::Inspection inspection_;
};

TEST_F(MixedMovieTest, ListsEveryResourceWithWhereItCameFrom) {
    // The canvas takes the first backdrop's size; 6 + 6 + 6 + 10 + 10 ticks.
    EXPECT_EQ(inspection_.width, 16u);
    EXPECT_EQ(inspection_.height, 8u);
    // 38 ticks at 20 ms each make 760 ms; a 6-tick frame is 120 ms and a 10-tick frame 200 ms.
    EXPECT_EQ(inspection_.lengthMs, 760u);

    // List sizes are asserted rather than expected, because the lines after them index the vector
    // and a short one would be read out of bounds.
    ASSERT_EQ(inspection_.backdrops.size(), 2u);
    const inspect::BackdropEntry& sky = inspection_.backdrops[0];
    EXPECT_EQ(sky.width, 16u);
    EXPECT_EQ(sky.height, 8u);
    EXPECT_EQ(sky.planes, 5u);
    EXPECT_EQ(sky.compression, 1u);
    EXPECT_EQ(sky.masking, 0u);
    EXPECT_EQ(sky.colors.size(), 32u);
    EXPECT_EQ(sky.aspect.x, 10u);
    EXPECT_EQ(sky.aspect.y, 11u);
    EXPECT_FALSE(sky.origin.embedded);
    EXPECT_EQ(sky.origin.amigaPath, "Work:pics");
    EXPECT_EQ(sky.origin.name, "Sky");
    // Compared as paths, not strings, so the check depends on the path's components and not on how
    // many separators the host put between them.
    EXPECT_EQ(fs::path(sky.origin.hostFile), disk_ / "PICS" / "sky");

    const inspect::BackdropEntry& high = inspection_.backdrops[1];
    EXPECT_EQ(high.width, 8u);
    EXPECT_EQ(high.height, 2u);
    EXPECT_EQ(high.planes, 6u);
    EXPECT_EQ(high.compression, 0u);
    EXPECT_EQ(high.masking, 2u);
    EXPECT_EQ(high.colors.size(), 64u);
    // 20 and 22 form the same ratio as the first backdrop's 10 and 11, but the entry keeps the
    // header's values unreduced. That also lets the check of FirstBackdropAspect below tell the
    // two backdrops apart.
    EXPECT_EQ(high.aspect.x, 20u);
    EXPECT_EQ(high.aspect.y, 22u);
    EXPECT_TRUE(high.origin.embedded);
    EXPECT_EQ(high.origin.offset, mixed_.embeddedBackdropOffset);
    // Counts are indexed by colour number and count pixels: of the 8 × 2 = 16 pixels, five have
    // index 5 and one has index 50. The black-pixel warning in the next test names index 50 again.
    EXPECT_EQ(high.indexCounts[5], 5u);
    EXPECT_EQ(high.indexCounts[50], 1u);

    ASSERT_EQ(inspection_.celSets.size(), 1u);
    const inspect::CelSetEntry& set = inspection_.celSets[0];
    ASSERT_EQ(set.cels.size(), 2u);
    EXPECT_EQ(set.cels[0].width, 4u);
    EXPECT_EQ(set.cels[0].height, 3u);
    EXPECT_EQ(set.cels[1].width, 8u);
    EXPECT_EQ(set.cels[1].height, 2u);
    EXPECT_TRUE(set.origin.embedded);
    EXPECT_EQ(set.origin.offset, mixed_.embeddedCelSetOffset);

    // An odd BODY is kept rounded up to even; the trigger of volume 0 starts
    // nothing, so its period is not one the sample uses.
    ASSERT_EQ(inspection_.samples.size(), 2u);
    // 302 is a BODY of 301 bytes plus its pad byte.
    EXPECT_EQ(inspection_.samples[0].length, 302u);
    EXPECT_EQ(inspection_.samples[0].rate, 11025u);
    // The two periods come from triggers in different frames, 428 in the first and 300 in the
    // second; the frame test below finds the same two as playing rates.
    EXPECT_EQ(inspection_.samples[0].periods, (std::vector<uint16_t>{428, 300}));
    EXPECT_EQ(inspection_.samples[0].origin.amigaPath, "Work:");
    EXPECT_EQ(inspection_.samples[0].origin.name, "Bell");
    EXPECT_EQ(fs::path(inspection_.samples[0].origin.hostFile), disk_ / "bell");
    EXPECT_EQ(inspection_.samples[1].length, 100u);
    EXPECT_EQ(inspection_.samples[1].rate, 8287u);
    EXPECT_EQ(inspection_.samples[1].periods, (std::vector<uint16_t>{214}));
    EXPECT_EQ(inspection_.samples[1].origin.offset, mixed_.embeddedSoundOffset);

    // The volume is asked for once, at its first reference.
    ASSERT_EQ(inspection_.volumes.size(), 1u);
    // The volume is listed without its colon, in the movie's spelling.
    EXPECT_EQ(inspection_.volumes[0].volume, "Work");
    EXPECT_EQ(inspection_.volumes[0].directory, disk_.string());

    const std::optional<inspect::PixelAspect> aspect = inspect::FirstBackdropAspect(inspection_);
    ASSERT_TRUE(aspect);
    EXPECT_EQ(aspect->x, 10u);
    EXPECT_EQ(aspect->y, 11u);
}

// Frame entries start at index 0 with the first frame that can be shown. The durations checked
// here, 120 + 120 + 200 + 200 ms, leave 120 ms of the movie's 760 for frames[2].
TEST_F(MixedMovieTest, ListsEveryFrame) {
    ASSERT_EQ(inspection_.frames.size(), 5u);
    const std::vector<inspect::FrameEntry>& frames = inspection_.frames;
    using inspect::BackdropChoice;
    using inspect::PaletteSource;

    EXPECT_EQ(frames[0].backdropChoice, BackdropChoice::kPicture);
    EXPECT_EQ(frames[0].backdrop, 0u);
    EXPECT_EQ(frames[0].celsPerLayer[0], 1u);
    EXPECT_EQ(frames[0].palette, PaletteSource::kBackdrop);
    EXPECT_EQ(frames[0].paletteBackdrop, 0u);
    EXPECT_EQ(frames[0].paletteColors, 32u);
    EXPECT_FALSE(frames[0].cycling);
    ASSERT_EQ(frames[0].sounds.size(), 2u);
    EXPECT_EQ(frames[0].sounds[0].channel, 0u);
    EXPECT_EQ(frames[0].sounds[0].sample, 0u);
    // A triggered sound's rate follows from the trigger's period, not from the 11025 in the
    // sample's own header, so one sample can play at different rates in different frames.
    EXPECT_EQ(frames[0].sounds[0].rate, RateOfPeriod(428));
    EXPECT_EQ(frames[0].sounds[0].volume, 64u);
    EXPECT_EQ(frames[0].sounds[1].channel, 1u);
    EXPECT_EQ(frames[0].sounds[1].sample, 1u);
    EXPECT_EQ(frames[0].sounds[1].rate, RateOfPeriod(214));
    EXPECT_EQ(frames[0].durationMs, 120u);

    // The second placement of a cel set selection goes to the next frame.
    EXPECT_EQ(frames[1].backdropChoice, BackdropChoice::kPicture);
    EXPECT_EQ(frames[1].celsPerLayer[0], 0u);
    EXPECT_EQ(frames[1].celsPerLayer[5], 1u);
    EXPECT_EQ(frames[1].palette, PaletteSource::kRecord);
    EXPECT_EQ(frames[1].paletteColors, 32u);
    EXPECT_TRUE(frames[1].cycling);
    EXPECT_TRUE(frames[1].cycles[0].starts);
    // The range crosses the border between entries 31 and 32. Entries 20 to 31 hold loaded
    // colours, and cycling carries them into 32 to 45.
    EXPECT_EQ(frames[1].cycles[0].low, 20);
    EXPECT_EQ(frames[1].cycles[0].high, 45);
    ASSERT_EQ(frames[1].sounds.size(), 1u);
    EXPECT_EQ(frames[1].sounds[0].channel, 2u);
    EXPECT_EQ(frames[1].sounds[0].rate, RateOfPeriod(300));
    EXPECT_EQ(frames[1].durationMs, 120u);

    EXPECT_EQ(frames[2].backdropChoice, BackdropChoice::kBlank);
    // The palette source is still the backdrop, but a blank one brings 0 colours. The frame is
    // absent from the warnings below because the 32-colour table loaded earlier stays in force.
    EXPECT_EQ(frames[2].palette, PaletteSource::kBackdrop);
    EXPECT_TRUE(frames[2].paletteBackdropBlank);
    EXPECT_EQ(frames[2].paletteColors, 0u);
    EXPECT_TRUE(frames[2].sounds.empty());

    EXPECT_EQ(frames[3].backdrop, 1u);
    EXPECT_EQ(frames[3].paletteBackdrop, 1u);
    EXPECT_EQ(frames[3].paletteColors, 64u);
    EXPECT_EQ(frames[3].durationMs, 200u);
    EXPECT_EQ(frames[4].backdrop, 1u);
    // The frame shows backdrop 1 like the one before it, yet has no palette source of its own; the
    // table already loaded goes on serving it.
    EXPECT_EQ(frames[4].palette, PaletteSource::kNone);
    EXPECT_EQ(frames[4].durationMs, 200u);
    for (const inspect::FrameEntry& frame : frames) EXPECT_TRUE(frame.shown) << "frame " << frame.number;

    // Cycling from 20 to 45 carries colours up to entry 45; the picture's
    // entries 46, 50 and 63 never get one.
    EXPECT_EQ(inspect::DescribeWarnings(inspection_),
              std::vector<std::string>{"backdrop 1: 3 pixels have colour indices 46, 50, 63, which no colour-cycling "
                                       "range reaches; they always show black"});
}

TEST_F(InspectionTest, VolumesAreListedInTheOrderAskedAndAnsweredOnlyFromTheAnswers) {
    format::MovieWriter movie;
    movie.FrameCount(1).LinkedBackdrop("Alpha:", "a").LinkedSound("Beta:x", "b").End();
    // The backdrop's file exists, so the open gets past Alpha and fails at Beta's sound. Without
    // this file the open could stop at the first volume and Beta might not be asked for.
    format::WriteFile(directory_.path() / "alpha" / "a", fwtest::PlainPicture(2, 1, 1, 2, std::vector<uint8_t>{0, 1}));
    VolumeAnswers answers;
    // The answer is given as "alpha" while the movie says "Alpha:", so this also needs volume
    // names to match regardless of letter case.
    answers.Add("alpha", (directory_.path() / "alpha").string());
    const inspect::Inspection inspection = InspectAfterModule(Write("two.flk", movie.Take()), answers);
    EXPECT_FALSE(inspection.opened);
    // A volume without an answer is an ordinary failure, so the open fails with no cap named.
    EXPECT_FALSE(inspection.limit);
    ASSERT_EQ(inspection.volumes.size(), 2u);
    EXPECT_EQ(inspection.volumes[0].volume, "Alpha");
    EXPECT_EQ(inspection.volumes[0].directory, (directory_.path() / "alpha").string());
    EXPECT_EQ(inspection.volumes[1].volume, "Beta");
    EXPECT_FALSE(inspection.volumes[1].directory);
}

// The inspection answers the volume itself, and the program's requester is
// in place again afterwards, for the program's own opens.
TEST_F(InspectionTest, LeavesTheProgramsRequesterInPlace) {
    namespace host = flickwright::posix_host;
    const fwtest::MixedMovie mixed = fwtest::MakeMixedMovie();
    const fs::path disk = directory_.path() / "disk";
    format::WriteFile(disk / "PICS" / "sky", mixed.volumeFiles[0].bytes);
    format::WriteFile(disk / "bell", mixed.volumeFiles[1].bytes);
    VolumeAnswers answers;
    answers.Add(fwtest::kMixedVolume, disk.string());
    int asked = 0;
    // The requester counts its calls and returns 0, which means that no directory was chosen. It
    // holds a reference to the local `asked`, so it must be replaced before this test returns.
    host::InstallDirectoryRequester([&asked](const char*, char*, int32_t) { return ++asked, 0; });
    EXPECT_TRUE(Inspect(Write("mixed.flk", mixed.bytes), answers).opened);
    EXPECT_EQ(asked, 0);

    // The requester is fetched from the host table's slot, the way a module reaches it, so the
    // check covers what a later open would really call. The table keeps its service arrays as
    // integers, hence the two casts.
    const auto request = reinterpret_cast<FwRequestDirectoryFunction>(
        reinterpret_cast<const FwHostFunction*>(host::PosixHostTable()->requesterServices)[FW_REQUESTER_DIRECTORY]);
    char buffer[64] = {};
    EXPECT_EQ(request("Please select replacement path for Amiga volume \"Other:\"!", buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(asked, 1);
    // Drops the lambda before `asked` goes out of scope. The checks above are all EXPECT, since an
    // ASSERT would return early and leave the host holding a dangling reference.
    host::InstallDirectoryRequester(nullptr);
}

// What a program that takes movies apart needs: every pixel, colour map
// and sample as the plugin's code loaded them, and only when asked for.
TEST_F(InspectionTest, KeepsPixelsColourMapsAndSamplesWhenAsked) {
    format::SetFile set;
    set.colors = {0x0F00, 0x00F0, 0x0ABC};
    // Indices 31 and 5 lie beyond the set's three colours on purpose: pixels are kept as raw
    // indices, neither clamped nor turned into colours. The negative offset checks that the sign
    // survives.
    set.cels.push_back({.width = 3, .height = 2, .xOffset = -4, .yOffset = 7, .indices = {1, 0, 2, 31, 0, 5}});
    set.cels.push_back({.width = 1, .height = 1, .indices = {9}});
    format::SoundFile sound;
    sound.header.samplesPerSec = 11025;
    sound.body = {0x80, 0x7F, 0x00};
    format::MovieWriter movie;
    movie.FrameCount(1)
        .EmbeddedFiles()
        .EmbeddedBackdrop(fwtest::PlainPicture(3, 2, 6, 3, std::vector<uint8_t>{0, 1, 2, 40, 63, 1}))
        .EmbeddedCelSet(format::WriteSet(set))
        .EmbeddedSound(format::WriteSound(sound))
        .FrameSelect(1)
        .Duration(6)
        .BackdropSelect(0);
    const fs::path path = Write("contents.flk", movie.Take());

    // Calls InspectMovie directly because the fixture's helper has no parameter for contents. The
    // helper's check for open files still covers this call, as it runs after the second inspection
    // below.
    const inspect::Inspection kept = inspect::InspectMovie(path.string(), {}, inspect::Contents::kKept);
    ASSERT_TRUE(kept.opened) << kept.error;
    ASSERT_EQ(kept.backdrops.size(), 1u);
    // PlainPicture's colour i is (i, 2i, 3i).
    EXPECT_EQ(kept.backdrops[0].colors, (std::vector<std::array<uint8_t, 3>>{{0, 0, 0}, {1, 2, 3}, {2, 4, 6}}));
    EXPECT_EQ(kept.backdrops[0].pixels, (std::vector<uint8_t>{0, 1, 2, 40, 63, 1}));
    ASSERT_EQ(kept.celSets.size(), 1u);
    const inspect::CelSetEntry& cels = kept.celSets[0];
    EXPECT_EQ(cels.colors, (std::vector<uint16_t>{0x0F00, 0x00F0, 0x0ABC}));
    ASSERT_EQ(cels.cels.size(), 2u);
    EXPECT_EQ(cels.cels[0].xOffset, -4);
    EXPECT_EQ(cels.cels[0].yOffset, 7);
    // Exactly 3 × 2 = 6 bytes, one per pixel: the padding that fills each planar row up to 16
    // pixels in the file is gone.
    EXPECT_EQ(cels.cels[0].pixels, (std::vector<uint8_t>{1, 0, 2, 31, 0, 5}));
    EXPECT_EQ(cels.cels[1].pixels, (std::vector<uint8_t>{9}));
    ASSERT_EQ(kept.samples.size(), 1u);
    // The odd BODY with its pad byte, as the mixer plays it.
    EXPECT_EQ(kept.samples[0].data, (std::vector<uint8_t>{0x80, 0x7F, 0x00, 0x00}));

    const inspect::Inspection summary = Inspect(path);
    ASSERT_TRUE(summary.opened) << summary.error;
    // Colour maps are kept even in a summary, because the warnings depend on how many colours a
    // backdrop has; pixels and sample data are what the summary leaves out.
    EXPECT_EQ(summary.backdrops[0].colors.size(), 3u);
    EXPECT_EQ(summary.celSets[0].colors.size(), 3u);
    EXPECT_TRUE(summary.backdrops[0].pixels.empty());
    EXPECT_TRUE(summary.celSets[0].cels[0].pixels.empty());
    EXPECT_TRUE(summary.samples[0].data.empty());
}

TEST_F(InspectionTest, NamesTheCapThatStoppedTheOpen) {
    for (const fwtest::CapMovie& movie : fwtest::CapMovies()) {
        const inspect::Inspection inspection = Inspect(Write("cap.flk", movie.bytes));
        EXPECT_FALSE(inspection.opened) << movie.cap;
        // Asserted because the next line dereferences the limit. The cap's name has to appear both
        // in the limit and in the error text.
        ASSERT_TRUE(inspection.limit) << movie.cap;
        EXPECT_EQ(inspection.limit->cap, movie.cap);
        EXPECT_NE(inspection.error.find(movie.cap), std::string::npos) << inspection.error;
    }
    // One past nothing: a movie that is not one names no cap.
    const inspect::Inspection notAMovie = Inspect(Write("text.flk", {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_FALSE(notAMovie.opened);
    EXPECT_FALSE(notAMovie.limit);
    EXPECT_FALSE(notAMovie.error.empty());
}

TEST_F(InspectionTest, FirstBackdropAspectNeedsABackdropWithBothValues) {
    format::MovieWriter none;
    none.FrameCount(1).FrameSelect(1).Duration(6).End();
    EXPECT_FALSE(inspect::FirstBackdropAspect(Inspect(Write("none.flk", none.Take()))));

    format::IlbmPicture flat;
    // A zero on either side gives no usable ratio, so the 11 alone is not enough.
    flat.header = {.width = 2, .height = 1, .planes = 1, .xAspect = 0, .yAspect = 11};
    // One plane of 2 pixels still takes a whole 16-bit row, hence two bytes.
    flat.body = std::vector<uint8_t>{0, 0};
    const inspect::Inspection inspection =
        Inspect(Write("flat.flk", fwtest::PictureMovie(format::WriteIlbm(flat), false)));
    // Makes sure that the missing aspect comes from the zero in the header and not from a movie
    // that failed to open and so lists no backdrop.
    ASSERT_TRUE(inspection.opened) << inspection.error;
    EXPECT_FALSE(inspect::FirstBackdropAspect(inspection));
}

// `warnings` is the complete expected list in order, so an unexpected extra warning fails the case
// too; an empty list means that nothing shows black.
struct WarningCase {
    const char* name;
    std::vector<uint8_t> movie;
    std::vector<std::string> warnings;
};

// Three frames, `pictures` embedded as backdrops 0, 1, ..., then the
// records that `frames` writes.
std::vector<uint8_t> FramesOver(const std::vector<std::vector<uint8_t>>& pictures,
                                const std::function<void(format::MovieWriter&)>& frames) {
    format::MovieWriter movie;
    movie.FrameCount(3).EmbeddedFiles();
    for (const std::vector<uint8_t>& picture : pictures) movie.EmbeddedBackdrop(picture);
    // Runs after the pictures are embedded, so the records may select them by number.
    frames(movie);
    return movie.End().Take();
}

std::vector<WarningCase> WarningCases() {
    using Writer = format::MovieWriter;
    const std::vector<uint8_t> sixteen = fwtest::PlainPicture(4, 1, 4, 16, std::vector<uint8_t>{0, 5, 10, 15});
    const std::vector<uint8_t> thirtyTwo = fwtest::PlainPicture(4, 1, 5, 32, std::vector<uint8_t>{0, 5, 10, 31});
    // Index 31 is the last one a table can load, so only the other three pixels are at risk.
    // Neighbouring indices are joined in the text: 32, 33 and 40 become "32-33, 40".
    const std::vector<uint8_t> high = fwtest::PlainPicture(4, 1, 6, 64, std::vector<uint8_t>{31, 32, 33, 40});
    const std::string black = " show black: no 32-colour table applies to them";
    const std::string unreached =
        "backdrop 0: 3 pixels have colour indices 32-33, 40, which no colour-cycling range reaches; "
        "they always show black";
    // The palette record gives the frames a 32-colour table, so only the warning about pixels
    // above 31 can appear.
    const auto highWithCycling = [&](std::array<format::CycleSlot, 4> slots) {
        return FramesOver({high}, [=](Writer& m) {
            m.FrameSelect(1).Duration(6).BackdropSelect(0).Palette(fwtest::GreyPalette()).ColorCycling(slots);
        });
    };
    // Includes loaded entries 20 to 31 and reaches 32, 33 and 40, so all three pixels get colours.
    const format::CycleSlot upToForty{.low = 20, .high = 40, .mode = 1};
    // Every entry in this range starts without a colour, so cycling it alone only moves black
    // around.
    const format::CycleSlot aboveThirtyOne{.low = 32, .high = 50, .mode = 1};
    // Brings a colour from 20-31 into entry 32, from where the range 32-50 carries it on to 33 and
    // 40. The case below lists that second range first, so the result must not depend on the order
    // of the slots.
    const format::CycleSlot upToThirtyTwo{.low = 20, .high = 32, .mode = 1};
    // The same range as `upToForty` but with mode 2, which brings no colours to the upper entries.
    const format::CycleSlot stopped{.low = 20, .high = 40, .mode = 2};
    // One Duration holds for the frames after it as well. Set in frame 1 it makes frames 1 to 3
    // visible; set in frame 2 it leaves frame 1 at 0 ms, so the warnings begin at frame 2.
    return {
        {"a 32-colour backdrop",
         FramesOver({thirtyTwo}, [](Writer& m) { m.FrameSelect(1).Duration(6).BackdropSelect(0); }), {}},
        {"a 16-colour backdrop throughout",
         FramesOver({sixteen}, [](Writer& m) { m.FrameSelect(1).Duration(6).BackdropSelect(0); }),
         {"frames 1-3" + black + " (backdrop 0 has 16 colours)"}},
        {"a palette record in frame 3", FramesOver({sixteen}, [](Writer& m) {
             m.FrameSelect(1).Duration(6).BackdropSelect(0).FrameSelect(3).Palette(fwtest::GreyPalette());
         }),
         {"frames 1-2" + black + " (backdrop 0 has 16 colours)"}},
        // Records before the first frame selection fill entry 0, which is never shown.
        {"a palette record in frame 0", FramesOver({sixteen}, [](Writer& m) {
             m.Palette(fwtest::GreyPalette()).FrameSelect(1).Duration(6).BackdropSelect(0);
         }),
         {"frames 1-3" + black + " (backdrop 0 has 16 colours)"}},
        // A frame of 0 ms is never shown, so its palette is never loaded.
        {"a palette in a frame never shown", FramesOver({sixteen}, [](Writer& m) {
             m.FrameSelect(1).Palette(fwtest::GreyPalette()).FrameSelect(2).Duration(6).BackdropSelect(0);
         }),
         {"frames 2-3" + black + " (backdrop 0 has 16 colours)"}},
        // The first table a frame gets is the one it keeps.
        {"a 32-colour backdrop selected after a 16-colour one", FramesOver({sixteen, thirtyTwo}, [](Writer& m) {
             m.FrameSelect(1).Duration(6).BackdropSelect(0).BackdropSelect(1);
         }),
         {"frames 1-3" + black + " (backdrop 0 has 16 colours)"}},
        {"a palette record before the backdrop", FramesOver({sixteen}, [](Writer& m) {
             m.FrameSelect(1).Duration(6).Palette(fwtest::GreyPalette()).BackdropSelect(0);
         }),
         {}},
        {"a 16-colour table after a 32-colour one", FramesOver({thirtyTwo, sixteen}, [](Writer& m) {
             // Frame 2 brings only 16 colours, which do not replace the 32-colour table from frame
             // 1, so nothing turns black.
             m.FrameSelect(1).Duration(6).BackdropSelect(0).FrameSelect(2).BackdropSelect(1);
         }),
         {}},
        {"no backdrop and no palette", FramesOver({}, [](Writer& m) { m.FrameSelect(2).Duration(6); }),
         {"frames 2-3" + black + " (no palette record, and no backdrop with 32 colours)"}},
        {"one frame shown black", FramesOver({sixteen}, [](Writer& m) {
             // The record in frame 2 also serves frame 3, which leaves frame 1 as the only black
             // one and checks the singular wording.
             m.FrameSelect(1).Duration(6).BackdropSelect(0).FrameSelect(2).Palette(fwtest::GreyPalette());
         }),
         {"frame 1 shows black: no 32-colour table applies to it (backdrop 0 has 16 colours)"}},
        // Entries 32 and above are never loaded; only cycling brings colours
        // there, and a range that reaches a coloured entry passes colours on.
        {"pixels above 31 without cycling", highWithCycling({}), {unreached}},
        {"a range that starts above 31", highWithCycling({aboveThirtyOne, {}, {}, {}}), {unreached}},
        {"a range reaching 40", highWithCycling({upToForty, {}, {}, {}}), {}},
        {"ranges that pass colours on", highWithCycling({aboveThirtyOne, upToThirtyTwo, {}, {}}), {}},
        {"a range that stops", highWithCycling({stopped, {}, {}, {}}), {unreached}},
        {"a movie cut short", fwtest::CutShortMovie(),
         {"the movie ends before its first frame; is the file cut short?"}},
    };
}

TEST_F(InspectionTest, WarningsNameWhatShowsBlack) {
    for (const WarningCase& warningCase : WarningCases()) {
        const inspect::Inspection inspection = Inspect(Write("warn.flk", warningCase.movie));
        ASSERT_TRUE(inspection.opened) << warningCase.name << ": " << inspection.error;
        EXPECT_EQ(inspect::DescribeWarnings(inspection), warningCase.warnings) << warningCase.name;
    }
}

// A picture with 16 colours, as netpbm's ppmtoilbm writes one.
TEST_F(InspectionTest, NetpbmSixteenColorPictureShowsBlack) {
    const fs::path ppm = directory_.path() / "sixteen.ppm";
    {
        // The inner block closes the stream, and so flushes the file, before the converter reads
        // it.
        std::ofstream out(ppm);
        out << "P3 4 4 255\n";
        // Gives 16 distinct colours for the 4 × 4 pixels, with each component within 0 to 255: the
        // last line is 240, 15, 105.
        for (int i = 0; i < 16; ++i) out << i * 16 << ' ' << 255 - i * 16 << ' ' << i * 7 << '\n';
    }
    const fs::path ilbm = directory_.path() / "sixteen.iff";
    const std::string command = "ppmtoilbm " + ppm.string() + " >" + ilbm.string() + " 2>/dev/null";
    // Needs ppmtoilbm on the PATH; without it the shell returns a nonzero status and the test
    // fails here instead of inspecting an empty file.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(ilbm, std::ios::binary);
    const std::vector<uint8_t> picture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    const inspect::Inspection warned = Inspect(Write("sixteen.flk", fwtest::PictureMovie(picture, false)));
    ASSERT_TRUE(warned.opened) << warned.error;
    EXPECT_EQ(inspect::DescribeWarnings(warned),
              std::vector<std::string>{
                  "frames 1-3 show black: no 32-colour table applies to them (backdrop 0 has 16 colours)"});
    // With `true` the movie gets a 32-colour table in frame 3, so the warning shrinks from frames
    // 1-3 to frames 1-2.
    const inspect::Inspection mended = Inspect(Write("mended.flk", fwtest::PictureMovie(picture, true)));
    EXPECT_EQ(inspect::DescribeWarnings(mended),
              std::vector<std::string>{
                  "frames 1-2 show black: no 32-colour table applies to them (backdrop 0 has 16 colours)"});
}

}  // namespace

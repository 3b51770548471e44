// Opening movie files: magic words, records, linked and embedded resources,
// the canvas, StreamInfo, and a clean failure at every step.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "movie_open_fixture.h"
#include "test_movie_helpers.h"
#include "movie/movie_reader.h"
#include "movie/teardown.h"
#include "support/allocation.h"
#include "format/faults.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"

namespace {

using flickwright::Movie;
using flickwright::MovieFrame;
using flickwright::format::CycleSlot;
using flickwright::format::FaultyMovieWriter;
using flickwright::format::MovieWriter;
using flickwright::format::Padding;
using fwtest::HostCall;
using fwtest::HostOperation;
using fwtest::MemoryHost;
using fwtest::TinyPicture;
using fwtest::TinyPictureFile;
using fwtest::TinySetFile;
using fwtest::TinySoundFile;
namespace hook = flickwright::allocation_hook;

// Gives the 32 colour words of one palette record: entry 0 is `first`, the other 31 are `rest`,
// black by default, so a test can recognise a palette by its first colour.
std::array<uint16_t, 32> Colors(uint16_t first, uint16_t rest = 0x0000) {
    std::array<uint16_t, 32> words{};
    words.fill(rest);
    words[0] = first;
    return words;
}

// Adds two views of an open to the shared fixture: Frame looks into the resulting Movie,
// CallsOfRecordAt into the host's call log. Both need an Open that has already run, and Frame
// needs one that succeeded.
class MovieReaderTest : public fwtest::MovieOpenTest {
protected:
    // The index isn't checked. Entries 0 to frameCount exist, since entry 0 takes the records that
    // come before the first frame select.
    const MovieFrame& Frame(int i) const { return movie_->frames[i]; }

    // The host calls made for the record whose tag is at `position`, as
    // short words: "B" ReadByte, "R32" Read of 32 bytes, "S8" forward seek.
    static std::vector<std::string> CallsOfRecordAt(int64_t position) {
        // Scans the log for the ReadByte that fetched the tag and collects words until the AtEnd
        // call that precedes the next record. The initial 12-byte magic read also starts at
        // position 0 but is a Read, so it is not mistaken for the header record's tag. With no
        // match the result is empty.
        std::vector<std::string> words;
        bool inRecord = false;
        for (const HostCall& call : host().calls()) {
            if (!inRecord) {
                inRecord = call.operation == HostOperation::kReadByte && call.position == position;
                if (!inRecord) continue;
            } else if (call.operation == HostOperation::kAtEnd) {
                break;
            }
            switch (call.operation) {
                case HostOperation::kReadByte: words.push_back("B"); break;
                case HostOperation::kRead: words.push_back("R" + std::to_string(call.count)); break;
                case HostOperation::kSeek:
                    // A seek with an origin other than 0 is marked, so it can't pass for a plain
                    // skip forward.
                    words.push_back("S" + std::to_string(call.offset) + (call.origin == 0 ? "" : "?"));
                    break;
                default: words.push_back("?"); break;
            }
        }
        return words;
    }
};

using Words = std::vector<std::string>;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(MovieReaderTest, BothMagicWordsOpenTheSameMovie) {
    MovieWriter flick(flickwright::format::kFlickwrightMagic);
    flick.FrameCount(2).FrameSelect(1).Duration(9).FrameSelect(2).Duration(12).End();
    MovieWriter vign(flickwright::format::kVignettiserMagic);
    vign.FrameCount(2).FrameSelect(1).Duration(9).FrameSelect(2).Duration(12).End();
    ASSERT_NE(Open(flick), nullptr);
    const StreamInfo first = stream_;
    ASSERT_NE(Open(vign), nullptr);
    EXPECT_EQ(std::memcmp(&first, &stream_, sizeof(StreamInfo)), 0);
    EXPECT_EQ(movie_->frameCount, 2);
    EXPECT_EQ(Frame(1).durationTicks, 9);
    EXPECT_EQ(Frame(2).durationTicks, 12);
    // A tick is 20 ms: (9 + 12) * 20 = 420.
    EXPECT_EQ(stream_.lengthMs, 420u);
}

TEST_F(MovieReaderTest, AnyOtherStartIsRefused) {
    // The first four have the right length but a wrong letter or case; the last three are too
    // short for a 12-byte magic word.
    const std::string starts[] = {"xFlickwrighT", "yFlickwright", "xVignettisex", "XFLICKWRIGHT",
                                  "xFlickwrigh",  "x",            ""};
    for (const std::string& start : starts) {
        SCOPED_TRACE(start);
        Restart();
        std::vector<uint8_t> bytes = Bytes(start);
        if (start.size() == 12) {
            // The rest of a movie that would open with the right magic word.
            bytes.insert(bytes.end(), 21, 0);
            // 12 + 21 bytes fill the 33-byte header record. Then comes a w record with a two-byte
            // count of 0, and the end record z, so the magic word is the only thing wrong.
            for (const uint8_t byte : {uint8_t{'w'}, uint8_t{0}, uint8_t{0}, uint8_t{'z'}}) bytes.push_back(byte);
        }
        EXPECT_EQ(Open(bytes), nullptr);
    }
}

TEST_F(MovieReaderTest, OpenReadsTheMagicThenRewindsAndStartsWithTheHeaderRecord) {
    MovieWriter writer;
    writer.FrameCount(0).End();
    ASSERT_NE(Open(writer), nullptr);
    const auto& calls = host().calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0].operation, HostOperation::kOpen);
    EXPECT_EQ(calls[0].text, "movie");
    EXPECT_EQ(calls[1].operation, HostOperation::kRead);
    EXPECT_EQ(calls[1].count, 12u);
    EXPECT_EQ(calls[1].position, 0);
    // The seeks to the end and back to the start sit between the magic check and the first record.
    // Records then begin at byte 0 again, which is why the magic word has to parse as a record
    // itself.
    EXPECT_EQ(calls[2].operation, HostOperation::kSeek);
    EXPECT_EQ(calls[2].offset, 0);
    EXPECT_EQ(calls[2].origin, FW_SEEK_END);
    EXPECT_EQ(calls[3].operation, HostOperation::kSeek);
    EXPECT_EQ(calls[3].offset, 0);
    EXPECT_EQ(calls[3].origin, FW_SEEK_START);
    EXPECT_EQ(calls[4].operation, HostOperation::kAtEnd);
    EXPECT_EQ(calls[4].position, 0);
    // The "x" of the magic word is the header record's tag; the first real
    // record follows at byte 33.
    EXPECT_EQ(CallsOfRecordAt(0), (Words{"B", "S32"}));
    EXPECT_EQ(CallsOfRecordAt(33), (Words{"B", "B", "B"}));
    // The file is closed before OpenVideo returns, and nothing is asked of the host afterwards.
    EXPECT_EQ(calls.back().operation, HostOperation::kClose);
}

TEST_F(MovieReaderTest, OpenArgumentGoesOnlyToNewerHosts) {
    struct Case {
        uintptr_t apiVersion;
        uint32_t argument;
        HostOperation expected;
    };
    // Of these rows only version 6 with a non-zero argument uses the tagged open. Version 5 or an
    // argument of 0 gives the plain one.
    for (const Case& c : {Case{6, 77, HostOperation::kOpenTagged}, Case{5, 77, HostOperation::kOpen},
                          Case{6, 0, HostOperation::kOpen}}) {
        SCOPED_TRACE(c.apiVersion);
        Restart();
        host().SetApiVersion(c.apiVersion);
        stream_.openArgument = c.argument;
        MovieWriter writer;
        writer.FrameCount(0);
        ASSERT_NE(Open(writer), nullptr);
        const HostCall& open = host().calls().front();
        EXPECT_EQ(open.operation, c.expected);
        if (c.expected == HostOperation::kOpenTagged) {
            EXPECT_EQ(open.value, 77u);
        }
        EXPECT_EQ(stream_.openArgument, c.argument);
    }
}

TEST_F(MovieReaderTest, StreamInfoIsFilledWordByWord) {
    // Fills the whole struct with a known pattern, so that a word the open leaves alone still
    // reads 0xEEEEEEEE below.
    std::memset(&stream_, 0xEE, sizeof(stream_));
    stream_.flags = 0xF0;
    // The pattern would otherwise count as a non-zero open argument.
    stream_.openArgument = 0;
    MovieWriter writer;
    writer.FrameCount(1).FrameSelect(1).Duration(50).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(stream_.width, 352u);
    EXPECT_EQ(stream_.height, 240u);
    EXPECT_EQ(stream_.lengthMs, 1000u);
    EXPECT_EQ(stream_.sampleRate, 22050u);
    EXPECT_EQ(stream_.audioChannels, 2u);
    EXPECT_EQ(stream_.word5, 0u);
    EXPECT_EQ(stream_.word6, 0u);
    EXPECT_EQ(stream_.word7, 1u);
    // Bit 0 is set on top of the caller's 0xF0; the bits already there survive.
    EXPECT_EQ(stream_.flags, 0xF1u);
    EXPECT_EQ(stream_.word9, 0xEEEEEEEEu);
    EXPECT_EQ(stream_.word10, 0.0);
    EXPECT_EQ(stream_.word12, 0xEEEEEEEEu);
    EXPECT_EQ(stream_.word13, 0xEEEEEEEEu);
    EXPECT_EQ(stream_.openArgument, 0u);
    // The handle is cleared once the file is closed, so the open movie keeps none.
    EXPECT_EQ(movie_->fileHandle, 0u);
}

TEST_F(MovieReaderTest, EmptyMovieHasTheDefaultCanvas) {
    MovieWriter writer;
    writer.FrameCount(0).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(movie_->frameCount, 0);
    EXPECT_NE(movie_->frames, nullptr);
    EXPECT_EQ(movie_->totalMs, 0u);
    EXPECT_EQ(movie_->width, 352u);
    EXPECT_EQ(movie_->height, 240u);
    EXPECT_NE(movie_->canvas, nullptr);
    EXPECT_NE(movie_->blankBackdrop, nullptr);
}

TEST_F(MovieReaderTest, RecordsEndAtTheEndRecordOrTheEndOfTheFile) {
    MovieWriter withoutEnd;
    withoutEnd.FrameCount(1).FrameSelect(1).Duration(7);
    ASSERT_NE(Open(withoutEnd), nullptr);
    EXPECT_EQ(Frame(1).durationTicks, 7);

    FaultyMovieWriter ended;
    ended.FrameCount(1).End();
    // Taken before the tail is added, so this is the offset just past the end record.
    const int64_t afterEnd = static_cast<int64_t>(ended.size());
    // 0xFF is a refused tag, so reading on would also fail the open.
    ended.Raw(Bytes("\xFF\xFF not records"));
    host().ClearCalls();
    ASSERT_NE(Open(ended), nullptr);
    for (const HostCall& call : host().calls()) {
        if (call.operation == HostOperation::kReadByte || call.operation == HostOperation::kRead) {
            EXPECT_LT(call.position, afterEnd);
        }
    }
}

TEST_F(MovieReaderTest, RecordsWithoutDataPassOverTheirPayload) {
    MovieWriter writer;
    writer.FrameCount(1).FrameSelect(1);
    std::vector<int64_t> positions;
    // Notes each record's offset, then writes it. Four tags are checked call by call; the others
    // are covered by the duration behind them, which is reached only if each skip ends on the next
    // tag.
    for (char tag : std::string("mvxnopqrstu")) {
        positions.push_back(static_cast<int64_t>(writer.size()));
        writer.Ignored(tag);
    }
    writer.Duration(8).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(Frame(1).durationTicks, 8);
    EXPECT_EQ(CallsOfRecordAt(positions[0]), (Words{"B", "S10"}));
    EXPECT_EQ(CallsOfRecordAt(positions[1]), (Words{"B", "S26"}));
    EXPECT_EQ(CallsOfRecordAt(positions[2]), (Words{"B", "S32"}));
    EXPECT_EQ(CallsOfRecordAt(positions[3]), (Words{"B"}));
}

TEST_F(MovieReaderTest, PayloadsAreReadWithTheirPrimitives) {
    MovieWriter writer;
    // The trigger needs sound 0 to exist. The y record lands at byte 33, right after the header,
    // and the sound at byte 34.
    writer.EmbeddedFiles().EmbeddedSound(TinySoundFile()).FrameCount(2);
    // Reads the size when called, so it must run just before the record it locates is written.
    const auto at = [&writer] { return static_cast<int64_t>(writer.size()); };
    const int64_t c = at();
    writer.FrameSelect(1);
    const int64_t f = at();
    writer.BackdropSelect(flickwright::format::kNoBackdropPicture);
    const int64_t h = at();
    writer.SoundTrigger(0, 64, 428, 1);
    const int64_t g = at();
    writer.ScrollStart(1, 2, 3, 0);
    writer.End();
    ASSERT_NE(Open(writer), nullptr);
    // A frame select is 11 bytes: the tag, 8 skipped bytes and a 16-bit frame number.
    EXPECT_EQ(CallsOfRecordAt(c), (Words{"B", "S8", "B", "B"}));
    EXPECT_EQ(CallsOfRecordAt(f), (Words{"B", "B", "B", "B", "B"}));
    EXPECT_EQ(CallsOfRecordAt(h), Words(11, "B"));
    EXPECT_EQ(CallsOfRecordAt(g), Words(9, "B"));
    EXPECT_EQ(CallsOfRecordAt(33), (Words{"B"}));  // "y"
    // An embedded file record: its two fields with one Read each, then the loader.
    const Words sound = CallsOfRecordAt(34);
    ASSERT_GE(sound.size(), 3u);
    EXPECT_EQ((Words{sound[0], sound[1], sound[2]}), (Words{"B", "R256", "R32"}));
}

TEST_F(MovieReaderTest, BadTagsAreRefused) {
    // '`' and '{' are the neighbours of 'a' and 'z', so they catch a range check that is off by
    // one.
    for (const uint8_t tag : {uint8_t{'A'}, uint8_t{'`'}, uint8_t{'{'}, uint8_t{0x00}, uint8_t{0xFF}}) {
        SCOPED_TRACE(tag);
        Restart();
        FaultyMovieWriter writer;
        writer.FrameCount(0);
        writer.RawByte(tag).End();
        EXPECT_EQ(Open(writer), nullptr);
    }
}

TEST_F(MovieReaderTest, FrameSelectReachesTheLastFrameOnly) {
    struct Case {
        bool countFirst;
        uint16_t frame;
        bool opens;
    };
    const Case cases[] = {
        {true, 4, true},   // frameCount
        {true, 5, false},  // frameCount + 1
        {false, 0, true},  // before any frame table only frame 0
        {false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        Restart();
        MovieWriter writer;
        if (c.countFirst) writer.FrameCount(4);
        writer.FrameSelect(c.frame);
        // A movie needs a count somewhere, so these rows add it late and only the early select can
        // fail.
        if (!c.countFirst) writer.FrameCount(4);
        writer.End();
        EXPECT_EQ(Open(writer) != nullptr, c.opens);
    }
}

TEST_F(MovieReaderTest, FrameRecordsNeedAFrameTable) {
    // The unary plus turns each lambda into a plain function pointer; without it the list would
    // have no common type to deduce.
    const auto records = {
        +[](MovieWriter& w) { w.BackdropSelect(flickwright::format::kNoBackdropPicture); },
        +[](MovieWriter& w) { w.ScrollStart(0, 0, 0, 0); },
        +[](MovieWriter& w) { w.SoundTrigger(0, 0, 428, 0); },  // volume 0 changes nothing, still refused
        +[](MovieWriter& w) { w.Duration(10); },
        +[](MovieWriter& w) { w.ColorCycling({}); },
        +[](MovieWriter& w) { w.Palette(Colors(0)); },
    };
    int row = 0;
    for (const auto record : records) {
        SCOPED_TRACE(row++);
        Restart();
        MovieWriter before;
        // Gives the sound trigger a sound to pick, leaving the missing frame table as the only
        // reason to refuse.
        before.EmbeddedFiles().EmbeddedSound(TinySoundFile());
        record(before);
        before.FrameCount(1).End();
        EXPECT_EQ(Open(before), nullptr);
        // The same record behind the count opens, which shows that the record itself is well
        // formed.
        MovieWriter after;
        after.EmbeddedFiles().EmbeddedSound(TinySoundFile()).FrameCount(1);
        record(after);
        after.End();
        EXPECT_NE(Open(after), nullptr);
    }
}

TEST_F(MovieReaderTest, AMovieWithoutFrameCountIsRefused) {
    MovieWriter writer;
    // Selecting frame 0 is allowed without a table, so the refusal comes from the missing count
    // alone.
    writer.FrameSelect(0).End();
    EXPECT_EQ(Open(writer), nullptr);
}

TEST_F(MovieReaderTest, ShortDurationsBecomeSixTicks) {
    // Values below 6 are raised to 6. 65535 must stay positive, so the 16-bit word is widened
    // without sign.
    const std::pair<uint16_t, int32_t> cases[] = {{0, 6}, {1, 6}, {5, 6}, {6, 6}, {7, 7}, {65535, 65535}};
    for (const auto& [ticks, stored] : cases) {
        SCOPED_TRACE(ticks);
        Restart();
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).Duration(ticks);
        ASSERT_NE(Open(writer), nullptr);
        EXPECT_EQ(Frame(1).durationTicks, stored);
    }
}

TEST_F(MovieReaderTest, NoBackdropPictureSelectsTheBlankBackdrop) {
    MovieWriter writer;
    writer.FrameCount(2).FrameSelect(1).BackdropSelect(flickwright::format::kNoBackdropPicture);
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(Frame(1).backdrop, movie_->blankBackdrop);
    EXPECT_EQ(Frame(2).backdrop, movie_->blankBackdrop);  // carried forward
    // The palette points into the blank backdrop rather than at a copy. paletteOwned 0 marks it as
    // borrowed: it belongs to the backdrop and must not be freed with the frame.
    EXPECT_EQ(Frame(1).paletteRgb, &movie_->blankBackdrop->colors[0][0]);
    EXPECT_EQ(Frame(1).paletteCount, 0);
    EXPECT_EQ(Frame(1).paletteOwned, 0);
    EXPECT_EQ(movie_->width, 352u);
}

TEST_F(MovieReaderTest, PaletteWordsGiveFourBitComponentsTimesSixteen) {
    // The top four bits are ignored and each further nibble is one component: 0xFA5C gives A, 5
    // and C, which is 10, 5 and 12, times 16 = 160, 80, 192.
    const std::pair<uint16_t, std::array<uint8_t, 3>> cases[] = {
        {0x0FFF, {240, 240, 240}}, {0xF000, {0, 0, 0}}, {0x0123, {16, 32, 48}}, {0xFA5C, {160, 80, 192}}};
    for (const auto& [word, rgb] : cases) {
        SCOPED_TRACE(word);
        Restart();
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).Palette(Colors(word, 0x0FFF));
        ASSERT_NE(Open(writer), nullptr);
        const uint8_t* table = Frame(1).paletteRgb;
        ASSERT_NE(table, nullptr);
        EXPECT_EQ((std::array<uint8_t, 3>{table[0], table[1], table[2]}), rgb);
        // 31 * 3 = 93 is the red byte of entry 31, filled from 0x0FFF.
        EXPECT_EQ(table[93], 240);  // the last colour
        EXPECT_EQ(Frame(1).paletteCount, 32);
        EXPECT_EQ(Frame(1).paletteOwned, 1);
    }
}

TEST_F(MovieReaderTest, PaletteRecordsAndBackdropColorsInOneFrame) {
    // Frame 1: palette then backdrop keeps the palette. Frame 2: backdrop
    // then palette replaces the backdrop's colours. Frame 3: a second
    // palette replaces the first (which must be released, not leaked).
    MovieWriter writer;
    writer.EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile()).FrameCount(3);
    // 0x0100 gives red 1 * 16 = 16 and so marks this palette; the ones below give 32, 48 and 64 in
    // the same way.
    writer.FrameSelect(1).Palette(Colors(0x0100)).BackdropSelect(0);
    writer.FrameSelect(2).BackdropSelect(0).Palette(Colors(0x0200));
    writer.FrameSelect(3).Palette(Colors(0x0300)).Palette(Colors(0x0400));
    writer.End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(Frame(1).paletteRgb[0], 16);
    EXPECT_EQ(Frame(1).paletteOwned, 1);
    EXPECT_EQ(Frame(2).paletteRgb[0], 32);
    EXPECT_EQ(Frame(2).paletteCount, 32);
    EXPECT_EQ(Frame(3).paletteRgb[0], 64);
    EXPECT_EQ(Frame(3).backdrop, movie_->backdrops);
}

TEST_F(MovieReaderTest, BackdropSelectBorrowsThePictureColors) {
    MovieWriter writer;
    writer.EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile()).EmbeddedBackdrop(TinyPictureFile()).FrameCount(2);
    // Numbers start at 0 and follow the order in the file, so 1 is the second picture.
    writer.FrameSelect(1).BackdropSelect(1).FrameSelect(2).BackdropSelect(0).End();
    ASSERT_NE(Open(writer), nullptr);
    ASSERT_EQ(movie_->backdropCount, 2u);
    const flickwright::Backdrop* second = movie_->backdrops->next;
    EXPECT_EQ(Frame(1).backdrop, second);
    EXPECT_EQ(Frame(1).paletteRgb, &second->colors[0][0]);
    EXPECT_EQ(Frame(1).paletteCount, 2);
    EXPECT_EQ(Frame(1).paletteOwned, 0);
    EXPECT_EQ(Frame(2).backdrop, movie_->backdrops);
    // The canvas takes the first picture's size.
    EXPECT_EQ(movie_->width, 16u);
    EXPECT_EQ(movie_->height, 2u);
    EXPECT_EQ(stream_.width, 16u);
    EXPECT_EQ(stream_.height, 2u);

    MovieWriter beyond;
    beyond.EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile()).FrameCount(1).BackdropSelect(1);
    EXPECT_EQ(Open(beyond), nullptr);
}

TEST_F(MovieReaderTest, ColorCyclingSlots) {
    std::array<CycleSlot, 4> slots{};
    slots[0] = {.low = 1, .high = 5, .unused = 99, .reverse = 1, .mode = 0};
    slots[1] = {.low = 0x8000, .high = 0xFFFF, .unused = 99, .reverse = 0, .mode = 1};
    // Reverse 7 and, below, mode 9 are stored as they are. Of the modes used here only 0 is
    // rewritten, to 2.
    slots[2] = {.low = 3, .high = 4, .unused = 99, .reverse = 7, .mode = 2};
    slots[3] = {.low = 0, .high = 0, .unused = 99, .reverse = 0, .mode = 9};
    MovieWriter writer;
    writer.FrameCount(1).FrameSelect(1).ColorCycling(slots);
    ASSERT_NE(Open(writer), nullptr);
    const auto& cycles = Frame(1).cycles;
    EXPECT_EQ(cycles[0].low, 1);
    EXPECT_EQ(cycles[0].high, 5);
    EXPECT_EQ(cycles[0].reverse, 1);
    EXPECT_EQ(cycles[0].mode, 2);  // 0 stops the slot
    EXPECT_EQ(cycles[1].low, 0x8000);
    EXPECT_EQ(cycles[1].high, 0xFFFF);
    EXPECT_EQ(cycles[1].mode, 1);
    EXPECT_EQ(cycles[2].reverse, 7);
    EXPECT_EQ(cycles[2].mode, 2);
    EXPECT_EQ(cycles[3].mode, 9);
}

TEST_F(MovieReaderTest, ScrollRecordsAreSignExtendedAndReplaced) {
    MovieWriter writer;
    writer.EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile()).FrameCount(2);
    // Two starts in one frame: the second replaces the first, so no 9 remains. The last argument 0
    // becomes horizontal 1, and a non-zero one, like the 3 below, becomes 0.
    writer.FrameSelect(1).BackdropSelect(0).ScrollStart(9, 9, 9, 0).ScrollStart(-1, -32768, -2, 0);
    writer.FrameSelect(2).ScrollStart(0, 0, 0, 3).End();
    ASSERT_NE(Open(writer), nullptr);
    const flickwright::ScrollMotion* first = Frame(1).scroll;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->speed, -1);
    EXPECT_EQ(first->maxSpeed, -32768);
    EXPECT_EQ(first->acceleration, -2);
    EXPECT_EQ(first->horizontal, 1);
    ASSERT_NE(Frame(2).scroll, nullptr);
    EXPECT_EQ(Frame(2).scroll->horizontal, 0);
    // The table was completed: frame 2 holds a new scroll at offset 0.
    EXPECT_EQ(Frame(2).scrollX, 0);
}

TEST_F(MovieReaderTest, SoundTriggerRatesVolumesAndChannels) {
    struct Case {
        uint16_t volume;
        uint16_t period;
        uint16_t mask;
        std::array<bool, 4> set;
        uint16_t rate;
        uint8_t storedVolume;
    };
    // The rate is 3546894 / period, cut to 16 bits: 428 gives 8287, while 54 gives 65683, stored
    // as 65683 - 65536 = 147. Period 0 gives 65535 instead of a division. The volume keeps its low
    // 8 bits, so 256 is stored as 0 yet still sets the channel, whereas a volume of 0 sets
    // nothing. Mask bits 0 to 3 pick the channels; higher bits are ignored.
    const Case cases[] = {
        {64, 428, 0x0F, {true, true, true, true}, 8287, 64},
        {64, 214, 0x01, {true, false, false, false}, 16574, 64},
        {64, 0, 0x02, {false, true, false, false}, 65535, 64},
        {64, 54, 0x04, {false, false, true, false}, 147, 64},
        {64, 1, 0x08, {false, false, false, true}, 7950, 64},  // 3546894 mod 65536
        {255, 428, 0x0A, {false, true, false, true}, 8287, 255},
        {256, 428, 0x03, {true, true, false, false}, 8287, 0},
        {64, 428, 0xF0, {false, false, false, false}, 0, 0},
        {0, 428, 0x0F, {false, false, false, false}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + "/" + std::to_string(c.period) + "/" + std::to_string(c.mask));
        Restart();
        MovieWriter writer;
        writer.EmbeddedFiles().EmbeddedSound(TinySoundFile()).EmbeddedSound(TinySoundFile());
        writer.FrameCount(1).FrameSelect(1);
        writer.SoundTrigger(1, c.volume, c.period, c.mask).End();
        ASSERT_NE(Open(writer), nullptr);
        ASSERT_EQ(movie_->sampleCount, 2u);
        for (int channel = 0; channel < 4; ++channel) {
            SCOPED_TRACE(channel);
            EXPECT_EQ(Frame(1).sounds[channel], c.set[channel] ? movie_->samples->next : nullptr);
            EXPECT_EQ(Frame(1).soundRates[channel], c.set[channel] ? c.rate : 0);
            EXPECT_EQ(Frame(1).soundVolumes[channel], c.set[channel] ? c.storedVolume : 0);
        }
    }
}

TEST_F(MovieReaderTest, SoundTriggerKeepsChannelsOutsideTheMask) {
    MovieWriter writer;
    writer.EmbeddedFiles().EmbeddedSound(TinySoundFile()).EmbeddedSound(TinySoundFile()).FrameCount(1).FrameSelect(1);
    // Channel 1 is set by the first trigger and overwritten by the second; channel 0 keeps the
    // first. The third covers all four channels but has volume 0, so it leaves both alone.
    writer.SoundTrigger(0, 10, 428, 0x03).SoundTrigger(1, 20, 214, 0x02).SoundTrigger(1, 0, 100, 0x0F).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(Frame(1).sounds[0], movie_->samples);
    EXPECT_EQ(Frame(1).soundVolumes[0], 10);
    EXPECT_EQ(Frame(1).sounds[1], movie_->samples->next);
    EXPECT_EQ(Frame(1).soundRates[1], 16574);
    EXPECT_EQ(Frame(1).soundVolumes[1], 20);

    MovieWriter beyond;
    beyond.EmbeddedFiles().EmbeddedSound(TinySoundFile()).FrameCount(1).SoundTrigger(1, 10, 428, 1);
    EXPECT_EQ(Open(beyond), nullptr);
}

TEST_F(MovieReaderTest, ASecondFrameCountReplacesTheTable) {
    MovieWriter writer;
    // Puts an owned palette and a scroll into the table that the next count throws away, so both
    // have to be released with it.
    writer.FrameCount(3).FrameSelect(3).Palette(Colors(0x0F00)).ScrollStart(1, 1, 0, 0).Duration(9);
    writer.FrameCount(1).Duration(20).FrameSelect(1).Duration(30).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(movie_->frameCount, 1);
    // The frame-count record went back to frame 0.
    EXPECT_EQ(Frame(0).durationTicks, 20);
    EXPECT_EQ(Frame(1).durationTicks, 30);
    EXPECT_EQ(Frame(1).paletteRgb, nullptr);
    // Frame 1 alone counts: 30 * 20 = 600, without the 20 ticks of entry 0.
    EXPECT_EQ(movie_->totalMs, 600u);
}

TEST_F(MovieReaderTest, EntryZeroKeepsRecordsBeforeTheFirstFrameSelect) {
    MovieWriter writer;
    writer.FrameCount(1).Palette(Colors(0x0FFF)).ScrollStart(1, 2, 3, 0).Duration(40);
    writer.FrameSelect(1).Duration(8).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_NE(Frame(0).paletteRgb, nullptr);
    EXPECT_NE(Frame(0).scroll, nullptr);
    EXPECT_EQ(Frame(0).durationTicks, 40);
    // 8 * 20 = 160; the 40 ticks of entry 0 would have added 800.
    EXPECT_EQ(movie_->totalMs, 160u);  // entry 0 is not part of the length
}

TEST_F(MovieReaderTest, EmbeddedFilesContinueWhereTheLoaderStopped) {
    MovieWriter writer;
    // The sound's tag follows the picture's last byte directly. If the loader left the position
    // anywhere else, the next tag would be read from the wrong byte.
    writer.EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile()).EmbeddedSound(TinySoundFile());
    writer.FrameCount(1).FrameSelect(1).BackdropSelect(0).SoundTrigger(0, 1, 428, 1).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(movie_->backdropCount, 1u);
    EXPECT_EQ(movie_->sampleCount, 1u);
    ASSERT_NE(movie_->backdrops->pixels, nullptr);
    // Row 0 of the picture is 0xAA 0x55: pixels 1 0 1 0 ...
    EXPECT_EQ(movie_->backdrops->pixels[0], 1);
    EXPECT_EQ(movie_->backdrops->pixels[1], 0);
}

// An embedded picture or set written without pad bytes ends on an odd
// chunk, whose pad a movie writer may add after the file: one 0x00 there is
// taken as that pad, a second is no record, and after a sound even one is
// refused.
TEST_F(MovieReaderTest, OnePadByteMayFollowAnEmbeddedPictureOrSet) {
    enum class Kind { kPicture, kSet, kSound };
    const std::vector<uint8_t> picture = TinyPictureFile(Padding::kNone);
    const std::vector<uint8_t> set = TinySetFile(Padding::kNone);
    // An even size would mean no missing pad at the end, and the pad rows below would prove
    // nothing.
    ASSERT_EQ(picture.size() % 2, 1u);
    ASSERT_EQ(set.size() % 2, 1u);
    struct Case {
        const char* name;
        Kind kind;
        int padBytes;
        bool opens;
    };
    const Case cases[] = {
        {"one pad after a picture", Kind::kPicture, 1, true},
        {"no pad after a picture", Kind::kPicture, 0, true},
        {"two pads after a picture", Kind::kPicture, 2, false},
        {"one pad after a set", Kind::kSet, 1, true},
        {"no pad after a set", Kind::kSet, 0, true},
        {"two pads after a set", Kind::kSet, 2, false},
        {"a zero after a sound", Kind::kSound, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        FaultyMovieWriter writer;
        writer.EmbeddedFiles();
        switch (c.kind) {
            case Kind::kPicture: writer.EmbeddedBackdrop(picture); break;
            case Kind::kSet: writer.EmbeddedCelSet(set); break;
            case Kind::kSound: writer.EmbeddedSound(TinySoundFile()); break;
        }
        for (int i = 0; i < c.padBytes; ++i) writer.RawByte(0x00);
        writer.FrameCount(1).End();
        EXPECT_EQ(Open(writer) != nullptr, c.opens);
    }
}

TEST_F(MovieReaderTest, APadByteEndingTheFileStillOpens) {
    FaultyMovieWriter writer;
    // The count comes first so that the pad can be the last byte; after it the reader must accept
    // the end of the file.
    writer.FrameCount(1).EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile(Padding::kNone));
    writer.RawByte(0x00);
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(movie_->backdropCount, 1u);
}

TEST_F(MovieReaderTest, LinkedFilesAreResolvedThroughTheirVolumes) {
    const flickwright::format::VolumeFile files[] = {
        {"Art:pics/bg", "sky.pic", TinyPictureFile()},
        {"Noise:", "bang.snd", TinySoundFile()},
    };
    host().AddFiles(flickwright::format::LayOutVolumeTree({{"Art", "/art"}, {"Noise", "/noise"}}, files));
    // Answers are handed out in order, so they follow the first use of each volume: Art, then
    // Noise.
    host().QueueAnswer("/art");
    host().QueueAnswer("/noise");
    MovieWriter writer;
    // The third record names Art again with no answer left for it, so the earlier choice has to be
    // reused.
    writer.LinkedBackdrop("Art:pics/bg", "sky.pic").LinkedSound("Noise:", "bang.snd").LinkedBackdrop("Art:pics/bg", "sky.pic");
    writer.FrameCount(1).FrameSelect(1).BackdropSelect(1).SoundTrigger(0, 5, 428, 1).End();
    ASSERT_NE(Open(writer), nullptr);
    EXPECT_EQ(movie_->backdropCount, 2u);
    EXPECT_EQ(movie_->sampleCount, 1u);
    EXPECT_EQ(host().prompts().size(), 2u);
    // The choice of volume is remembered, but not the file: sky.pic is opened once for each record
    // that names it.
    EXPECT_EQ(host().openedPaths(),
              (Words{"movie", "/art/pics/bg/sky.pic", "/noise/bang.snd", "/art/pics/bg/sky.pic"}));
}

TEST_F(MovieReaderTest, LinkedFieldsMustBeTextWithAVolume) {
    host().AddFile("/art/pics/sky.pic", TinyPictureFile());
    const std::vector<uint8_t> goodPath = Bytes("Art:pics");
    const std::vector<uint8_t> goodName = Bytes("sky.pic");
    // 256 and 32 bytes fill the path and name fields completely, which leaves no room for a
    // terminating zero.
    const std::vector<uint8_t> fullPath(256, 'p');
    const std::vector<uint8_t> fullName(32, 'n');
    struct Case {
        const char* name;
        std::vector<uint8_t> path;
        std::vector<uint8_t> fileName;
        bool opens;
    };
    const Case cases[] = {
        {"good", goodPath, goodName, true},
        {"path without a terminator", fullPath, goodName, false},
        {"name without a terminator", goodPath, fullName, false},
        {"path without a volume", Bytes("pics"), goodName, false},
        {"cancelled request", goodPath, goodName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        host().AddFile("/art/pics/sky.pic", TinyPictureFile());
        // The cancelled row is recognised by its name. With no answer queued its request counts as
        // cancelled, so renaming the row would change what it tests.
        if (std::string(c.name) != "cancelled request") host().QueueAnswer("/art");
        FaultyMovieWriter writer;
        writer.FileRecord('a', c.path, c.fileName).FrameCount(0).End();
        EXPECT_EQ(Open(writer) != nullptr, c.opens);
    }
}

TEST_F(MovieReaderTest, FailedOpenReleasesVolumeChoicesAndClosesEveryFile) {
    host().AddFile("/art/sky.pic", TinyPictureFile());
    host().QueueAnswer("/art");
    // Nothing lies under /gone, so the sound fails after the picture has loaded and the choice for
    // Art has been made.
    host().QueueAnswer("/gone");
    MovieWriter writer;
    writer.LinkedBackdrop("Art:", "sky.pic").LinkedSound("Noise:", "missing.snd").FrameCount(0);
    EXPECT_EQ(Open(writer), nullptr);
    EXPECT_EQ(host().prompts().size(), 2u);
    // TearDown checks that no block and no handle is left.
}

TEST_F(MovieReaderTest, HostFailuresFailTheOpen) {
    EXPECT_EQ(flickwright::OpenVideo("no such movie", &stream_), nullptr);
    host().AddFile("locked", MovieWriter().FrameCount(0).Take());
    host().FailOpen("locked");
    EXPECT_EQ(flickwright::OpenVideo("locked", &stream_), nullptr);
}

TEST_F(MovieReaderTest, MovieRecordOutOfMemoryOpensNothing) {
    host().AddFile("movie", MovieWriter().FrameCount(0).Take());
    // Armed after the movie bytes are built, just before the open. The first allocation is the
    // movie record itself, made before the host is used, so no file is left to close.
    hook::FailAllocationNumber(1);
    EXPECT_EQ(flickwright::OpenVideo("movie", &stream_), nullptr);
    EXPECT_TRUE(host().calls().empty());
}

TEST_F(MovieReaderTest, CanvasIsBoundedByThePictureLimit) {
    // A picture without a BODY loads whatever size its header claims; the
    // canvas taken from it is refused beyond 2048 × 2048 pixels.
    struct Case {
        uint16_t width;
        uint16_t height;
        bool opens;
    };
    // 2048 * 2048 = 4194304 pixels is the last size allowed, and one more row is too much. 65535 *
    // 65535 = 4294836225 still fits 32 unsigned bits but would be negative as a signed 32-bit
    // number, so the check must not be done in that type.
    for (const Case& c : {Case{2048, 2048, true}, Case{2048, 2049, false}, Case{65535, 65535, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Restart();
        flickwright::format::IlbmPicture picture = TinyPicture(c.width, c.height);
        // Drops the pixel data, so that the header may claim a huge size in a tiny file.
        picture.body.reset();
        MovieWriter writer;
        writer.EmbeddedFiles().EmbeddedBackdrop(flickwright::format::WriteIlbm(picture)).FrameCount(0);
        EXPECT_EQ(Open(writer) != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(movie_->width * movie_->height, 2048u * 2048u);
        }
    }
}

TEST_F(MovieReaderTest, PlacementsFollowTheSetSelectFrameByFrame) {
    MovieWriter writer;
    writer.EmbeddedFiles().EmbeddedCelSet(TinySetFile()).EmbeddedCelSet(TinySetFile()).FrameCount(8);
    // Selects the second set with origin (100, -50) and makes frame 5 the first to receive a
    // placement.
    writer.FrameSelect(5).CelSetSelect(1, 100, -50);
    // Each placement goes to the next frame: 5, 6, then 7. The last argument is the layer, from 0
    // to 15.
    writer.PlaceCel(1, 3, 4, 0).PlaceCel(2, -3, -4, 15).PlaceCel(0, 0, 0, 7).End();
    ASSERT_NE(Open(writer), nullptr);
    ASSERT_EQ(movie_->celSetCount, 2u);
    const flickwright::Cel* first = movie_->celSets->next->cels;
    const flickwright::Cel* second = first->next;
    const flickwright::CelPlacement* p5 = Frame(5).layers[0];
    ASSERT_NE(p5, nullptr);
    // Origin, the cel's own offsets and the record's coordinates add up.
    EXPECT_EQ(p5->x, 100 + 1 + 3);
    EXPECT_EQ(p5->y, -50 - 2 + 4);
    EXPECT_EQ(p5->width, 3);
    EXPECT_EQ(p5->height, 2);
    EXPECT_EQ(p5->pixels, first->pixels);
    const flickwright::CelPlacement* p6 = Frame(6).layers[15];
    ASSERT_NE(p6, nullptr);
    EXPECT_EQ(p6->x, 100 - 5 - 3);
    EXPECT_EQ(p6->y, -50 + 7 - 4);
    EXPECT_EQ(p6->pixels, second->pixels);
    // Cel number 0 picks the first cel, as 1 does.
    ASSERT_NE(Frame(7).layers[7], nullptr);
    EXPECT_EQ(Frame(7).layers[7]->pixels, first->pixels);
    // Placements are not carried forward as backdrops are, so frame 8 stays empty.
    for (int i : {0, 1, 2, 3, 4, 8}) {
        for (const flickwright::CelPlacement* layer : Frame(i).layers) EXPECT_EQ(layer, nullptr) << i;
    }
}

TEST_F(MovieReaderTest, LastPlacementReadIsFirstInItsLayer) {
    MovieWriter writer;
    writer.EmbeddedFiles().EmbeddedCelSet(TinySetFile()).FrameCount(1).FrameSelect(1);
    // A placement moves on to the next frame, so the set is selected again to return to frame 1.
    writer.CelSetSelect(0, 0, 0).PlaceCel(1, 0, 0, 3).CelSetSelect(0, 0, 0).PlaceCel(2, 0, 0, 3).End();
    ASSERT_NE(Open(writer), nullptr);
    const flickwright::CelPlacement* head = Frame(1).layers[3];
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->next, nullptr);
    // The cels are 3 and 2 wide, which tells them apart: the newer placement heads the list.
    EXPECT_EQ(head->width, 2);
    EXPECT_EQ(head->next->width, 3);
    EXPECT_EQ(head->next->next, nullptr);
}

TEST_F(MovieReaderTest, PlacementsThatPickNothingAreRefused) {
    const auto set = [](MovieWriter& w) { w.EmbeddedFiles().EmbeddedCelSet(TinySetFile()); };
    struct Case {
        const char* name;
        void (*records)(MovieWriter&);
        bool opens;
    };
    // The set holds two cels, so number 2 is the last valid one. The frame at which placing starts
    // is fixed by the set select: selecting before the table remembers frame 0, which exists
    // later, while selecting at frame 4 and then shrinking the table to 2 leaves the next
    // placement without an entry.
    const Case cases[] = {
        {"the last cel and layer", [](MovieWriter& w) { w.FrameCount(1).CelSetSelect(0, 0, 0).PlaceCel(2, 0, 0, 15); },
         true},
        {"cel beyond the set", [](MovieWriter& w) { w.FrameCount(1).CelSetSelect(0, 0, 0).PlaceCel(3, 0, 0, 0); },
         false},
        {"layer 16", [](MovieWriter& w) { w.FrameCount(1).CelSetSelect(0, 0, 0).PlaceCel(1, 0, 0, 16); }, false},
        {"no set selected", [](MovieWriter& w) { w.FrameCount(1).PlaceCel(1, 0, 0, 0); }, false},
        {"set beyond the count", [](MovieWriter& w) { w.FrameCount(1).CelSetSelect(1, 0, 0); }, false},
        {"set selected before the frame table",
         [](MovieWriter& w) { w.CelSetSelect(0, 0, 0).FrameCount(1).PlaceCel(1, 0, 0, 0); }, true},
        {"placement before the frame table", [](MovieWriter& w) { w.CelSetSelect(0, 0, 0).PlaceCel(1, 0, 0, 0); },
         false},
        {"more placements than frames remain",
         [](MovieWriter& w) {
             // Frame 2 is the last; the first placement uses it and the second would need frame 3.
             w.FrameCount(2).FrameSelect(2).CelSetSelect(0, 0, 0).PlaceCel(1, 0, 0, 0).PlaceCel(1, 0, 0, 0);
         },
         false},
        {"a smaller frame table after the set select",
         [](MovieWriter& w) { w.FrameCount(5).FrameSelect(4).CelSetSelect(0, 0, 0).FrameCount(2).PlaceCel(1, 0, 0, 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        MovieWriter writer;
        set(writer);
        c.records(writer);
        writer.FrameCount(9).End();  // a movie that gave no frame count would fail anyway
        EXPECT_EQ(Open(writer) != nullptr, c.opens);
    }
}

// A movie with every kind of record, linked files first, then embedded ones.
std::vector<uint8_t> EveryRecordMovie() {
    std::array<CycleSlot, 4> slots{};
    slots[1] = {.low = 2, .high = 9, .unused = 0, .reverse = 1, .mode = 1};
    MovieWriter writer;
    // Linked files have to come before the y record that EmbeddedFiles writes, since file records
    // after it carry their data inside the movie.
    writer.LinkedBackdrop("Art:pics", "sky.pic").LinkedCelSet("Art:", "hero.set").LinkedSound("Noise:", "bang.snd");
    writer.EmbeddedFiles().EmbeddedBackdrop(TinyPictureFile()).EmbeddedCelSet(TinySetFile());
    writer.EmbeddedSound(TinySoundFile());
    writer.FrameCount(4).Palette(Colors(0x0F00)).FrameSelect(1).BackdropSelect(1).Duration(10);
    // The two cels go to frames 1 and 2; the records after them still apply to frame 1, which
    // stays selected.
    writer.CelSetSelect(1, 5, 5).PlaceCel(1, 0, 0, 0).PlaceCel(2, 1, 1, 1);
    writer.ScrollStart(2, 4, 1, 0).SoundTrigger(1, 64, 428, 0x05).ColorCycling(slots);
    writer.FrameSelect(3).Palette(Colors(0x00F0)).BackdropSelect(0).SoundTrigger(0, 32, 214, 0x02);
    for (char tag : std::string("mnvx")) writer.Ignored(tag);
    writer.FrameSelect(4).BackdropSelect(flickwright::format::kNoBackdropPicture).Duration(3).End();
    return writer.Take();
}

// Supplies the linked files, the movie and one answer for each volume, in the order the movie
// first uses them. Each open needs its own answers, so this is called again before another one.
void AddEveryRecordFiles(MemoryHost& host) {
    const flickwright::format::VolumeFile files[] = {
        {"Art:pics", "sky.pic", TinyPictureFile()},
        {"Art:", "hero.set", TinySetFile()},
        {"Noise:", "bang.snd", TinySoundFile()},
    };
    host.AddFiles(flickwright::format::LayOutVolumeTree({{"Art", "/art"}, {"Noise", "/noise"}}, files));
    host.AddFile("movie", EveryRecordMovie());
    host.QueueAnswer("/art");
    host.QueueAnswer("/noise");
}

TEST_F(MovieReaderTest, EveryRecordKindOpens) {
    AddEveryRecordFiles(host());
    movie_ = flickwright::OpenVideo("movie", &stream_);
    ASSERT_NE(movie_, nullptr);
    EXPECT_EQ(movie_->backdropCount, 2u);
    EXPECT_EQ(movie_->celSetCount, 2u);
    EXPECT_EQ(movie_->sampleCount, 2u);
    // Frame 1 lasts 10 ticks, frames 2 and 3 take that over, and frame 4's 3 ticks become 6: 36 *
    // 20 = 720.
    EXPECT_EQ(movie_->totalMs, 20u * (10 + 10 + 10 + 6));
    // Frame 1 starts the scroll at speed 2, so frame 2 is one step on.
    EXPECT_EQ(Frame(2).scrollX, 2);
    EXPECT_EQ(Frame(4).backdrop, movie_->blankBackdrop);
    // Origin 5, the second cel's offset -5 and the record's 1 give 1.
    EXPECT_EQ(Frame(2).layers[1]->x, 5 - 5 + 1);
}

TEST_F(MovieReaderTest, OutOfMemoryAnywhereLeavesNothingBehind) {
    AddEveryRecordFiles(host());
    // Starts the count afresh, so that allocationsMade covers this one open.
    hook::ResetAllocationHook();
    Movie* clean = flickwright::OpenVideo("movie", &stream_);
    ASSERT_NE(clean, nullptr);
    const size_t allocations = hook::GetAllocationStats().allocationsMade;
    flickwright::CloseVideo(clean);

    size_t failing = 1;
    // Runs one past the last allocation: the failure numbered allocations + 1 never comes, so that
    // open is expected to succeed.
    for (; failing <= allocations + 1; ++failing) {
        SCOPED_TRACE(failing);
        host().Reset();
        AddEveryRecordFiles(host());
        // Restarts the numbering after the files are built, so that number 1 is the open's first
        // allocation.
        hook::ResetAllocationHook();
        hook::FailAllocationNumber(failing);
        Movie* movie = flickwright::OpenVideo("movie", &stream_);
        hook::ResetAllocationHook();
        if (movie != nullptr) {
            flickwright::CloseVideo(movie);
            break;
        }
        ASSERT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
        ASSERT_EQ(host().openHandles(), 0u);
        ASSERT_EQ(host().badHandleUses(), 0u);
    }
    // Each of the open's allocations failed the open when it was made to
    // fail: the movie opened only once no allocation failed.
    EXPECT_EQ(failing, allocations + 1);
}

}  // namespace

// The record reader against movies written with the movie writer: every
// record kind with its offset and fields, linked and embedded files, and
// each way reading ends.
#include "format/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/faults.h"
#include "format/movie_writer.h"
#include "format/set_writer.h"
#include "test_movie_helpers.h"

namespace {

namespace format = flickwright::format;
using format::RecordsEnd;
using format::ResourceKind;

// The reference returned points into the record, so the record list has to outlive it. A fatal
// ASSERT cannot be used in a function that returns a value, so a wrong field type only marks the
// test failed and a default-made Fields is returned instead. That object is static so that the
// reference stays valid in the caller, whose later checks still run.
template <typename Fields>
const Fields& FieldsOf(const format::MovieRecord& record) {
    const Fields* fields = std::get_if<Fields>(&record.fields);
    EXPECT_NE(fields, nullptr) << "record '" << record.tag << "' at " << record.offset;
    static const Fields kNone{};
    return fields != nullptr ? *fields : kNone;
}

// Joins the tags in reading order, so one string comparison checks the kind, the order and the
// number of records. Tests ASSERT on the result before they index records by position, since a
// shorter list would be read past its end.
std::string Tags(const format::MovieRecords& records) {
    std::string tags;
    for (const format::MovieRecord& record : records.records) tags += record.tag;
    return tags;
}

// An offset counts from the start of the movie and points at the record's tag byte, so the
// header's is 0.
std::vector<size_t> Offsets(const format::MovieRecords& records) {
    std::vector<size_t> offsets;
    for (const format::MovieRecord& record : records.records) offsets.push_back(record.offset);
    return offsets;
}

// The parameter is the magic word that the movie is written with; what follows it has to read the
// same in both cases.
class EveryRecordKind : public testing::TestWithParam<std::string_view> {};

// Every record the writer makes, with fields whose values differ, so a
// field read from the wrong place shows.
TEST_P(EveryRecordKind, ReadsEachRecordAtItsOffsetWithItsFields) {
    std::array<format::CycleSlot, 4> cycling{};
    // Slot 2, for example, gets low 3, high 22, reverse 0 and mode 2. The low values run from 1 to
    // 4 and the high ones from 20 to 23, so swapped fields or a slot read one place off cannot
    // match.
    for (uint16_t s = 0; s < 4; ++s) cycling[s] = {.low = uint16_t(1 + s), .high = uint16_t(20 + s), .unused = 7,
                                                   .reverse = uint16_t(s % 2), .mode = uint16_t(s)};
    std::array<uint16_t, 32> palette{};
    // The low byte is the index, so no two entries are equal: entry 17 is 0x0100 * 1 + 17 =
    // 0x0111. A palette read one entry off, or with its bytes swapped, therefore differs from this
    // one.
    for (uint16_t i = 0; i < 32; ++i) palette[i] = uint16_t(0x0100 * (i % 16) + i);
    format::MovieWriter writer(GetParam());
    writer.LinkedBackdrop("Work:pics", "sky")
        .LinkedCelSet("Ram Disk:", "ball.set")
        .LinkedSound("Sounds:fx/short", "boing")
        .FrameCount(9)
        .FrameSelect(3)
        .CelSetSelect(0, -12, 34)
        .PlaceCel(2, -5, 300, 15)
        .BackdropSelect(0xFFFF)
        .ScrollStart(-2, 6, 1, 1)
        .SoundTrigger(0, 64, 428, 0x0A)
        .Duration(7)
        .ColorCycling(cycling)
        .Palette(palette)
        .Ignored('m')
        .Ignored('n')
        .Ignored('u')
        .Ignored('v')
        .Ignored('x')
        .EmbeddedFiles()
        .End();
    const std::vector<uint8_t> movie = writer.Take();
    const format::MovieRecords records = format::ReadMovieRecords(movie);

    EXPECT_EQ(records.magic, GetParam());
    EXPECT_EQ(records.end, RecordsEnd::kEndRecord);
    // The end record counts as read: its tag is at 1178 and the end offset is one past it, 1179.
    EXPECT_EQ(records.endOffset, movie.size());
    // The second "x" is the ignored record. It takes 33 bytes, from 1144 to 1177, just as the
    // header does, and reading goes on after it.
    ASSERT_EQ(Tags(records), "xabjwcdefghiklmnuvxyz");
    // Each offset is the previous one plus a tag byte and its payload:
    // 33 for the header, 288 for a file record, and so on down the table.
    const std::vector<size_t> expected = {0,    33,   322,  611,  900,  903,  914,  957,  970, 975, 984,
                                          995,  998,  1039, 1104, 1115, 1116, 1117, 1144, 1177, 1178};
    // Two gaps worked out: color cycling runs from 998 to 1039, a tag and four slots of five
    // 16-bit words, 1 + 40 bytes; the palette runs from 1039 to 1104, a tag and 32 words, 1 + 64
    // bytes.
    EXPECT_EQ(Offsets(records), expected);
    // The size counts the tag byte, so an end record, which has no payload, has size 1.
    EXPECT_EQ(records.records[20].size, 1u);

    // Index 0 is the header, so the first record the calls above added is at index 1.
    const auto& backdrop = FieldsOf<format::FileRecordFields>(records.records[1]);
    EXPECT_EQ(backdrop.kind, ResourceKind::kBackdrop);
    EXPECT_EQ(backdrop.path.text, "Work:pics");
    EXPECT_EQ(backdrop.name.text, "sky");
    EXPECT_FALSE(backdrop.embedded);
    EXPECT_EQ(FieldsOf<format::FileRecordFields>(records.records[2]).kind, ResourceKind::kCelSet);
    EXPECT_EQ(FieldsOf<format::FileRecordFields>(records.records[3]).name.text, "boing");
    EXPECT_EQ(FieldsOf<format::FrameCountFields>(records.records[4]).frames, 9);
    EXPECT_EQ(FieldsOf<format::FrameSelectFields>(records.records[5]).frame, 3);
    const auto& select = FieldsOf<format::CelSetSelectFields>(records.records[6]);
    EXPECT_EQ(select.set, 0);
    // One origin is negative and the other positive, so a field read as unsigned shows. The
    // placement and the scroll below have a negative value for the same reason.
    EXPECT_EQ(select.originX, -12);
    EXPECT_EQ(select.originY, 34);
    const auto& place = FieldsOf<format::CelPlacementFields>(records.records[7]);
    EXPECT_EQ(place.cel, 2);
    EXPECT_EQ(place.x, -5);
    EXPECT_EQ(place.y, 300);
    EXPECT_EQ(place.layer, 15);
    // The number has to stay 65535; read as a signed 16-bit value it would come back as -1.
    EXPECT_EQ(FieldsOf<format::BackdropSelectFields>(records.records[8]).backdrop, 0xFFFF);
    const auto& scroll = FieldsOf<format::ScrollStartFields>(records.records[9]);
    EXPECT_EQ(scroll.speed, -2);
    EXPECT_EQ(scroll.maxSpeed, 6);
    EXPECT_EQ(scroll.acceleration, 1);
    EXPECT_EQ(scroll.axis, 1);
    const auto& sound = FieldsOf<format::SoundTriggerFields>(records.records[10]);
    EXPECT_EQ(sound.sample, 0);
    EXPECT_EQ(sound.volume, 64);
    EXPECT_EQ(sound.period, 428);
    EXPECT_EQ(sound.channelMask, 0x0A);
    EXPECT_EQ(FieldsOf<format::DurationFields>(records.records[11]).ticks, 7);
    const auto& cycles = FieldsOf<format::ColorCyclingFields>(records.records[12]);
    for (size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(cycles.slots[s].low, 1 + s);
        EXPECT_EQ(cycles.slots[s].high, 20 + s);
        EXPECT_EQ(cycles.slots[s].unused, 7);
        EXPECT_EQ(cycles.slots[s].reverse, s % 2);
        EXPECT_EQ(cycles.slots[s].mode, s);
    }
    EXPECT_EQ(FieldsOf<format::PaletteFields>(records.records[13]).colorWords, palette);
}

// A parameterized test runs once for each value given here; a further magic word is covered by
// adding it to this list.
INSTANTIATE_TEST_SUITE_P(BothMagicWords, EveryRecordKind,
                         testing::Values(format::kFlickwrightMagic, format::kVignettiserMagic));

// Linked references before the "y", embedded files after it, each found at
// the size the writer gave it whether or not its chunks were padded.
TEST(RecordReader, ListsLinkedReferencesAndFindsEmbeddedFiles) {
    for (const format::Padding padding : {format::Padding::kStandard, format::Padding::kNone}) {
        const std::vector<uint8_t> picture = fwtest::TinyPictureFile(padding);
        const std::vector<uint8_t> set = fwtest::TinySetFile(padding);
        const std::vector<uint8_t> sound = fwtest::TinySoundFile();
        format::MovieWriter writer;
        // A backdrop stands between the two sounds so that a count kept per kind can be told from
        // a position in the whole list.
        writer.LinkedSound("Sounds:", "one")
            .LinkedBackdrop("Work:a/b", "sky")
            .LinkedSound("sounds:fx", "two")
            .EmbeddedFiles()
            .EmbeddedBackdrop(picture)
            .EmbeddedCelSet(set)
            .EmbeddedSound(sound)
            .FrameCount(1)
            .End();
        const std::vector<uint8_t> movie = writer.Take();
        const format::MovieRecords records = format::ReadMovieRecords(movie);
        ASSERT_EQ(Tags(records), "xjajyabjwz");
        EXPECT_EQ(records.end, RecordsEnd::kEndRecord);

        const std::vector<format::LinkedReference> linked = format::LinkedReferences(records);
        // The movie has six file records, but the three after the "y" carry their own data and are
        // not references to resolve.
        ASSERT_EQ(linked.size(), 3u);
        EXPECT_EQ(linked[0].kind, ResourceKind::kSound);
        EXPECT_EQ(linked[0].number, 0u);
        EXPECT_EQ(linked[0].amigaPath.text, "Sounds:");
        EXPECT_EQ(linked[0].offset, 33u);
        EXPECT_EQ(linked[1].kind, ResourceKind::kBackdrop);
        EXPECT_EQ(linked[1].number, 0u);
        EXPECT_EQ(linked[1].amigaPath.text, "Work:a/b");
        EXPECT_EQ(linked[1].name.text, "sky");
        EXPECT_EQ(linked[1].offset, 33u + 289);
        // The second sound is number 1 although it is third in the list: numbers count from 0
        // within each kind.
        EXPECT_EQ(linked[2].number, 1u);
        EXPECT_EQ(linked[2].name.text, "two");

        // The header, three linked records of 289 bytes and the one-byte "y" come first: 33 + 867
        // + 1 = 901.
        const size_t firstEmbedded = 33 + 3 * 289 + 1;
        const auto& embeddedPicture = FieldsOf<format::FileRecordFields>(records.records[5]);
        // The embedded part is optional, so it is checked before it is read through; a failure
        // here leaves the test.
        ASSERT_TRUE(embeddedPicture.embedded);
        // The embedded file's bytes start right after the 289 bytes of its record, here at 901 +
        // 289 = 1190.
        EXPECT_EQ(embeddedPicture.embedded->offset, firstEmbedded + 289);
        EXPECT_EQ(embeddedPicture.embedded->size, picture.size());
        // The next tag follows the file's last byte directly, so a wrong size for the picture
        // would also put this record in the wrong place.
        EXPECT_EQ(records.records[6].offset, firstEmbedded + 289 + picture.size());
        EXPECT_EQ(FieldsOf<format::FileRecordFields>(records.records[6]).embedded->size, set.size());
        EXPECT_EQ(FieldsOf<format::FileRecordFields>(records.records[7]).embedded->size, sound.size());
        EXPECT_EQ(records.records[8].offset, firstEmbedded + 3 * 289 + picture.size() + set.size() + sound.size());
    }
}

// Odd-sized files whose writer left their pad bytes out of their lengths:
// a picture followed by the pad a movie writer may add, and a set whose
// first cel FORM is odd and padded. Each 0x00 is passed over, not taken for
// a tag or a cel.
TEST(RecordReader, PassesOverPadBytesAfterOddEmbeddedFiles) {
    const std::vector<uint8_t> picture = fwtest::TinyPictureFile(format::Padding::kNone);
    // Only an odd size calls for a pad byte. If the helper's picture became even, the test would
    // no longer cover its case, so it stops here.
    ASSERT_EQ(picture.size() % 2, 1u);
    const format::CelImage cel{.width = 2, .height = 1, .indices = {1, 0}};
    const std::vector<uint8_t> celForm = format::CelForm(cel, format::Padding::kNone);
    ASSERT_EQ(celForm.size() % 2, 1u);
    format::ByteWriter set;
    // The pad goes between the two cel forms and belongs to the set, so it counts in set.size().
    // No pad follows the second form.
    set.U32(0).S32(2).U32(0).U32(0).S32(4).U32(0).Bytes(celForm).U8(0x00).Bytes(celForm);

    format::FaultyMovieWriter writer;
    writer.EmbeddedFiles().EmbeddedBackdrop(picture);
    // This pad lies outside the picture: it is in neither the picture's size nor the next record,
    // and moves the set's record on by one byte.
    writer.RawByte(0x00).EmbeddedCelSet(set.bytes()).FrameCount(2);
    const std::vector<uint8_t> movie = writer.Take();
    const format::MovieRecords records = format::ReadMovieRecords(movie);
    ASSERT_EQ(Tags(records), "xyabw");
    // The "y" is at 33, so the backdrop record starts at 34; its 289 bytes, the picture and one
    // pad byte come before the set.
    const size_t setRecord = 34 + 289 + picture.size() + 1;
    EXPECT_EQ(records.records[3].offset, setRecord);
    EXPECT_EQ(FieldsOf<format::FileRecordFields>(records.records[3]).embedded->size, set.size());
    // Nothing is skipped when no pad is there: the frame count's tag comes straight after the
    // set's last byte.
    EXPECT_EQ(records.records[4].offset, setRecord + 289 + set.size());
    EXPECT_EQ(records.end, RecordsEnd::kEndOfFile);
}

// How reading ends: after a "z" (later bytes never read), at the end of the
// file, inside a record or an embedded file that the file cuts short, at a
// bad tag, and without a magic word.
TEST(RecordReader, SaysWhereAndWhyReadingStopped) {
    format::FaultyMovieWriter ended;
    ended.FrameCount(1).End();
    // Neither byte is a tag, so reading on past the "z" would end with kBadTag instead of
    // kEndRecord.
    ended.RawByte('!').RawByte(0x07);
    format::MovieWriter cut;
    cut.FrameCount(1).LinkedBackdrop("Work:", "sky");
    std::vector<uint8_t> cutBytes = cut.Take();
    // The movie is 33 + 3 + 289 = 325 bytes long; 285 remain, so the linked record that starts at
    // 36 lacks its last 40 bytes.
    cutBytes.resize(cutBytes.size() - 40);
    format::MovieWriter cutEmbedded;
    cutEmbedded.EmbeddedFiles().EmbeddedSound(fwtest::TinySoundFile());
    std::vector<uint8_t> cutEmbeddedBytes = cutEmbedded.Take();
    // One missing byte is enough: the record itself is whole, but the sound it announces no longer
    // fits in the file.
    cutEmbeddedBytes.pop_back();
    format::FaultyMovieWriter bad;
    bad.FrameCount(1);
    bad.RawByte('A').FrameCount(2);
    format::MovieWriter plain;
    const std::vector<uint8_t> plainBytes = plain.FrameCount(3).Take();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string tags;
        RecordsEnd end;
        size_t endOffset;
    };
    // The end offset depends on the reason. After an end record it is one past the "z" (33 + 3 + 1
    // = 37); for a cut record it is where that record starts, not where the bytes run out; for a
    // bad tag it is the tag's own offset; at the end of the file it is the file's size. A cut
    // record is still listed, a bad tag is not.
    const Case cases[] = {
        {"bytes after the end record", ended.Take(), "xwz", RecordsEnd::kEndRecord, 37},
        {"a linked record cut short", cutBytes, "xwa", RecordsEnd::kCutShort, 36},
        {"an embedded file cut short", cutEmbeddedBytes, "xyj", RecordsEnd::kCutShort, 34},
        {"the header record alone", {format::kFlickwrightMagic.begin(), format::kFlickwrightMagic.end()}, "x",
         RecordsEnd::kCutShort, 0},
        {"a bad tag", bad.Take(), "xw", RecordsEnd::kBadTag, 36},
        {"the end of the file", plainBytes, "xw", RecordsEnd::kEndOfFile, plainBytes.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const format::MovieRecords records = format::ReadMovieRecords(c.bytes);
        EXPECT_EQ(Tags(records), c.tags);
        EXPECT_EQ(records.end, c.end);
        EXPECT_EQ(records.endOffset, c.endOffset);
    }
    // The record cut short is listed with the fields the file holds.
    const format::MovieRecords cutShort = format::ReadMovieRecords(cutBytes);
    ASSERT_EQ(cutShort.records.size(), 3u);
    EXPECT_EQ(FieldsOf<format::FileRecordFields>(cutShort.records[2]).path.text, "Work:");

    // A whole magic word with nothing after it was kCutShort above, with its header listed. A
    // start that is not a magic word, whether misspelled, empty, too short or from an IFF picture,
    // gives no record at all.
    for (const std::string_view start : {"xFlickwrighT", "", "xFlick", "FORM....ILBM"}) {
        const std::vector<uint8_t> bytes(start.begin(), start.end());
        const format::MovieRecords notAMovie = format::ReadMovieRecords(bytes);
        EXPECT_EQ(notAMovie.end, RecordsEnd::kNotAMovie) << start;
        EXPECT_TRUE(notAMovie.records.empty()) << start;
        EXPECT_TRUE(notAMovie.magic.empty()) << start;
    }
}

// A field with no NUL within its width is kept whole and marked, since the
// plugin refuses such a reference.
TEST(RecordReader, MarksFieldsWithoutTerminator) {
    const std::vector<uint8_t> fullPath(format::kPathFieldWidth, 'p');
    // The text ends at the first NUL, so the "x" after it must not appear in the name.
    const std::vector<uint8_t> name = {'n', 0, 'x'};
    format::FaultyMovieWriter writer;
    writer.FileRecord('b', fullPath, name);
    const std::vector<uint8_t> movie = writer.Take();
    // The record list is a temporary that is gone after this statement, so the references must not
    // point into it.
    const std::vector<format::LinkedReference> linked = format::LinkedReferences(format::ReadMovieRecords(movie));
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_FALSE(linked[0].amigaPath.terminated);
    EXPECT_EQ(linked[0].amigaPath.text, std::string(format::kPathFieldWidth, 'p'));
    EXPECT_TRUE(linked[0].name.terminated);
    EXPECT_EQ(linked[0].name.text, "n");
    EXPECT_EQ(linked[0].kind, ResourceKind::kCelSet);
}

}  // namespace

// Loading IFF 8SVX sounds into SoundSample records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource_loader_fixture.h"
#include "resources/sound_sample.h"
#include "format/byte_writer.h"
#include "format/sound_writer.h"

namespace {

using flickwright::LoadSoundSample;
using flickwright::SoundSample;
using flickwright::format::AppendChunk;
using flickwright::format::ByteWriter;
using flickwright::format::Form;
using flickwright::format::Padding;
using flickwright::format::VoiceHeader;
using flickwright::format::VoiceHeaderBytes;
using flickwright::format::WriteSound;
using fwtest::HostOperation;
namespace hook = flickwright::allocation_hook;

// Every field different, and bytes that show a swapped or shortened read.
constexpr VoiceHeader kHeader{.oneShotHiSamples = 0x01020304,
                              .repeatHiSamples = 0x05060708,
                              .samplesPerHiCycle = 0x090A0B0C,
                              .samplesPerSec = 0xD0E1,
                              .ctOctave = 0xF2,
                              .sCompression = 0x13,
                              .volume = 0x24354657};

// The step of 7 shares no factor with 256, so no value repeats within 256 bytes and a shifted or
// misplaced copy shows. From the default start the first zero comes at index 73 (1 + 73 * 7 =
// 512), so in shorter ramps a zero can only be padding.
std::vector<uint8_t> Ramp(size_t count, uint8_t start = 1) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(start + i * 7);
    return bytes;
}

// One whole chunk as it lies in a file: id, big-endian length, data, and a pad byte when the data
// is odd. Tests that need a length that disagrees with the data write the chunk by hand instead.
std::vector<uint8_t> Chunk(std::string_view id, const std::vector<uint8_t>& data) {
    ByteWriter out;
    AppendChunk(out, id, data, Padding::kStandard);
    return out.Take();
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A FORM header with a length of our choosing around `chunks`.
std::vector<uint8_t> FormWithLength(uint32_t length, const std::vector<uint8_t>& chunks) {
    // The length is written as given and never checked against `chunks`. A truthful one is 4 for
    // the form type plus the size of the chunks with their pads.
    ByteWriter out;
    out.Text("FORM").U32(length).Text("8SVX").Bytes(chunks);
    return out.Take();
}

// Non-fatal checks, so one run reports every field that was swapped or cut short and not just the
// first.
void ExpectHeader(const SoundSample& sample, const VoiceHeader& header) {
    EXPECT_EQ(sample.oneShotHiSamples, header.oneShotHiSamples);
    EXPECT_EQ(sample.repeatHiSamples, header.repeatHiSamples);
    EXPECT_EQ(sample.samplesPerHiCycle, header.samplesPerHiCycle);
    EXPECT_EQ(sample.samplesPerSec, header.samplesPerSec);
    EXPECT_EQ(sample.ctOctave, header.ctOctave);
    EXPECT_EQ(sample.sCompression, header.sCompression);
    EXPECT_EQ(sample.volume, header.volume);
}

// What a record holds when the walk ended before a VHDR or passed over one that was too short.
void ExpectHeaderZero(const SoundSample& sample) { ExpectHeader(sample, VoiceHeader{0, 0, 0, 0, 0, 0, 0}); }

// Null data gives an empty vector even when the length is not 0, as after a failed body
// allocation. A test that cares about the difference must check the pointer and the length itself.
std::vector<uint8_t> DataOf(const SoundSample& sample) {
    if (sample.data == nullptr) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(sample.data);
    return {bytes, bytes + sample.length};
}

class SoundLoaderTest : public fwtest::ResourceLoaderTest {};

// `expectedLength` is the length the record must report, which is the body size rounded up to
// even: 1001 bytes give 1002.
struct StandardCase {
    const char* name;
    size_t bodyBytes;
    std::string chunkName;
    std::string annotation;
    uint32_t expectedLength;
};

TEST_F(SoundLoaderTest, StandardFileGivesHeaderBodyAndEndPosition) {
    const StandardCase cases[] = {
        {"even body", 1000, "", "", 1000},
        {"odd body keeps its pad byte", 1001, "", "", 1002},
        {"odd NAME and ANNO skipped", 1000, "abc", "made by hand", 1000},
    };
    for (const StandardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one sample and exact call counts, so nothing may be left over
        // from the case before.
        Restart();
        const std::vector<uint8_t> body = Ramp(c.bodyBytes);
        const std::vector<uint8_t> bytes =
            WriteSound({.header = kHeader, .name = c.chunkName, .annotation = c.annotation, .body = body});
        const FwFileHandle file = OpenBytes(bytes);

        ASSERT_EQ(LoadSoundSample(movie(), file), 1);
        ASSERT_EQ(movie().sampleCount, 1u);
        const SoundSample& sample = *movie().samples;
        ExpectHeader(sample, kHeader);
        ASSERT_EQ(sample.length, c.expectedLength);
        std::vector<uint8_t> expected = body;
        expected.resize(c.expectedLength, 0);  // the pad byte the writer put after an odd body
        EXPECT_EQ(DataOf(sample), expected);
        // The handle must stand right behind the sound, because the next sound of a movie is read
        // from there.
        EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));

        // Headers byte by byte, the BODY in one Read at its first byte,
        // every other chunk passed over from the current position.
        const size_t skipped = (c.chunkName.empty() ? 0 : 1) + (c.annotation.empty() ? 0 : 1);
        // 12 bytes for the FORM header and type, 8 for each chunk header (VHDR, BODY and the
        // skipped ones) and 20 for the VHDR fields: 48 calls without extra chunks, 64 with NAME
        // and ANNO.
        EXPECT_EQ(CallCount(HostOperation::kReadByte), 12 + 8 * (2 + skipped) + 20);
        const auto reads = host().CallsOf(HostOperation::kRead);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].count, c.expectedLength);
        // BODY is the last chunk, so it starts its own padded length before the end of the file.
        // With an even body of 1000 bytes that is 1048 - 1000 = 48.
        EXPECT_EQ(reads[0].position, static_cast<int64_t>(bytes.size() - c.expectedLength));
        const auto seeks = host().CallsOf(HostOperation::kSeek);
        // One seek for each skipped chunk, data and pad together. This has to be fatal, since the
        // check on `seeks[0]` below would otherwise index an empty list.
        ASSERT_EQ(seeks.size(), skipped);
        for (const auto& seek : seeks) EXPECT_EQ(seek.origin, FW_SEEK_CURRENT);
        if (!c.chunkName.empty()) {
            EXPECT_EQ(seeks[0].offset, 4);  // "abc" and its pad
        }
    }
}

TEST_F(SoundLoaderTest, WalkStopsAtFirstBodyAndReadsNothingAfterIt) {
    // BODY first: the VHDR behind it is never reached.
    const std::vector<uint8_t> chunks = Join({Chunk("BODY", Ramp(6)), Chunk("VHDR", VoiceHeaderBytes(kHeader))});
    const FwFileHandle file = OpenBytes(Form("8SVX", chunks));
    ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    ExpectHeaderZero(*movie().samples);
    EXPECT_EQ(DataOf(*movie().samples), Ramp(6));
    EXPECT_EQ(host().PositionOf(file), 12 + 8 + 6);
    // 12 for the FORM and 8 for the BODY header; not even the id of the chunk behind the body is
    // looked at.
    EXPECT_EQ(CallCount(HostOperation::kReadByte), 20u);
}

// The form type is not compared with anything, and BMHD is passed over like any other unknown
// chunk. The body starts at 0x80 so that none of its values occur in the BMHD bytes before it.
TEST_F(SoundLoaderTest, OtherFormTypesAreReadTheSameWay) {
    const std::vector<uint8_t> chunks = Join({Chunk("BMHD", Ramp(20)), Chunk("BODY", Ramp(8, 0x80))});
    const FwFileHandle file = OpenBytes(Form("ILBM", chunks));
    ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    EXPECT_EQ(DataOf(*movie().samples), Ramp(8, 0x80));
    ExpectHeaderZero(*movie().samples);
}

struct EmptyFormCase {
    const char* name;
    uint32_t formLength;
};

TEST_F(SoundLoaderTest, FormOfFourBytesOrLessGivesCountedEmptyRecord) {
    // 0x7FFFFFFF and 0xFFFFFFFF round up into the top bit, which is then
    // cleared: a form size of 0.
    const EmptyFormCase cases[] = {
        {"form type only", 4}, {"three rounds up to four", 3}, {"zero", 0},
        {"low 31 bits all ones", 0x7FFFFFFF}, {"all ones", 0xFFFFFFFF},
    };
    for (const EmptyFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // A filled BODY follows the header in every case, so a walk that started despite the form
        // size would find data and fail the checks below.
        const FwFileHandle file = OpenBytes(FormWithLength(c.formLength, Chunk("BODY", Ramp(4))));
        ASSERT_EQ(LoadSoundSample(movie(), file), 1);
        EXPECT_EQ(movie().sampleCount, 1u);
        ASSERT_NE(movie().samples, nullptr);
        EXPECT_EQ(movie().samples->data, nullptr);
        EXPECT_EQ(movie().samples->length, 0u);
        EXPECT_EQ(host().PositionOf(file), 12);
    }
}

TEST_F(SoundLoaderTest, CountReachingFormSizeEndsWalkBeforeLaterBody) {
    // FORM length 32 covers the type and the VHDR; the BODY after the FORM
    // belongs to whatever follows it.
    const std::vector<uint8_t> bytes =
        Join({FormWithLength(32, Chunk("VHDR", VoiceHeaderBytes(kHeader))), Chunk("BODY", Ramp(4))});
    const FwFileHandle file = OpenBytes(bytes);
    ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    ExpectHeader(*movie().samples, kHeader);
    EXPECT_EQ(movie().samples->data, nullptr);
    // 8 bytes of FORM header plus the 32 it declares, which is the first byte of the BODY header.
    EXPECT_EQ(host().PositionOf(file), 40);
    EXPECT_EQ(CallCount(HostOperation::kRead), 0u);
}

TEST_F(SoundLoaderTest, LengthsAreTakenWithoutTheirTopBit) {
    ByteWriter chunks;
    // Without the top bit this is a length of 3, and the walk must step over 4 bytes to reach the
    // BODY.
    chunks.Text("NAME").U32(0x80000003).Text("abc").U8(0);
    chunks.Text("BODY").U32(0x80000005).Bytes(Ramp(5)).U8(0);
    // 4 for the type, 12 for NAME with its pad and 13 for BODY without its pad. The sum of 29 is
    // odd and rounds up to 30, which is what the file really holds after its first 8 bytes.
    const std::vector<uint8_t> bytes = FormWithLength(0x80000000u | (4 + 12 + 13), chunks.bytes());
    const FwFileHandle file = OpenBytes(bytes);
    ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    std::vector<uint8_t> expected = Ramp(5);
    expected.push_back(0);
    EXPECT_EQ(DataOf(*movie().samples), expected);
    EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));
}

// `declared` goes into the chunk's length field and `payload` is what really follows, so the two
// differ by the pad when the declared size is odd (21 and 22).
struct VoiceHeaderSizeCase {
    const char* name;
    uint32_t declared;
    size_t payload;  // bytes in the file, pad included
    bool fieldsRead;
};

TEST_F(SoundLoaderTest, VoiceHeaderOfOtherSizeIsLeftAtItsDeclaredEnd) {
    const VoiceHeaderSizeCase cases[] = {
        {"longer, even", 24, 24, true},
        {"longer, odd, with pad", 21, 22, true},
        {"shorter is passed over whole", 16, 16, false},
    };
    for (const VoiceHeaderSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        std::vector<uint8_t> payload = VoiceHeaderBytes(kHeader);
        // Cuts the 20 header bytes to 16 for the short case and fills up with 0xEE for the long
        // ones. The filler would show in the fields or the body if the loader lost its place.
        payload.resize(c.payload, 0xEE);
        ByteWriter chunks;
        chunks.Text("VHDR").U32(c.declared).Bytes(payload);
        AppendChunk(chunks, "BODY", Ramp(4), Padding::kStandard);
        const std::vector<uint8_t> bytes = Form("8SVX", chunks.bytes());
        const FwFileHandle file = OpenBytes(bytes);

        ASSERT_EQ(LoadSoundSample(movie(), file), 1);
        if (c.fieldsRead) {
            ExpectHeader(*movie().samples, kHeader);
        } else {
            // Under 20 bytes no field is taken at all, not even those that the 16 bytes would
            // cover.
            ExpectHeaderZero(*movie().samples);
        }
        EXPECT_EQ(DataOf(*movie().samples), Ramp(4));
        EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));
    }
}

// An empty BODY still ends the walk: the position stays at 20, behind its header, and the filled
// BODY that follows is not used.
TEST_F(SoundLoaderTest, EmptyBodyLeavesNoDataAndReadsNothing) {
    const FwFileHandle file = OpenBytes(Form("8SVX", Join({Chunk("BODY", {}), Chunk("BODY", Ramp(4))})));
    ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    EXPECT_EQ(movie().samples->data, nullptr);
    EXPECT_EQ(movie().samples->length, 0u);
    EXPECT_EQ(CallCount(HostOperation::kRead), 0u);
    EXPECT_EQ(host().PositionOf(file), 20);
}

struct TruncatedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t headerBytes;  // ReadByte calls the walk may make
};

TEST_F(SoundLoaderTest, FileEndingBeforeFormEndEndsWalkWithResultOne) {
    // The FORM promises 1000 bytes; the file stops after a VHDR, after a
    // skipped chunk that runs past the end, and in the middle of a header.
    const std::vector<uint8_t> vhdr = Chunk("VHDR", VoiceHeaderBytes(kHeader));
    ByteWriter longChunk;
    longChunk.Text("ANNO").U32(0x7FFFFFF0).Text("ab");
    const TruncatedCase cases[] = {
        {"after a chunk", FormWithLength(1000, vhdr), 12 + 8 + 20},
        {"inside a skipped chunk", FormWithLength(1000, longChunk.bytes()), 12 + 8},
        {"inside a chunk header", FormWithLength(1000, Join({vhdr, {'B', 'O'}})), 12 + 8 + 20 + 8},
    };
    for (const TruncatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const FwFileHandle file = OpenBytes(c.bytes);
        ASSERT_EQ(LoadSoundSample(movie(), file), 1);
        EXPECT_EQ(movie().samples->data, nullptr);
        // After the whole VHDR no further byte is asked for, so the end of the file is noticed
        // before a header is begun. Once a header is begun, all 8 reads are made, though only 2
        // bytes are left.
        EXPECT_EQ(CallCount(HostOperation::kReadByte), c.headerBytes);
    }
}

TEST_F(SoundLoaderTest, ShortBodyIsSilentAfterTheBytesTheFileHad) {
    ByteWriter chunks;
    chunks.Text("BODY").U32(100).Bytes(Ramp(10));
    // 112 is 4 for the type, 8 for the chunk header and the 100 bytes that BODY declares but the
    // file does not hold.
    const FwFileHandle file = OpenBytes(FormWithLength(112, chunks.bytes()));
    ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    std::vector<uint8_t> expected = Ramp(10);
    expected.resize(100, 0);
    EXPECT_EQ(DataOf(*movie().samples), expected);
}

TEST_F(SoundLoaderTest, SoundsInARowAreNumberedInLoadOrder) {
    // Three FORMs back to back, as a movie with embedded sounds holds them;
    // the second has no BODY but still takes its number.
    const std::vector<uint8_t> bytes =
        Join({WriteSound({.body = Ramp(4, 1)}), Form("8SVX", Chunk("VHDR", VoiceHeaderBytes(kHeader))),
              WriteSound({.body = Ramp(4, 9)})});
    const FwFileHandle file = OpenBytes(bytes);
    // All three loads share one handle, so each depends on the one before leaving it at the next
    // FORM, also when that one had no BODY.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(LoadSoundSample(movie(), file), 1);
    EXPECT_EQ(movie().sampleCount, 3u);
    EXPECT_EQ(DataOf(*flickwright::NthRecord(movie().samples, 0)), Ramp(4, 1));
    EXPECT_EQ(flickwright::NthRecord(movie().samples, 1)->data, nullptr);
    ExpectHeader(*flickwright::NthRecord(movie().samples, 1), kHeader);
    EXPECT_EQ(DataOf(*flickwright::NthRecord(movie().samples, 2)), Ramp(4, 9));
    EXPECT_EQ(flickwright::NthRecord(movie().samples, 3), nullptr);
    EXPECT_EQ(host().PositionOf(file), static_cast<int64_t>(bytes.size()));
}

TEST_F(SoundLoaderTest, NoMemoryForRecordAppendsNothingAndReadsNothing) {
    const FwFileHandle file = OpenBytes(WriteSound({.body = Ramp(4)}));
    // Set after the file is open, so that allocation number 1 is the load's own first one, the
    // record. The empty call list below shows that it is made before any byte is read.
    hook::FailAllocationNumber(1);
    EXPECT_EQ(LoadSoundSample(movie(), file), 0);
    EXPECT_EQ(movie().sampleCount, 0u);
    EXPECT_EQ(movie().samples, nullptr);
    EXPECT_TRUE(host().calls().empty());
}

TEST_F(SoundLoaderTest, NoMemoryForBodyKeepsCountedRecordWithItsLength) {
    const FwFileHandle file = OpenBytes(WriteSound({.header = kHeader, .body = Ramp(7)}));
    // The record is allocation 1 and the body is 2. The record is already linked and counted when
    // the body fails, and it stays so although the result is 0.
    hook::FailAllocationNumber(2);
    EXPECT_EQ(LoadSoundSample(movie(), file), 0);
    EXPECT_EQ(movie().sampleCount, 1u);
    ASSERT_NE(movie().samples, nullptr);
    // The 7 bytes rounded up. The length is set before the allocation, so a length above 0 does
    // not promise data; code that uses a record must check the pointer.
    EXPECT_EQ(movie().samples->length, 8u);
    EXPECT_EQ(movie().samples->data, nullptr);
    ExpectHeader(*movie().samples, kHeader);
    EXPECT_EQ(CallCount(HostOperation::kRead), 0u);
}

TEST_F(SoundLoaderTest, BodyIsChargedToTheMovieBudget) {
    const FwFileHandle file = OpenBytes(WriteSound({.body = Ramp(64)}));
    // Enough for the record but one byte short of the 64 that the body needs, so the record is
    // appended and the body is refused.
    movie().budget.remaining = sizeof(SoundSample) + 63;
    EXPECT_EQ(LoadSoundSample(movie(), file), 0);
    EXPECT_EQ(movie().sampleCount, 1u);
    EXPECT_EQ(movie().samples->data, nullptr);
}

// Sounds written by sox: the VHDR fields as the file's bytes hold them and
// the samples as sox itself converts them to raw signed bytes.
struct SoxCase {
    // `seconds` is text because it goes unchanged into the sox command and the file names. The
    // sample count is rate times seconds, rounded: 8287 * 0.0123 = 101.9 gives 102.
    const char* name;
    int rate;
    const char* seconds;
    size_t samples;  // what sox writes for that duration
};

// A file that cannot be opened gives an empty vector, not an error; the callers' later checks
// catch it.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `width` may be at most 4. `at` throws when the file is too short, so a damaged file ends the
// test instead of being read past its end.
uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes.at(offset + i);
    return value;
}

// The VHDR of a standard 8SVX file, found by walking its padded chunks.
VoiceHeader VoiceHeaderIn(const std::vector<uint8_t>& file) {
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = BigEndianAt(file, at + 4, 4);
        if (std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4) == "VHDR") {
            const size_t d = at + 8;
            return {BigEndianAt(file, d, 4),
                    BigEndianAt(file, d + 4, 4),
                    BigEndianAt(file, d + 8, 4),
                    static_cast<uint16_t>(BigEndianAt(file, d + 12, 2)),
                    static_cast<uint8_t>(file.at(d + 14)),
                    static_cast<uint8_t>(file.at(d + 15)),
                    BigEndianAt(file, d + 16, 4)};
        }
        // The length field leaves out the pad, so an odd chunk takes one byte more: a size of 101
        // moves on by 110.
        at += 8 + size + (size & 1);
    }
    // FAIL() would need a function that returns void, so the failure is recorded here and the
    // caller goes on with a header of zeros.
    ADD_FAILURE() << "no VHDR";
    return {};
}

TEST_F(SoundLoaderTest, SoundsWrittenBySoxLoadWithTheirHeaderAndSamples) {
    const SoxCase cases[] = {
        {"8287 Hz, odd", 8287, "0.0122", 101},
        {"8287 Hz, even", 8287, "0.0123", 102},
        {"22050 Hz, odd", 22050, "0.0122", 269},
        {"22050 Hz, even", 22050, "0.0125", 276},
    };
    const std::filesystem::path dir = std::filesystem::path(FW_BINARY_DIR) / "sox_sounds";
    std::filesystem::create_directories(dir);
    for (const SoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const std::string stem = std::to_string(c.rate) + "_" + c.seconds;
        const std::filesystem::path sound = dir / (stem + ".8svx");
        const std::filesystem::path raw = dir / (stem + ".raw");
        // -D turns off dither, so the raw samples are exactly the bytes in the 8SVX file. The
        // second command reads the first one's output, hence the &&.
        const std::string make = "sox -D -n -r " + std::to_string(c.rate) + " -c 1 -b 8 '" + sound.string() +
                                 "' synth " + c.seconds + " sine 440 && sox -D '" + sound.string() + "' -t s8 '" +
                                 raw.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        const std::vector<uint8_t> file = ReadWholeFile(sound);
        const std::vector<uint8_t> samples = ReadWholeFile(raw);
        // Guards the odd and even cases: if sox rounded a duration differently, the pad byte might
        // no longer be tested.
        ASSERT_EQ(samples.size(), c.samples);
        const VoiceHeader header = VoiceHeaderIn(file);
        EXPECT_EQ(header.samplesPerSec, c.rate);

        const FwFileHandle handle = OpenBytes(file);
        ASSERT_EQ(LoadSoundSample(movie(), handle), 1);
        const SoundSample& sample = *movie().samples;
        ExpectHeader(sample, header);
        // An odd count is rounded up; the last byte is the file's pad byte.
        std::vector<uint8_t> expected = samples;
        // `file.back()` is the pad only because BODY is the last chunk sox writes. Taking it from
        // the file avoids assuming that it is zero.
        if (expected.size() % 2 != 0) expected.push_back(file.back());
        EXPECT_EQ(DataOf(sample), expected);
        EXPECT_EQ(host().PositionOf(handle), static_cast<int64_t>(file.size()));
    }
}

}  // namespace

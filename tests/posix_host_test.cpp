// The POSIX host on a real directory tree: file positions and the end of a
// file, refused opens, path joining, string comparison and directory
// requests; then the files a movie names, driven as the plugin drives the
// host: only beneath the directory given for their volume, hostile trees
// included, Latin-1 names in any letter case, and messages that print them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "posix_host/posix_host.h"
#include "posix_host/volume_answers.h"
#include "temporary_directory.h"

namespace {

namespace host = flickwright::posix_host;
using host::HostFailure;

// The services as a plugin finds them: through the table's slots.
struct Services {
    // The table holds its services as groups of generic function pointers. A slot has to be cast
    // back to its real signature before the call, since calling through a mismatched function type
    // is undefined behaviour.
    explicit Services(const HostApi& api) {
        const auto* file = reinterpret_cast<const FwHostFunction*>(api.fileServices);
        const auto* string = reinterpret_cast<const FwHostFunction*>(api.stringServices);
        const auto* requester = reinterpret_cast<const FwHostFunction*>(api.requesterServices);
        open = reinterpret_cast<FwOpenFunction>(file[FW_FILE_OPEN]);
        openTagged = reinterpret_cast<FwOpenTaggedFunction>(file[FW_FILE_OPEN_TAGGED]);
        close = reinterpret_cast<FwCloseFunction>(file[FW_FILE_CLOSE]);
        seek = reinterpret_cast<FwSeekFunction>(file[FW_FILE_SEEK]);
        read = reinterpret_cast<FwReadFunction>(file[FW_FILE_READ]);
        readByte = reinterpret_cast<FwReadByteFunction>(file[FW_FILE_READ_BYTE]);
        atEnd = reinterpret_cast<FwAtEndFunction>(file[FW_FILE_AT_END]);
        joinPath = reinterpret_cast<FwJoinPathFunction>(file[FW_FILE_JOIN_PATH]);
        compare = reinterpret_cast<FwCompareStringsFunction>(string[FW_STRING_COMPARE]);
        request = reinterpret_cast<FwRequestDirectoryFunction>(requester[FW_REQUESTER_DIRECTORY]);
    }
    FwOpenFunction open;
    FwOpenTaggedFunction openTagged;
    FwCloseFunction close;
    FwSeekFunction seek;
    FwReadFunction read;
    FwReadByteFunction readByte;
    FwAtEndFunction atEnd;
    FwJoinPathFunction joinPath;
    FwCompareStringsFunction compare;
    FwRequestDirectoryFunction request;
};

// Gives a test its own directory tree and resets the state the host keeps between tests: the
// recorded failure and the installed requester. Both are reached through free functions, so what
// one test leaves behind would otherwise be seen by the next.
class PosixHostTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test writes files below an
    // empty root. Clearing the requester also drops callbacks that earlier tests installed with
    // references to their own locals, which are gone by now.
    void SetUp() override {
        ASSERT_FALSE(directory_.path().empty());
        root_ = directory_.path();
        host::ClearFailure();
        host::InstallDirectoryRequester(nullptr);
    }
    // The count belongs to the host rather than to the fixture, so a handle left open is reported
    // against the test that leaked it.
    void TearDown() override {
        EXPECT_EQ(host::OpenFileCount(), 0u) << "a test left a handle open";
    }

    // Parent directories are made as needed and an existing file is overwritten. The stream is a
    // temporary, so it is flushed and closed before the path is returned and the host can open the
    // file at once.
    std::string MakeFile(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // A file that Open takes as given, as it takes the movie a program names.
    std::string MakeNamedFile(const std::string& relative, const std::string& bytes) {
        const std::string path = MakeFile(relative, bytes);
        // Without this registration Open would refuse the path, because it lies beneath no
        // directory handed out for a volume.
        host::AddNamedFile(path);
        return path;
    }
    std::string PathOf(const std::string& relative) const { return (root_ / relative).string(); }

    // The whole content of an open file, read byte by byte to its end.
    std::string Drain(FwFileHandle file) {
        // The end is tested before each read because ReadByte gives 0 past the end, which looks
        // the same as a zero byte in the file. Reading starts at the current position, not at the
        // start of the file.
        std::string bytes;
        while (host_.atEnd(file) == 0) bytes.push_back(static_cast<char>(host_.readByte(file)));
        return bytes;
    }

    fwtest::TemporaryDirectory directory_{"fw-posix-host"};
    // Empty until SetUp copies the directory's path into it.
    std::filesystem::path root_;
    Services host_{*host::PosixHostTable()};
};

TEST_F(PosixHostTest, TableIsVersionFiveWithEveryServiceTheListUses) {
    const HostApi& api = *host::PosixHostTable();
    EXPECT_EQ(api.apiVersion, 5u);
    const Services& s = host_;
    // The services have different function types, so they are converted to plain pointers to share
    // one list.
    for (const void* service : {reinterpret_cast<const void*>(s.open), reinterpret_cast<const void*>(s.openTagged),
                                reinterpret_cast<const void*>(s.close), reinterpret_cast<const void*>(s.seek),
                                reinterpret_cast<const void*>(s.read), reinterpret_cast<const void*>(s.readByte),
                                reinterpret_cast<const void*>(s.atEnd), reinterpret_cast<const void*>(s.joinPath),
                                reinterpret_cast<const void*>(s.compare), reinterpret_cast<const void*>(s.request)}) {
        EXPECT_NE(service, nullptr);
    }
}

// The end depends on position and size alone, unlike feof, which turns true only after a read has
// failed. In the ten-byte file, reading the byte at 9 moves the position to 10, which equals the
// size.
TEST_F(PosixHostTest, AtEndExactlyWhenThePositionReachesTheSize) {
    const FwFileHandle file = host_.open(MakeNamedFile("ten", "0123456789").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    host_.seek(file, 9, FW_SEEK_START);
    EXPECT_EQ(host_.atEnd(file), 0);
    EXPECT_EQ(host_.readByte(file), '9');
    // At the size, before any read has come up short.
    EXPECT_NE(host_.atEnd(file), 0);
    // One step back puts the position at 9 again, so the end is not a state that sticks.
    host_.seek(file, -1, FW_SEEK_CURRENT);
    EXPECT_EQ(host_.atEnd(file), 0);
    host_.close(file);

    // In an empty file position 0 already equals the size, so the end is reported before anything
    // is read.
    const FwFileHandle empty = host_.open(MakeNamedFile("empty", "").c_str(), 0, 0);
    ASSERT_NE(empty, 0u);
    EXPECT_NE(host_.atEnd(empty), 0);
    host_.close(empty);
}

TEST_F(PosixHostTest, ReadBytePastTheEndGivesZero) {
    // 0xff is there to catch sign extension: a byte passed on as a signed char would come back as
    // -1 instead of 255. The two reads past the end show that the zero repeats and does not move
    // on to anything else.
    const FwFileHandle file = host_.open(MakeNamedFile("two", "\x7f\xff").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(host_.readByte(file), 0x7f);
    EXPECT_EQ(host_.readByte(file), 0xff);
    EXPECT_EQ(host_.readByte(file), 0);
    EXPECT_EQ(host_.readByte(file), 0);
    EXPECT_NE(host_.atEnd(file), 0);
    host_.close(file);
}

// Read returns no count to the test, so the 0xAA filler shows how much arrived. From position 6 of
// ten bytes a request for 8 delivers "6789" and must leave the last four bytes alone.
TEST_F(PosixHostTest, ShortReadDeliversWhatTheFileHasAndLeavesTheRest) {
    const FwFileHandle file = host_.open(MakeNamedFile("ten", "0123456789").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    host_.seek(file, 6, FW_SEEK_START);
    host_.read(file, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("6789\xAA\xAA\xAA\xAA", 8));
    EXPECT_NE(host_.atEnd(file), 0);

    std::memset(buffer, 0xAA, sizeof buffer);
    // Seeking past the end is allowed; the read there delivers nothing, so the whole buffer keeps
    // its filler.
    host_.seek(file, 100, FW_SEEK_START);
    host_.read(file, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '\xAA'));
    host_.close(file);
}

// ReadByte reads ahead; mixing it with Read and Seek across the read-ahead
// boundary must still give every byte from its own place in the file.
TEST_F(PosixHostTest, ByteReadsAndBulkReadsAgreeWithTheFileEverywhere) {
    std::string content(10000, '\0');
    // i * 7 alone repeats after 256 bytes, so a read that is off by a whole block would go
    // unnoticed. Adding i / 256 shifts the pattern from block to block: offset 0 holds 0, while
    // offset 256 holds (1792 + 1) & 0xFF = 1.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    const FwFileHandle file = host_.open(MakeNamedFile("long", content).c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(Drain(file), content);

    // Four single reads cover 4090 to 4093, the bulk read 4094 to 4103 and four more single reads
    // 4104 to 4107, 18 bytes in all. The bulk read has to begin at the position the caller sees,
    // not at the place the read-ahead has reached in the file.
    host_.seek(file, 4090, FW_SEEK_START);
    std::string mixed;
    for (int i = 0; i < 4; ++i) mixed.push_back(static_cast<char>(host_.readByte(file)));
    char bulk[10];
    host_.read(file, bulk, sizeof bulk);
    mixed.append(bulk, sizeof bulk);
    for (int i = 0; i < 4; ++i) mixed.push_back(static_cast<char>(host_.readByte(file)));
    EXPECT_EQ(mixed, content.substr(4090, 18));

    host_.seek(file, 3, FW_SEEK_START);
    // Plain char may be signed, so the expected byte is converted to compare as the unsigned value
    // ReadByte gives.
    EXPECT_EQ(host_.readByte(file), static_cast<uint8_t>(content[3]));
    // Two back from the end of 10000 bytes is offset 9998.
    host_.seek(file, -2, FW_SEEK_END);
    EXPECT_EQ(host_.readByte(file), static_cast<uint8_t>(content[9998]));
    host_.close(file);
}

struct SeekStep {
    int64_t offset;
    int32_t origin;
};

// The steps run in order on one handle that starts at position 0, so a later step relative to the
// current position builds on the earlier ones.
struct SeekCase {
    const char* name;
    std::vector<SeekStep> steps;
    int32_t expectedByte;  // the next ReadByte; -1: the position is at or past the end
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure; without it the parameter would appear as raw bytes. The other case types below have the
// same kind of overload for the same reason.
void PrintTo(const SeekCase& seek, std::ostream* out) { *out << seek.name; }

class PosixHostSeek : public PosixHostTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(PosixHostSeek, LandsWhereTheOriginAndOffsetSay) {
    const FwFileHandle file = host_.open(MakeNamedFile("ten", "0123456789").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    for (const SeekStep& step : GetParam().steps) host_.seek(file, step.offset, step.origin);
    // No byte is negative, so -1 can stand for the end without clashing with an expected value.
    if (GetParam().expectedByte < 0) {
        EXPECT_NE(host_.atEnd(file), 0);
        EXPECT_EQ(host_.readByte(file), 0);
    } else {
        EXPECT_EQ(host_.atEnd(file), 0);
        EXPECT_EQ(host_.readByte(file), GetParam().expectedByte);
    }
    host_.close(file);
}

// 2 to the power 40, too large for a 32-bit offset. Its low 32 bits are zero, so a truncated seek
// would land on '0' instead of past the end.
constexpr int64_t kFar = int64_t{1} << 40;
constexpr int64_t kMaxOffset = std::numeric_limits<int64_t>::max();

// Positions stop at zero below but may lie far past the size. In SixtyFourBitOffsetsAddExactly,
// 2^40 + (2 - 2^40) gives 2; had the first seek been cut to the size 10, the second would end at
// 0. In SaturatesInsteadOfWrapping, two largest offsets would wrap to -2 and be lifted to 0,
// whereas saturation leaves the position past the end. In RecoversFromSaturation, the second seek
// counts from the end again, so 10 - 2 gives '8'. Origin 3 is unknown and leaves the position at
// 6.
INSTANTIATE_TEST_SUITE_P(
    Origins, PosixHostSeek,
    ::testing::Values(SeekCase{"FromStart", {{3, FW_SEEK_START}}, '3'},
                      SeekCase{"FromCurrent", {{3, FW_SEEK_START}, {2, FW_SEEK_CURRENT}}, '5'},
                      SeekCase{"BackFromCurrent", {{7, FW_SEEK_START}, {-3, FW_SEEK_CURRENT}}, '4'},
                      SeekCase{"FromEnd", {{-1, FW_SEEK_END}}, '9'},
                      SeekCase{"ToTheEnd", {{0, FW_SEEK_END}}, -1},
                      SeekCase{"BeforeTheStartStopsAtZero", {{-5, FW_SEEK_START}}, '0'},
                      SeekCase{"FarBackFromCurrentStopsAtZero", {{4, FW_SEEK_START}, {-kFar, FW_SEEK_CURRENT}}, '0'},
                      SeekCase{"BeyondFourGigabytes", {{kFar, FW_SEEK_START}}, -1},
                      SeekCase{"SixtyFourBitOffsetsAddExactly", {{kFar, FW_SEEK_START}, {2 - kFar, FW_SEEK_CURRENT}}, '2'},
                      SeekCase{"SaturatesInsteadOfWrapping",
                               {{kMaxOffset, FW_SEEK_START}, {kMaxOffset, FW_SEEK_CURRENT}},
                               -1},
                      SeekCase{"RecoversFromSaturation",
                               {{kMaxOffset, FW_SEEK_END}, {-2, FW_SEEK_END}},
                               '8'},
                      SeekCase{"UnknownOriginLeavesThePosition", {{6, FW_SEEK_START}, {1, 3}}, '6'}),
    [](const ::testing::TestParamInfo<SeekCase>& param) { return std::string(param.param.name); });

TEST_F(PosixHostTest, HandlesAreDistinctAndDeadAfterClose) {
    const std::string path = MakeNamedFile("three", "abc");
    const FwFileHandle first = host_.open(path.c_str(), 0, 0);
    // One tag with the value 99, closed by a zero. The tagged open has to give a handle that works
    // like one from the plain open.
    const uintptr_t tags[3] = {FW_OPEN_TAG_ARGUMENT, 99, 0};
    const FwFileHandle second = host_.openTagged(path.c_str(), 0, tags);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(host_.readByte(second), 'a');
    host_.close(second);
    // The first handle keeps its own position.
    EXPECT_EQ(host_.readByte(first), 'a');
    EXPECT_EQ(host_.readByte(first), 'b');
    host_.close(first);
    // A closed handle reads as zero and reports the end, so a loop such as Drain stops on it
    // instead of spinning. The second close must do nothing.
    EXPECT_EQ(host_.readByte(first), 0);
    EXPECT_NE(host_.atEnd(first), 0);
    host_.close(first);
}

struct JoinCase {
    const char* name;
    const char* buffer;
    const char* component;
    int32_t capacity;
    const char* expected;
};

void PrintTo(const JoinCase& join, std::ostream* out) { *out << join.name; }

class PosixHostJoin : public PosixHostTest, public ::testing::WithParamInterface<JoinCase> {};

// The capacity counts the terminator and includes any slash that has to be added. With "dir/" the
// slash is already there, so the joined text is the same 8 characters and the limits stay at 9 and
// 8. A join that does not fit empties the buffer instead of leaving a cut-off path, which could
// name a different file.
TEST_P(PosixHostJoin, AppendsOneSlashAndTheComponentOrLeavesAnEmptyBuffer) {
    const JoinCase& join = GetParam();
    // The '#' filler makes a missing terminator visible, since the string comparison would run on
    // into it. The buffer has full size in each case; only the capacity told to JoinPath shrinks.
    std::vector<char> buffer(FW_PATH_CAPACITY, '#');
    std::memcpy(buffer.data(), join.buffer, std::strlen(join.buffer) + 1);
    host_.joinPath(buffer.data(), join.component, join.capacity);
    EXPECT_STREQ(buffer.data(), join.expected);
}

// "dir/file" is 8 characters and a terminator: capacity 9 fits, 8 does not.
// Nothing is appended to an empty buffer: the component alone would name a
// file wherever the program runs.
INSTANTIATE_TEST_SUITE_P(
    Paths, PosixHostJoin,
    ::testing::Values(JoinCase{"AddsASlash", "dir", "file", FW_PATH_CAPACITY, "dir/file"},
                      JoinCase{"KeepsOneSlash", "dir/", "file", FW_PATH_CAPACITY, "dir/file"},
                      JoinCase{"EmptyBufferHasNoDirectory", "", "file", FW_PATH_CAPACITY, ""},
                      JoinCase{"ComponentWithSlashes", "/mnt/work", "Anims/Intro", FW_PATH_CAPACITY,
                               "/mnt/work/Anims/Intro"},
                      JoinCase{"JustFits", "dir", "file", 9, "dir/file"},
                      JoinCase{"OneByteShort", "dir", "file", 8, ""},
                      JoinCase{"JustFitsAfterSlash", "dir/", "file", 9, "dir/file"},
                      JoinCase{"OneByteShortAfterSlash", "dir/", "file", 8, ""}),
    [](const ::testing::TestParamInfo<JoinCase>& param) { return std::string(param.param.name); });

// With no zero byte among the 8, a plain strlen would run past the array. The search for the
// terminator has to stop at the capacity, and the outcome is the same as for a path that is too
// long.
TEST_F(PosixHostTest, JoinPathEmptiesABufferWithoutTerminatorInItsCapacity) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    host_.joinPath(buffer, "y", sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kPathTooLong);
}

// Latin-1 capitals À-Þ pair with à-þ, but × (D7) and ÷ (F7) are no letters,
// and ß (DF) and ÿ (FF) have no capital.
TEST_F(PosixHostTest, CompareStringsIgnoresLatin1LetterCase) {
    struct CompareCase {
        const char* first;
        const char* second;
        bool same;
    };
    // Letter pairs in Latin-1 differ by 0x20, and so do the non-letters '[' and '{', '@' and '`',
    // and BF and DF, so folding by that bit alone would wrongly match them. The last pair shows
    // that the comparison works on single bytes: C3 A4 is the UTF-8 spelling of E4, but it is not
    // decoded here.
    for (const CompareCase& compare :
         {CompareCase{"Work", "WORK", true}, CompareCase{"dh0", "DH0", true}, CompareCase{"", "", true},
          CompareCase{"Work", "Works", false}, CompareCase{"Works", "Work", false}, CompareCase{"Work", "Wark", false},
          CompareCase{"[", "{", false}, CompareCase{"@", "`", false}, CompareCase{"\xC4", "\xE4", true},
          CompareCase{"B\xC4UME", "b\xE4ume", true}, CompareCase{"\xC0\xDE", "\xE0\xFE", true},
          CompareCase{"\xD7", "\xF7", false}, CompareCase{"\xDF", "\xFF", false}, CompareCase{"\xBF", "\xDF", false},
          CompareCase{"\xC4", "\xC3\xA4", false}}) {
        // Only equality is checked; the sign of a nonzero result is left open.
        EXPECT_EQ(host_.compare(compare.first, compare.second) == 0, compare.same)
            << '"' << compare.first << "\" vs \"" << compare.second << '"';
    }
}

// An empty result covers a nameless volume, a prompt without quotes and a prompt with a single
// quote, so a caller cannot tell these apart. Spaces within the name are kept.
TEST_F(PosixHostTest, VolumeNameIsTheQuotedTextWithoutItsColon) {
    EXPECT_EQ(host::VolumeNameFromPrompt("Please select replacement path for Amiga volume \"Work:\"!"), "Work");
    EXPECT_EQ(host::VolumeNameFromPrompt("Please select replacement path for Amiga volume \"My Disk:\"!"), "My Disk");
    EXPECT_EQ(host::VolumeNameFromPrompt("Please select replacement path for Amiga volume \":\"!"), "");
    EXPECT_EQ(host::VolumeNameFromPrompt("no volume here"), "");
    EXPECT_EQ(host::VolumeNameFromPrompt("one \" quote"), "");
}

// With no requester installed the request returns 0 like one the user cancelled, and the failure
// takes its subject from the volume name in the prompt.
TEST_F(PosixHostTest, RequestWithoutARequesterIsCancelledAndNamesTheVolume) {
    char buffer[FW_PATH_CAPACITY] = "";
    EXPECT_EQ(host_.request("Please select replacement path for Amiga volume \"Anims:\"!", buffer, FW_PATH_CAPACITY, 0),
              0);
    EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kRequestCancelled);
    EXPECT_EQ(host::FirstFailure().subject, "Anims");
}

// Add takes a name with or without its colon. It refuses one that is already present in another
// letter case, so "WORK" cannot replace the answer for "Work", and one that is empty once the
// colon is gone.
TEST_F(PosixHostTest, VolumeAnswersFillTheBufferOnlyWhenTheDirectoryFits) {
    host::VolumeAnswers answers;
    ASSERT_TRUE(answers.Add("Work", "/data/work"));
    ASSERT_TRUE(answers.Add("Sound:", "/data/snd"));
    EXPECT_FALSE(answers.Add("WORK", "/elsewhere"));
    EXPECT_FALSE(answers.Add(":", "/nowhere"));
    host::VolumeRequester requester(answers, host::VolumeSources::kAnswersOnly, {});
    // The callback holds the requester by reference, so it may be used only while this test runs;
    // the next SetUp removes it.
    host::InstallDirectoryRequester([&requester](const char* prompt, char* buffer, int32_t capacity) {
        return requester.Answer(prompt, buffer, capacity);
    });

    struct AnswerCase {
        const char* volume;
        int32_t capacity;
        const char* expected;  // null: cancelled
    };
    // "/data/work" is 10 characters: it needs a capacity of 11.
    for (const AnswerCase& answer : {AnswerCase{"work", FW_PATH_CAPACITY, "/data/work"},
                                     AnswerCase{"WORK", 11, "/data/work"}, AnswerCase{"Work", 10, nullptr},
                                     AnswerCase{"sound", FW_PATH_CAPACITY, "/data/snd"},
                                     AnswerCase{"Other", FW_PATH_CAPACITY, nullptr}}) {
        const std::string prompt =
            std::string("Please select replacement path for Amiga volume \"") + answer.volume + ":\"!";
        // The real buffer keeps its full size while the request is told a smaller capacity, so an
        // answer that ignored the capacity would show up as text in the buffer and not as an
        // overrun.
        std::vector<char> buffer(FW_PATH_CAPACITY, '\0');
        const int32_t chosen = host_.request(prompt.c_str(), buffer.data(), answer.capacity, 0);
        if (answer.expected == nullptr) {
            EXPECT_EQ(chosen, 0) << answer.volume;
            // A cancelled request leaves no part of the directory behind, even when the answer was
            // known but one byte too long.
            EXPECT_STREQ(buffer.data(), "") << answer.volume;
        } else {
            EXPECT_NE(chosen, 0) << answer.volume;
            EXPECT_STREQ(buffer.data(), answer.expected) << answer.volume;
        }
    }
}

}  // namespace

// --- Files a movie names, beneath the directory given for their volume ----

constexpr char kWorkPrompt[] = "Please select replacement path for Amiga volume \"Work:\"!";

// The host as the plugin drives it for one linked file on volume Work: a
// directory request, the rest of the Amiga path and the name appended with
// JoinPath, then Open.
class PosixHostVolumeTest : public PosixHostTest {
protected:
    // The base SetUp has to run first: it installs an empty requester and would remove this one.
    void SetUp() override {
        PosixHostTest::SetUp();
        // The callback reads answer_ at the time of the request, so a test can change the
        // directory between loads without installing it again. The prompt is ignored; whichever
        // volume is asked for gets the same answer.
        host::InstallDirectoryRequester([this](const char*, char* buffer, int32_t capacity) {
            // Equal length is already too long, because the terminator needs a byte as well.
            if (answer_.size() >= static_cast<size_t>(capacity)) return 0;
            std::memcpy(buffer, answer_.c_str(), answer_.size() + 1);
            return 1;
        });
    }

    // The content of the file the host opened, or "(refused)".
    std::string LoadFromWork(const std::string& directory, const std::string& amigaRest, const std::string& name) {
        // Besides the content and "(refused)", the result can be "(cancelled)" when the request
        // itself gives no directory. The request has to come before Open, since it is what makes
        // the directory one that Open accepts files beneath.
        answer_ = directory;
        char buffer[FW_PATH_CAPACITY] = "";
        if (host_.request(kWorkPrompt, buffer, FW_PATH_CAPACITY, 0) == 0) return "(cancelled)";
        // A file directly in the volume's root has no middle part, so only its name is joined.
        if (!amigaRest.empty()) host_.joinPath(buffer, amigaRest.c_str(), FW_PATH_CAPACITY);
        host_.joinPath(buffer, name.c_str(), FW_PATH_CAPACITY);
        buffer[FW_PATH_CAPACITY - 1] = '\0';
        // If a join did not fit, the buffer is empty, and a further join leaves it empty. Open
        // then receives an empty path and refuses it, so the overflow ends as "(refused)".
        const FwFileHandle file = host_.open(buffer, 0, 0);
        if (file == 0) return "(refused)";
        std::string bytes = Drain(file);
        host_.close(file);
        return bytes;
    }

    // A directory path of exactly `length` characters below the tree,
    // made of real directories.
    std::string MakeDirectoryOfLength(size_t length) {
        // Needs a length at least two characters above that of the root, room for a slash and one
        // letter; a length no greater than the root's gives back the root unchanged.
        std::string path = root_.string();
        while (path.size() < length) {
            const size_t remaining = length - path.size() - 1;
            // A component stays at 200 characters or fewer, below the usual 255-byte limit for one
            // file name.
            size_t component = std::min<size_t>(200, remaining);
            // One character left over would have room for a slash but no name. From 20 characters
            // to 222, for example, 201 remain after the slash; taking 200 would leave 1, so 199 is
            // used, the path grows to 220, and "/d" completes it.
            if (remaining - component == 1) --component;
            path += "/" + std::string(component, 'd');
        }
        std::filesystem::create_directories(path);
        return path;
    }

    // Whether the table's Open gives a handle for `path`; it is closed again.
    bool Opens(const std::string& path) {
        const FwFileHandle file = host_.open(path.c_str(), 0, 0);
        // Also runs after a refused open, so closing handle 0 has to be harmless.
        host_.close(file);
        return file != 0;
    }

    // The directory the installed requester gives as its answer; LoadFromWork sets it before each
    // request.
    std::string answer_;
};

// Runs a test with the tree as the working directory, where a path that
// lost its volume directory would be looked up.
class WorkingDirectory {
public:
    // The old directory is recorded in the initialiser, before the body changes it. The working
    // directory belongs to the whole process, so other code running meanwhile would see the change
    // too.
    explicit WorkingDirectory(const std::filesystem::path& directory) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    // In a test body this runs before the fixture is destroyed, so the process has left the tree
    // by the time the fixture goes away.
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    // A copy would restore the directory a second time, possibly while the first object is still
    // in use.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// The decoy "pic" sits in the working directory. If the failed join dropped the long directory and
// the next one still appended the name, Open would find the decoy and the result would be
// "outside" instead of a refusal.
TEST_F(PosixHostVolumeTest, APathThatDoesNotFitNeverOpensInTheWorkingDirectory) {
    MakeFile("pic", "outside");
    const WorkingDirectory inTree(root_);
    const std::string directory = MakeDirectoryOfLength(783);
    // MakeFile takes a path relative to the root, so the root and the slash after it are cut off.
    MakeFile(directory.substr(root_.string().size() + 1) + "/pic", "volume");
    // 783 + 1 + 243 characters and a terminator do not fit in 1024 bytes.
    const std::string rest = std::string(60, 'r') + "/" + std::string(60, 'r') + "/" + std::string(60, 'r') + "/" +
                             std::string(60, 'r');
    ASSERT_EQ(rest.size(), 243u);
    EXPECT_EQ(LoadFromWork(directory, rest, "pic"), "(refused)");
    EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kPathTooLong);
    // Without the long middle part the path is 783 + 4 characters and fits. This shows that the
    // directory itself is usable and that the refusal above came from the length alone.
    EXPECT_EQ(LoadFromWork(directory, "", "pic"), "volume");
}

// Each case: the tree, then what the host must give for Work:rest + name
// with `vol` as Work's directory.
struct BeneathCase {
    // A link target that begins with ROOT is taken from the top of the test's tree, whose path is
    // known only at run time. Other targets go into the link as written and, when relative, are
    // resolved from the directory that holds the link.
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // path, content
    std::vector<std::pair<const char*, const char*>> links;  // link, target
    std::vector<const char*> directories;
    const char* rest;
    const char* file;
    const char* expected;
};

void PrintTo(const BeneathCase& beneath, std::ostream* out) { *out << beneath.name; }

class PosixHostBeneath : public PosixHostVolumeTest, public ::testing::WithParamInterface<BeneathCase> {};

TEST_P(PosixHostBeneath, OpensOnlyBeneathTheVolumeDirectory) {
    const BeneathCase& beneath = GetParam();
    // The volume directory is made first because some cases put nothing else in it. Files and
    // directories come before the links because symlink does not create missing parents: vol/a/up
    // needs vol/a to exist.
    std::filesystem::create_directories(root_ / "vol");
    for (const auto& [path, content] : beneath.files) MakeFile(path, content);
    for (const char* directory : beneath.directories) std::filesystem::create_directories(root_ / directory);
    for (const auto& [link, target] : beneath.links) {
        std::string resolvedTarget = target;
        // rfind with position 0 tests for a prefix, so "ROOT/secret" becomes the tree's path
        // followed by "/secret".
        if (resolvedTarget.rfind("ROOT", 0) == 0) resolvedTarget = root_.string() + resolvedTarget.substr(4);
        ASSERT_EQ(symlink(resolvedTarget.c_str(), PathOf(link).c_str()), 0) << link;
    }
    EXPECT_EQ(LoadFromWork(PathOf("vol"), beneath.rest, beneath.file), beneath.expected);
}

// What counts is where a link ends up. From vol/link, "../secret" leads out of vol and is refused;
// from vol/a/up, "../b" leads to vol/b and is accepted, although it also climbs a level. The two
// cases whose names differ only in case check that a match of the wrong type is passed over and
// the search goes on: the directory PIC for a file, the file SUB for a directory. They need a file
// system that tells letter case apart.
INSTANTIATE_TEST_SUITE_P(
    HostileTrees, PosixHostBeneath,
    ::testing::Values(
        BeneathCase{"LinkedDirectoryOutside", {{"secret/pic", "secret"}}, {{"vol/link", "../secret"}}, {}, "link",
                    "pic", "(refused)"},
        BeneathCase{"LinkedDirectoryOutsideInOtherCase", {{"secret/pic", "secret"}}, {{"vol/link", "../secret"}}, {},
                    "LINK", "pic", "(refused)"},
        BeneathCase{"AbsoluteLinkOutside", {{"secret/pic", "secret"}}, {{"vol/link", "ROOT/secret"}}, {}, "link",
                    "pic", "(refused)"},
        BeneathCase{"LinkedFileOutside", {{"secret/pic", "secret"}}, {{"vol/pic", "../secret/pic"}}, {}, "", "pic",
                    "(refused)"},
        BeneathCase{"LinkToTheProcessRoot", {}, {{"vol/root", "/proc/self/root"}}, {}, "root/etc", "passwd",
                    "(refused)"},
        BeneathCase{"ParentInTheAmigaPath", {{"secret/pic", "secret"}}, {}, {}, "../secret", "pic", "(refused)"},
        BeneathCase{"ParentAsTheName", {{"pic", "outside"}}, {}, {}, "", "../pic", "(refused)"},
        BeneathCase{"LinkThatStaysInside", {{"vol/sub/pic", "inside"}}, {{"vol/alias", "sub"}}, {}, "alias", "pic",
                    "inside"},
        BeneathCase{"LinkUpAndBackInside", {{"vol/b/pic", "inside"}}, {{"vol/a/up", "../b"}}, {"vol/a"}, "a/up",
                    "pic", "inside"},
        BeneathCase{"LinkUpAndBackInsideAsTheName", {{"vol/b/pic", "inside"}}, {{"vol/a/pic", "../b/pic"}}, {"vol/a"},
                    "a", "pic", "inside"},
        BeneathCase{"DirectoryDoesNotHideTheFile", {{"vol/pic", "file"}}, {}, {"vol/PIC"}, "", "Pic", "file"},
        BeneathCase{"FileDoesNotHideTheDirectory", {{"vol/sub/pic", "inside"}, {"vol/SUB", "file"}}, {}, {}, "Sub",
                    "pic", "inside"},
        BeneathCase{"OnlyADirectoryOfTheName", {}, {}, {"vol/pic"}, "", "pic", "(refused)"},
        BeneathCase{"OnlyAFileWhereADirectoryIsNeeded", {{"vol/sub", "file"}}, {}, {}, "sub", "pic", "(refused)"}),
    [](const ::testing::TestParamInfo<BeneathCase>& param) { return std::string(param.param.name); });

// Paths that came from nowhere the user named: not the movie, not beneath a
// directory handed out for a volume.
TEST_F(PosixHostVolumeTest, OpensNothingOutsideTheDirectoriesItHandedOut) {
    const std::string secret = MakeFile("secret/pic", "secret");
    MakeFile("vol/pic", "volume");
    EXPECT_EQ(LoadFromWork(PathOf("vol"), "", "pic"), "volume");
    EXPECT_FALSE(Opens(secret));
    // A directory whose name only begins like the volume's.
    MakeFile("volume/pic", "beside");
    // This spells "volume/pic", which starts with the text of the permitted "vol". Comparing
    // prefixes character by character would accept it; the match has to end at a slash.
    EXPECT_FALSE(Opens(PathOf("vol") + "ume/pic"));
}

TEST_F(PosixHostVolumeTest, MatchesAmigaNamesIgnoringLetterCase) {
    MakeFile("vol/Disk/Pics/Sky.ilbm", "sky");
    EXPECT_EQ(LoadFromWork(PathOf("vol"), "DISK/pics", "SKY.ILBM"), "sky");
    // ResolvePath gives the spelling found on disk for the components below the volume. When the
    // last one has no match, as with cloud.ilbm below, the path comes back as it was asked for,
    // and the directories that did match keep the asked spelling too.
    EXPECT_EQ(host::ResolvePath(PathOf("vol/disk/PICS/sky.ILBM")), PathOf("vol/Disk/Pics/Sky.ilbm"));
    EXPECT_EQ(LoadFromWork(PathOf("vol"), "disk/pics", "cloud.ilbm"), "(refused)");
    EXPECT_EQ(host::ResolvePath(PathOf("vol/disk/pics/cloud.ilbm")), PathOf("vol/disk/pics/cloud.ilbm"));
}

// Among names that match, the one spelled exactly as asked wins, then its
// UTF-8 spelling; otherwise the first in byte order ("MOVIE" < "Movie" <
// "movie", "B\xC3\x84" < "b\xC3\xA4").
TEST_F(PosixHostVolumeTest, ExactNameFirstElseFirstInByteOrder) {
    // The files differ only in letter case or encoding, so the tree needs a file system that keeps
    // such names apart and accepts bytes that are not UTF-8.
    MakeFile("vol/Movie.dat", "exact");
    MakeFile("vol/MOVIE.DAT", "upper");
    MakeFile("vol/movie.dat", "lower");
    MakeFile("vol/Sets/cel", "mixed dir");
    MakeFile("vol/SETS/cel", "upper dir");
    MakeFile("vol/B\xC3\x84UME", "utf-8 upper");
    MakeFile("vol/b\xC3\xA4ume", "utf-8 lower");
    MakeFile("vol/gr\xC3\xBCn", "utf-8");
    MakeFile("vol/gr\xFCn", "latin-1");
    struct CaseRule {
        const char* rest;
        const char* asked;
        const char* content;
    };
    // "mOVIE.dAT" has no exact match, so "MOVIE.DAT" wins by byte order. "b\xE4ume" finds its
    // UTF-8 spelling, while "B\xE4UME" has neither spelling on disk and falls back to byte order,
    // where 'B' (42) precedes 'b' (62). "gr\xFCn" exists byte for byte and beats the UTF-8 name;
    // "GR\xDCN" does not, and there C3 sorts before FC, so the UTF-8 name wins. The rule holds for
    // directories too: "sets" picks "SETS" before "Sets".
    for (const CaseRule& rule :
         {CaseRule{"", "Movie.dat", "exact"}, CaseRule{"", "movie.dat", "lower"}, CaseRule{"", "mOVIE.dAT", "upper"},
          CaseRule{"Sets", "cel", "mixed dir"}, CaseRule{"sets", "CEL", "upper dir"},
          CaseRule{"", "b\xE4ume", "utf-8 lower"}, CaseRule{"", "B\xE4UME", "utf-8 upper"},
          CaseRule{"", "gr\xFCn", "latin-1"}, CaseRule{"", "GR\xDCN", "utf-8"}}) {
        EXPECT_EQ(LoadFromWork(PathOf("vol"), rule.rest, rule.asked), rule.content) << rule.rest << "/" << rule.asked;
    }
}

// Names in a movie are Latin-1; on disk they are UTF-8 or still Latin-1,
// in any letter case.
struct Latin1Case {
    const char* name;
    const char* onDisk;  // below vol/
    const char* rest;
    const char* file;
    bool opens;
};

void PrintTo(const Latin1Case& latin1, std::ostream* out) { *out << latin1.name; }

class PosixHostLatin1 : public PosixHostVolumeTest, public ::testing::WithParamInterface<Latin1Case> {};

// The tree holds this one file, so a refusal means that the name did not match and not that
// another name was preferred.
TEST_P(PosixHostLatin1, MatchesUtf8AndLatin1NamesOnDisk) {
    const Latin1Case& latin1 = GetParam();
    MakeFile(std::string("vol/") + latin1.onDisk, "found");
    EXPECT_EQ(LoadFromWork(PathOf("vol"), latin1.rest, latin1.file), latin1.opens ? "found" : "(refused)");
}

// A name on disk may be read as UTF-8, but it has to decode to the same letter: C3 A5 is E5 and
// does not match E4. C3 B7 against D7 and C3 BF against DF differ by 0x20 like a letter pair
// without being one. Sharp s matches itself and is not expanded to "SS". Literals such as "\x9F"
// "e" are split because a hexadecimal escape would otherwise take the following 'e' as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    Names, PosixHostLatin1,
    ::testing::Values(Latin1Case{"Utf8SameCase", "B\xC3\xA4ume.pic", "", "B\xE4ume.pic", true},
                      Latin1Case{"Utf8OtherCase", "b\xC3\xA4ume.pic", "", "B\xC4UME.PIC", true},
                      Latin1Case{"Latin1OtherCase", "B\xC4ume.pic", "", "b\xE4ume.pic", true},
                      Latin1Case{"Utf8Directories", "K\xC3\x9CNSTE/\xC3\x84ra/x.pic", "k\xFCnste/\xE4RA", "X.PIC",
                                 true},
                      Latin1Case{"Latin1Directory", "K\xDCNSTE/x.pic", "k\xFCnste", "x.pic", true},
                      Latin1Case{"ThornPairs", "\xC3\x9E", "", "\xFE", true},
                      Latin1Case{"SharpSInUtf8", "Stra\xC3\x9F" "e", "", "STRA\xDF" "E", true},
                      Latin1Case{"TimesIsNotDivide", "\xC3\xB7", "", "\xD7", false},
                      Latin1Case{"SharpSIsNotYDiaeresis", "\xC3\xBF", "", "\xDF", false},
                      Latin1Case{"SharpSIsNotDoubleS", "STRASSE", "", "stra\xDF" "e", false},
                      Latin1Case{"Utf8OfAnotherLetter", "\xC3\xA5", "", "\xE4", false}),
    [](const ::testing::TestParamInfo<Latin1Case>& param) { return std::string(param.param.name); });

TEST_F(PosixHostVolumeTest, RefusesWhatIsNotARegularFile) {
    // Two trees, one for each way a path can be admitted: named by the program, or found beneath a
    // volume directory. Both must end in the same refusal.
    for (const char* tree : {"named", "vol"}) {
        MakeFile(std::string(tree) + "/dir/inside", "x");
        ASSERT_EQ(mkfifo(PathOf(std::string(tree) + "/pipe").c_str(), 0600), 0);
    }
    // A FIFO with no writer must be refused at once, not waited on.
    for (const char* name : {"dir", "pipe", "missing"}) {
        host::ClearFailure();
        const std::string named = PathOf(std::string("named/") + name);
        // Naming a path only permits it; the object behind it still has to be a regular file.
        host::AddNamedFile(named);
        EXPECT_FALSE(Opens(named)) << named;
        EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kOpen);
        EXPECT_EQ(host::FirstFailure().subject, named);
        EXPECT_FALSE(host::DescribeFailure(host::FirstFailure()).empty());

        // The host keeps the first failure it meets, so without clearing it the checks below would
        // still see the one from the named path.
        host::ClearFailure();
        EXPECT_EQ(LoadFromWork(PathOf("vol"), "", name), "(refused)") << name;
        EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kOpen);
        // The subject is the full joined path, not just the name from the movie.
        EXPECT_EQ(host::FirstFailure().subject, PathOf("vol") + "/" + name);
    }
    // A null path gives handle 0 like other refusals.
    EXPECT_EQ(host_.open(nullptr, 0, 0), 0u);
}

// This requester claims success but fills the buffer to its last byte with no terminator. The host
// must not take its word: it turns the answer into a cancellation and empties the buffer, so a
// caller cannot go on to read an endless string.
TEST_F(PosixHostVolumeTest, RequestsThatNameNoDirectoryAreCancelled) {
    std::string full(FW_PATH_CAPACITY, 'x');
    host::InstallDirectoryRequester([&full](const char*, char* buffer, int32_t capacity) {
        std::memcpy(buffer, full.data(), static_cast<size_t>(capacity));
        return 1;
    });
    char buffer[FW_PATH_CAPACITY];
    EXPECT_EQ(host_.request(kWorkPrompt, buffer, FW_PATH_CAPACITY, 0), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kRequestCancelled);
    EXPECT_EQ(LoadFromWork("", "", "pic"), "(cancelled)");
}

// What came from the movie is Latin-1 and printed as UTF-8; the volume's
// directory is the host's own and keeps its UTF-8. Control characters of
// either never reach the terminal.
TEST_F(PosixHostVolumeTest, MessagesPrintNamesAsUtf8WithControlCharactersEscaped) {
    std::filesystem::create_directories(root_ / "caf\xC3\xA9\x1B");
    const std::string directory = PathOf("caf\xC3\xA9\x1B");
    // The path mixes two encodings. In the volume's directory C3 A9 is already UTF-8 and stays as
    // it is; in the part from the movie FC is Latin-1 and becomes C3 BC. Converting the whole path
    // would encode the directory twice. Bytes such as 1B, 07, 0D and 0A are printed as \x and two
    // digits, and so is 85, which is a control character in Latin-1 although it lies above the
    // ASCII range.
    EXPECT_EQ(LoadFromWork(directory, "K\xFCnste\x85", "x\x1B]0;t\x07\x1B[2K\rplayed OK\n"), "(refused)");
    EXPECT_EQ(host::DescribeFailure(host::FirstFailure()),
              "cannot open \"" + PathOf("caf\xC3\xA9") +
                  "\\x1B/K\xC3\xBCnste\\x85/x\\x1B]0;t\\x07\\x1B[2K\\x0Dplayed OK\\x0A\": No such file or directory");

    // The failed open is still recorded as the first failure and would hide the one from the
    // request.
    host::ClearFailure();
    host::InstallDirectoryRequester(nullptr);
    char buffer[FW_PATH_CAPACITY] = "";
    // The volume name in the prompt counts as text from the movie, so F6 is converted to C3 B6 and
    // the escape character inside it is printed as \x1B.
    host_.request("Please select replacement path for Amiga volume \"W\xF6rk\x1B[2J:\"!", buffer, FW_PATH_CAPACITY, 0);
    EXPECT_EQ(host::DescribeFailure(host::FirstFailure()),
              "no directory for Amiga volume \"W\xC3\xB6rk\\x1B[2J:\": the directory request was cancelled");

    host::ClearFailure();
    std::strcpy(buffer, "/v");
    // "/v", a slash and two characters make 5, more than the 3 that a capacity of 4 leaves beside
    // the terminator. The message states this usable length, not the capacity.
    host_.joinPath(buffer, "\xE9\r", 4);
    EXPECT_EQ(host::DescribeFailure(host::FirstFailure()),
              "cannot append \"\xC3\xA9\\x0D\" to a path: the joined path would be longer than 3 bytes");
}

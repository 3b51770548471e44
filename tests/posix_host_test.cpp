// The POSIX host on a real directory tree: file positions and the end of a
// file, refused opens, letter case in paths, path joining, string
// comparison and directory requests.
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

class PosixHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.path().empty());
        root_ = directory_.path();
        host::ClearFailure();
        host::InstallDirectoryRequester(nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(host::OpenFileCount(), 0u) << "a test left a handle open";
    }

    std::string MakeFile(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string PathOf(const std::string& relative) const { return (root_ / relative).string(); }

    // The whole content of an open file, read byte by byte to its end.
    std::string Drain(FwFileHandle file) {
        std::string bytes;
        while (host_.atEnd(file) == 0) bytes.push_back(static_cast<char>(host_.readByte(file)));
        return bytes;
    }

    fwtest::TemporaryDirectory directory_{"fw-posix-host"};
    std::filesystem::path root_;
    Services host_{*host::PosixHostTable()};
};

TEST_F(PosixHostTest, TableIsVersionFiveWithEveryServiceTheListUses) {
    const HostApi& api = *host::PosixHostTable();
    EXPECT_EQ(api.apiVersion, 5u);
    const Services& s = host_;
    for (const void* service : {reinterpret_cast<const void*>(s.open), reinterpret_cast<const void*>(s.openTagged),
                                reinterpret_cast<const void*>(s.close), reinterpret_cast<const void*>(s.seek),
                                reinterpret_cast<const void*>(s.read), reinterpret_cast<const void*>(s.readByte),
                                reinterpret_cast<const void*>(s.atEnd), reinterpret_cast<const void*>(s.joinPath),
                                reinterpret_cast<const void*>(s.compare), reinterpret_cast<const void*>(s.request)}) {
        EXPECT_NE(service, nullptr);
    }
}

TEST_F(PosixHostTest, AtEndExactlyWhenThePositionReachesTheSize) {
    const FwFileHandle file = host_.open(MakeFile("ten", "0123456789").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    host_.seek(file, 9, FW_SEEK_START);
    EXPECT_EQ(host_.atEnd(file), 0);
    EXPECT_EQ(host_.readByte(file), '9');
    // At the size, before any read has come up short.
    EXPECT_NE(host_.atEnd(file), 0);
    host_.seek(file, -1, FW_SEEK_CURRENT);
    EXPECT_EQ(host_.atEnd(file), 0);
    host_.close(file);

    const FwFileHandle empty = host_.open(MakeFile("empty", "").c_str(), 0, 0);
    ASSERT_NE(empty, 0u);
    EXPECT_NE(host_.atEnd(empty), 0);
    host_.close(empty);
}

TEST_F(PosixHostTest, ReadBytePastTheEndGivesZero) {
    const FwFileHandle file = host_.open(MakeFile("two", "\x7f\xff").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(host_.readByte(file), 0x7f);
    EXPECT_EQ(host_.readByte(file), 0xff);
    EXPECT_EQ(host_.readByte(file), 0);
    EXPECT_EQ(host_.readByte(file), 0);
    EXPECT_NE(host_.atEnd(file), 0);
    host_.close(file);
}

TEST_F(PosixHostTest, ShortReadDeliversWhatTheFileHasAndZeroFillsTheRest) {
    const FwFileHandle file = host_.open(MakeFile("ten", "0123456789").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    host_.seek(file, 6, FW_SEEK_START);
    host_.read(file, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("6789\0\0\0\0", 8));
    EXPECT_NE(host_.atEnd(file), 0);

    std::memset(buffer, 0xAA, sizeof buffer);
    host_.seek(file, 100, FW_SEEK_START);
    host_.read(file, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '\0'));
    host_.close(file);
}

// ReadByte reads ahead; mixing it with Read and Seek across the read-ahead
// boundary must still give every byte from its own place in the file.
TEST_F(PosixHostTest, ByteReadsAndBulkReadsAgreeWithTheFileEverywhere) {
    std::string content(10000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    const FwFileHandle file = host_.open(MakeFile("long", content).c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(Drain(file), content);

    host_.seek(file, 4090, FW_SEEK_START);
    std::string mixed;
    for (int i = 0; i < 4; ++i) mixed.push_back(static_cast<char>(host_.readByte(file)));
    char bulk[10];
    host_.read(file, bulk, sizeof bulk);
    mixed.append(bulk, sizeof bulk);
    for (int i = 0; i < 4; ++i) mixed.push_back(static_cast<char>(host_.readByte(file)));
    EXPECT_EQ(mixed, content.substr(4090, 18));

    host_.seek(file, 3, FW_SEEK_START);
    EXPECT_EQ(host_.readByte(file), static_cast<uint8_t>(content[3]));
    host_.seek(file, -2, FW_SEEK_END);
    EXPECT_EQ(host_.readByte(file), static_cast<uint8_t>(content[9998]));
    host_.close(file);
}

struct SeekStep {
    int64_t offset;
    int32_t origin;
};

struct SeekCase {
    const char* name;
    std::vector<SeekStep> steps;
    int32_t expectedByte;  // the next ReadByte; -1: the position is at or past the end
};

void PrintTo(const SeekCase& seek, std::ostream* out) { *out << seek.name; }

class PosixHostSeek : public PosixHostTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(PosixHostSeek, LandsWhereTheOriginAndOffsetSay) {
    const FwFileHandle file = host_.open(MakeFile("ten", "0123456789").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    for (const SeekStep& step : GetParam().steps) host_.seek(file, step.offset, step.origin);
    if (GetParam().expectedByte < 0) {
        EXPECT_NE(host_.atEnd(file), 0);
        EXPECT_EQ(host_.readByte(file), 0);
    } else {
        EXPECT_EQ(host_.atEnd(file), 0);
        EXPECT_EQ(host_.readByte(file), GetParam().expectedByte);
    }
    host_.close(file);
}

constexpr int64_t kFar = int64_t{1} << 40;
constexpr int64_t kMaxOffset = std::numeric_limits<int64_t>::max();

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

TEST_F(PosixHostTest, RefusesWhatIsNotARegularFile) {
    MakeFile("dir/inside", "x");
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct RefusedCase {
        std::string path;
        HostFailure::Kind kind;
    };
    // A FIFO with no writer must be refused at once, not waited on.
    for (const RefusedCase& refused : {RefusedCase{PathOf("dir"), HostFailure::Kind::kOpen},
                                       RefusedCase{fifo, HostFailure::Kind::kOpen},
                                       RefusedCase{PathOf("missing"), HostFailure::Kind::kOpen}}) {
        host::ClearFailure();
        EXPECT_EQ(host_.open(refused.path.c_str(), 0, 0), 0u) << refused.path;
        EXPECT_EQ(host::FirstFailure().kind, refused.kind);
        EXPECT_EQ(host::FirstFailure().subject, refused.path);
        EXPECT_FALSE(host::DescribeFailure(host::FirstFailure()).empty());
    }
    EXPECT_EQ(host_.open(nullptr, 0, 0), 0u);
}

TEST_F(PosixHostTest, HandlesAreDistinctAndDeadAfterClose) {
    const std::string path = MakeFile("three", "abc");
    const FwFileHandle first = host_.open(path.c_str(), 0, 0);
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
    EXPECT_EQ(host_.readByte(first), 0);
    EXPECT_NE(host_.atEnd(first), 0);
    host_.close(first);
}

TEST_F(PosixHostTest, MatchesPathComponentsIgnoringLetterCase) {
    MakeFile("Disk/Pics/Sky.ilbm", "sky");
    const FwFileHandle file = host_.open(PathOf("DISK/pics/SKY.ILBM").c_str(), 0, 0);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(Drain(file), "sky");
    host_.close(file);
    EXPECT_EQ(host::ResolvePath(PathOf("disk/PICS/sky.ILBM")), PathOf("Disk/Pics/Sky.ilbm"));
    EXPECT_EQ(host_.open(PathOf("disk/pics/cloud.ilbm").c_str(), 0, 0), 0u);
}

// Among names that differ only in case, the one spelled exactly as asked
// wins; otherwise the first in byte order ("MOVIE" < "Movie" < "movie").
TEST_F(PosixHostTest, ExactNameFirstElseFirstInByteOrder) {
    MakeFile("Movie.dat", "exact");
    MakeFile("MOVIE.DAT", "upper");
    MakeFile("movie.dat", "lower");
    MakeFile("Sets/cel", "mixed dir");
    MakeFile("SETS/cel", "upper dir");
    struct CaseRule {
        const char* asked;
        const char* content;
    };
    for (const CaseRule& rule : {CaseRule{"Movie.dat", "exact"}, CaseRule{"movie.dat", "lower"},
                                 CaseRule{"mOVIE.dAT", "upper"}, CaseRule{"Sets/cel", "mixed dir"},
                                 CaseRule{"sets/CEL", "upper dir"}}) {
        const FwFileHandle file = host_.open(PathOf(rule.asked).c_str(), 0, 0);
        ASSERT_NE(file, 0u) << rule.asked;
        EXPECT_EQ(Drain(file), rule.content) << rule.asked;
        host_.close(file);
    }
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

TEST_P(PosixHostJoin, AppendsOneSlashAndTheComponentOrEmptiesTheBuffer) {
    const JoinCase& join = GetParam();
    std::vector<char> buffer(FW_PATH_CAPACITY, '#');
    std::memcpy(buffer.data(), join.buffer, std::strlen(join.buffer) + 1);
    host_.joinPath(buffer.data(), join.component, join.capacity);
    EXPECT_STREQ(buffer.data(), join.expected);
}

// "dir/file" is 8 characters and a terminator: capacity 9 fits, 8 does not.
INSTANTIATE_TEST_SUITE_P(
    Paths, PosixHostJoin,
    ::testing::Values(JoinCase{"AddsASlash", "dir", "file", FW_PATH_CAPACITY, "dir/file"},
                      JoinCase{"KeepsOneSlash", "dir/", "file", FW_PATH_CAPACITY, "dir/file"},
                      JoinCase{"EmptyBuffer", "", "file", FW_PATH_CAPACITY, "file"},
                      JoinCase{"ComponentWithSlashes", "/mnt/work", "Anims/Intro", FW_PATH_CAPACITY,
                               "/mnt/work/Anims/Intro"},
                      JoinCase{"JustFits", "dir", "file", 9, "dir/file"},
                      JoinCase{"OneByteShort", "dir", "file", 8, ""},
                      JoinCase{"JustFitsAfterSlash", "dir/", "file", 9, "dir/file"},
                      JoinCase{"OneByteShortAfterSlash", "dir/", "file", 8, ""}),
    [](const ::testing::TestParamInfo<JoinCase>& param) { return std::string(param.param.name); });

TEST_F(PosixHostTest, JoinPathEmptiesABufferWithoutTerminatorInItsCapacity) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    host_.joinPath(buffer, "y", sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kPathTooLong);
}

TEST_F(PosixHostTest, CompareStringsIgnoresAsciiLetterCaseOnly) {
    struct CompareCase {
        const char* first;
        const char* second;
        bool same;
    };
    for (const CompareCase& compare :
         {CompareCase{"Work", "WORK", true}, CompareCase{"dh0", "DH0", true}, CompareCase{"", "", true},
          CompareCase{"Work", "Works", false}, CompareCase{"Works", "Work", false}, CompareCase{"Work", "Wark", false},
          CompareCase{"[", "{", false}, CompareCase{"\xC4", "\xE4", false}}) {
        EXPECT_EQ(host_.compare(compare.first, compare.second) == 0, compare.same)
            << '"' << compare.first << "\" vs \"" << compare.second << '"';
    }
}

TEST_F(PosixHostTest, VolumeNameIsTheQuotedTextWithoutItsColon) {
    EXPECT_EQ(host::VolumeNameFromPrompt("Please select replacement path for Amiga volume \"Work:\"!"), "Work");
    EXPECT_EQ(host::VolumeNameFromPrompt("Please select replacement path for Amiga volume \"My Disk:\"!"), "My Disk");
    EXPECT_EQ(host::VolumeNameFromPrompt("Please select replacement path for Amiga volume \":\"!"), "");
    EXPECT_EQ(host::VolumeNameFromPrompt("no volume here"), "");
    EXPECT_EQ(host::VolumeNameFromPrompt("one \" quote"), "");
}

TEST_F(PosixHostTest, RequestWithoutARequesterIsCancelledAndNamesTheVolume) {
    char buffer[FW_PATH_CAPACITY] = "";
    EXPECT_EQ(host_.request("Please select replacement path for Amiga volume \"Anims:\"!", buffer, FW_PATH_CAPACITY, 0),
              0);
    EXPECT_EQ(host::FirstFailure().kind, HostFailure::Kind::kRequestCancelled);
    EXPECT_EQ(host::FirstFailure().subject, "Anims");
}

TEST_F(PosixHostTest, VolumeAnswersFillTheBufferOnlyWhenTheDirectoryFits) {
    host::VolumeAnswers answers;
    ASSERT_TRUE(answers.Add("Work", "/data/work"));
    ASSERT_TRUE(answers.Add("Sound:", "/data/snd"));
    EXPECT_FALSE(answers.Add("WORK", "/elsewhere"));
    EXPECT_FALSE(answers.Add(":", "/nowhere"));
    host::VolumeRequester requester(answers, host::VolumeSources::kAnswersOnly, {});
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
        std::vector<char> buffer(FW_PATH_CAPACITY, '\0');
        const int32_t chosen = host_.request(prompt.c_str(), buffer.data(), answer.capacity, 0);
        if (answer.expected == nullptr) {
            EXPECT_EQ(chosen, 0) << answer.volume;
            EXPECT_STREQ(buffer.data(), "") << answer.volume;
        } else {
            EXPECT_NE(chosen, 0) << answer.volume;
            EXPECT_STREQ(buffer.data(), answer.expected) << answer.volume;
        }
    }
}

}  // namespace

// Outputs that never destroy a user's file, on a real directory: a file is
// replaced only by a commit, an abandoned or failed output leaves nothing,
// devices are written directly; and telling which names are one file, the
// files the POSIX host opened among them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_identity.h"
#include "files/output_file.h"
#include "posix_host/posix_host.h"
#include "temporary_directory.h"

namespace {

namespace files = flickwright::files;
namespace host = flickwright::posix_host;
using files::ExistingFile;
using files::OutputFile;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }

    std::string PathOf(const std::string& name) const { return directory_.PathOf(name); }
    void MakeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string Contents(const std::string& name) const { return directory_.Contents(name); }
    std::vector<std::string> Names() const { return directory_.Names(); }
    static bool Write(OutputFile& output, const std::string& bytes) { return output.Write(bytes.data(), bytes.size()); }

    fwtest::TemporaryDirectory directory_{"fw-output-file"};
    std::string error_;
};

TEST_F(OutputFileTest, AFileIsReplacedOnlyByTheCommitAndKeepsItsPermissions) {
    MakeFile("out.raw", "old");
    ASSERT_EQ(chmod(PathOf("out.raw").c_str(), 0640), 0);
    auto output = OutputFile::Create(PathOf("out.raw"), ExistingFile::kReplace, error_);
    ASSERT_NE(output, nullptr) << error_;
    // More than the output buffers, so that bytes reach the temporary file
    // before the commit.
    const std::string bytes(100000, 'n');
    ASSERT_TRUE(Write(*output, bytes));
    EXPECT_EQ(Contents("out.raw"), "old");
    EXPECT_EQ(Names().size(), 2u) << "the bytes go to a file beside the output";
    ASSERT_TRUE(output->Commit(error_)) << error_;
    EXPECT_EQ(Contents("out.raw"), bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.raw"});
    struct stat status {};
    ASSERT_EQ(stat(PathOf("out.raw").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(OutputFileTest, AnAbandonedOrDestroyedOutputLeavesNothing) {
    MakeFile("kept.raw", "old");
    {
        auto output = OutputFile::Create(PathOf("kept.raw"), ExistingFile::kReplace, error_);
        ASSERT_NE(output, nullptr) << error_;
        ASSERT_TRUE(Write(*output, "new"));
        ASSERT_TRUE(output->Finish(error_));
        output->Abandon();
        output->Abandon();
    }
    {
        auto output = OutputFile::Create(PathOf("new.raw"), ExistingFile::kReplace, error_);
        ASSERT_NE(output, nullptr) << error_;
        ASSERT_TRUE(Write(*output, "new"));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"kept.raw"});
    EXPECT_EQ(Contents("kept.raw"), "old");
}

TEST_F(OutputFileTest, OutputsThatCannotBeMadeAreRefusedWithTheirReason) {
    MakeFile("exists.raw", "old");
    std::filesystem::create_directory(PathOf("folder"));
    std::filesystem::create_symlink(PathOf("nowhere"), PathOf("dangling"));
    struct Case {
        std::string path;
        ExistingFile existing;
        std::string reason;
    };
    const Case cases[] = {
        {PathOf("missing/out.raw"), ExistingFile::kReplace, "No such file or directory"},
        {PathOf("folder"), ExistingFile::kReplace, "is a directory"},
        {PathOf("exists.raw"), ExistingFile::kKeep, "exists"},
        // A commit would take the link's name, so it counts as a file.
        {PathOf("dangling"), ExistingFile::kKeep, "exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        error_.clear();
        EXPECT_EQ(OutputFile::Create(c.path, c.existing, error_), nullptr);
        EXPECT_NE(error_.find(c.reason), std::string::npos) << error_;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "exists.raw", "folder"}));
    EXPECT_EQ(Contents("exists.raw"), "old");
}

TEST_F(OutputFileTest, DevicesAreWrittenDirectlyAndAFullOneFailsTheFinish) {
    auto null = OutputFile::Create("/dev/null", ExistingFile::kKeep, error_);
    ASSERT_NE(null, nullptr) << error_;
    EXPECT_TRUE(null->direct());
    ASSERT_TRUE(Write(*null, "bytes"));
    EXPECT_TRUE(null->Commit(error_)) << error_;

    auto full = OutputFile::Create("/dev/full", ExistingFile::kReplace, error_);
    ASSERT_NE(full, nullptr) << error_;
    ASSERT_TRUE(Write(*full, "bytes"));
    EXPECT_FALSE(full->Finish(error_));
    EXPECT_NE(error_.find("No space left on device"), std::string::npos) << error_;
    EXPECT_FALSE(full->Finish(error_)) << "a second finish gives the first one's answer";
    EXPECT_FALSE(full->Commit(error_));
}

TEST_F(OutputFileTest, NamesOfOneFileAreTold) {
    MakeFile("a.raw", "a");
    MakeFile("b.raw", "b");
    std::filesystem::create_symlink(PathOf("a.raw"), PathOf("link.raw"));
    std::filesystem::create_hard_link(PathOf("a.raw"), PathOf("hard.raw"));
    struct Case {
        std::string first;
        std::string second;
        bool shared;
    };
    const Case cases[] = {
        {PathOf("a.raw"), PathOf("b.raw"), false},
        {PathOf("a.raw"), PathOf("link.raw"), true},
        {PathOf("hard.raw"), PathOf("a.raw"), true},
        // Not there yet, but the same name.
        {PathOf("new.raw"), PathOf("new.raw"), true},
        {PathOf("new.raw"), PathOf("other.raw"), false},
        {"/dev/null", "/dev/null", false},
        {"-", "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        EXPECT_EQ(files::WouldShareFile(c.first, c.second), c.shared);
    }
    const auto a = files::IdentityOf(PathOf("a.raw"));
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(files::WouldOverwrite(PathOf("link.raw"), {&*a, 1}));
    EXPECT_FALSE(files::WouldOverwrite(PathOf("b.raw"), {&*a, 1}));
    EXPECT_FALSE(files::WouldOverwrite(PathOf("new.raw"), {&*a, 1}));
}

// The host keeps the identity of every file it opened, once each, so that a
// program can refuse outputs over any of them; a file it refused is not one.
TEST_F(OutputFileTest, TheHostListsEveryFileItOpened) {
    MakeFile("picture", "p");
    MakeFile("sound", "s");
    std::filesystem::create_directory(PathOf("folder"));
    const HostApi& table = *host::PosixHostTable();
    const auto* services = reinterpret_cast<const FwHostFunction*>(table.fileServices);
    const auto open = reinterpret_cast<FwOpenFunction>(services[FW_FILE_OPEN]);
    const auto close = reinterpret_cast<FwCloseFunction>(services[FW_FILE_CLOSE]);
    const auto request = reinterpret_cast<FwRequestDirectoryFunction>(
        reinterpret_cast<const FwHostFunction*>(table.requesterServices)[FW_REQUESTER_DIRECTORY]);
    // The files as a movie names them: beneath the directory answered for
    // their volume.
    const std::string volume = directory_.path().string();
    host::InstallDirectoryRequester([&volume](const char*, char* buffer, int32_t) {
        std::copy(volume.c_str(), volume.c_str() + volume.size() + 1, buffer);
        return 1;
    });
    char answer[FW_PATH_CAPACITY];
    ASSERT_NE(request("Please select replacement path for Amiga volume \"Work:\"!", answer, FW_PATH_CAPACITY, 0), 0);
    host::InstallDirectoryRequester(nullptr);
    const size_t before = host::OpenedFiles().size();
    for (const char* name : {"picture", "PICTURE", "sound", "folder", "missing"}) {
        close(open((volume + "/" + name).c_str(), 0, 0));
    }
    const std::vector<files::FileIdentity>& opened = host::OpenedFiles();
    for (const char* name : {"picture", "sound"}) {
        EXPECT_NE(std::find(opened.begin(), opened.end(), *files::IdentityOf(PathOf(name))), opened.end()) << name;
    }
    // The list outlives the files of earlier tests, whose numbers the system
    // may give again, so only its growth is sure: the picture once, the sound.
    EXPECT_LE(opened.size(), before + 2);
    host::ClearFailure();
}

}  // namespace

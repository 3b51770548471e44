// Finding the files that a movie names by Amiga volume and path.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "posix_host/posix_host.h"
#include "memory_host.h"
#include "resource_loader_fixture.h"
#include "temporary_directory.h"
#include "movie/movie.h"
#include "movie/teardown.h"
#include "resources/reference_resolution.h"
#include "support/allocation.h"
#include "support/limits.h"
#include "format/movie_writer.h"
#include "format/reference_rules.h"
#include "format/sound_writer.h"
#include "test_movie_helpers.h"

namespace {

using flickwright::Movie;
using flickwright::ResolveReferencedFile;
using flickwright::VolumeMapping;
using fwtest::HostOperation;
using fwtest::MemoryHost;
namespace hook = flickwright::allocation_hook;

// A kind that no loader reads: the file is only opened and closed.
constexpr int32_t kNoLoader = 3;

// Resolve runs the resolver on the fixture's movie. The other two helpers show what it left
// behind: mappings in the movie, and calls in the log of the in-memory host.
class ReferenceResolutionTest : public fwtest::ResourceLoaderTest {
protected:
    // The default kind keeps the loaders out, so a result of 1 means that the file was found and
    // opened, whatever its contents.
    int32_t Resolve(const char* path, const char* name, int32_t kind = kNoLoader) {
        return ResolveReferencedFile(movie(), kind, path, name);
    }

    // Walks the movie's linked list from its head, giving entries such as "Work=/a"; a movie with
    // no mappings gives an empty list.
    std::vector<std::string> Volumes() {
        std::vector<std::string> names;
        for (const VolumeMapping* m = movie().volumeMappings; m != nullptr; m = m->next) {
            names.push_back(std::string(m->volumeName) + "=" + m->directory);
        }
        return names;
    }

    // What a call's text holds depends on the operation: the full path for an open, the part being
    // added for a join, and both strings with "|" between them for a comparison.
    static std::vector<std::string> TextsOf(HostOperation operation) {
        std::vector<std::string> texts;
        for (const auto& call : host().CallsOf(operation)) texts.push_back(call.text);
        return texts;
    }
};

using Texts = std::vector<std::string>;

// "Work:pics/bg" is split at the colon. The answer for "Work" is the base, "pics/bg" is joined to
// it, then "sky.pic", which gives /home/ann/Work/pics/bg/sky.pic.
TEST_F(ReferenceResolutionTest, AsksForANewVolumeAndOpensTheJoinedPath) {
    host().AddFile("/home/ann/Work/pics/bg/sky.pic", {1, 2, 3});
    host().QueueAnswer("/home/ann/Work");
    EXPECT_EQ(Resolve("Work:pics/bg", "sky.pic"), 1);

    ASSERT_EQ(host().prompts(), (Texts{"Please select replacement path for Amiga volume \"Work:\"!"}));
    const auto requests = host().CallsOf(HostOperation::kRequestDirectory);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].count, 1024u);
    EXPECT_EQ(requests[0].value, 0u);
    // The rest of the path goes to the host as one component, then the name.
    EXPECT_EQ(TextsOf(HostOperation::kJoinPath), (Texts{"pics/bg", "sky.pic"}));
    for (const auto& join : host().CallsOf(HostOperation::kJoinPath)) EXPECT_EQ(join.count, 1024u);
    EXPECT_EQ(TextsOf(HostOperation::kOpen), (Texts{"/home/ann/Work/pics/bg/sky.pic"}));
    EXPECT_TRUE(host().CallsOf(HostOperation::kOpenTagged).empty());
    EXPECT_EQ(host().CallsOf(HostOperation::kClose).size(), 1u);
    // The mapping keeps the volume name without its colon, although the prompt shows it with one.
    EXPECT_EQ(Volumes(), (Texts{"Work=/home/ann/Work"}));
}

TEST_F(ReferenceResolutionTest, APathOfOnlyTheVolumeAppendsJustTheName) {
    host().AddFile("/d/sky.pic", {});
    host().QueueAnswer("/d");
    EXPECT_EQ(Resolve("Work:", "sky.pic"), 1);
    // Nothing follows the colon, so there is no join with an empty component, only the one for the
    // name.
    EXPECT_EQ(TextsOf(HostOperation::kJoinPath), (Texts{"sky.pic"}));
    EXPECT_EQ(TextsOf(HostOperation::kOpen), (Texts{"/d/sky.pic"}));
}

TEST_F(ReferenceResolutionTest, OneRequestPerVolumeInOrderOfFirstReference) {
    host().AddFile("/a/x/1", {});
    host().AddFile("/b/2", {});
    host().AddFile("/a/3", {});
    host().QueueAnswer("/a");
    host().QueueAnswer("/b");
    EXPECT_EQ(Resolve("Alpha:x", "1"), 1);
    EXPECT_EQ(Resolve("Beta:", "2"), 1);
    EXPECT_EQ(Resolve("Alpha:", "3"), 1);
    EXPECT_EQ(host().prompts().size(), 2u);
    EXPECT_EQ(host().prompts()[1], "Please select replacement path for Amiga volume \"Beta:\"!");
    EXPECT_EQ(Volumes(), (Texts{"Alpha=/a", "Beta=/b"}));
    EXPECT_EQ(TextsOf(HostOperation::kOpen), (Texts{"/a/x/1", "/b/2", "/a/3"}));
    // The third reference found its volume with the host's comparison.
    EXPECT_EQ(TextsOf(HostOperation::kCompareStrings).back(), "Alpha|Alpha");
}

TEST_F(ReferenceResolutionTest, VolumesMatchAsTheHostComparesThem) {
    host().AddFile("/a/1", {});
    host().QueueAnswer("/a");
    // The second answer is for the request that comes only after the comparison has been made
    // case-sensitive.
    host().QueueAnswer("/other");
    EXPECT_EQ(Resolve("Work:", "1"), 1);
    EXPECT_EQ(Resolve("WORK:", "1"), 1);  // this host ignores letter case
    EXPECT_EQ(host().prompts().size(), 1u);
    host().SetCompareIgnoresCase(false);
    // Had the old mapping matched, /a/1 would have been opened and the result would be 1.
    EXPECT_EQ(Resolve("WORK:", "1"), 0);  // asked again; /other/1 does not exist
    EXPECT_EQ(host().prompts().size(), 2u);
}

TEST_F(ReferenceResolutionTest, EveryMovieAsksAfresh) {
    host().AddFile("/a/1", {});
    host().QueueAnswer("/a");
    host().QueueAnswer("/a");
    EXPECT_EQ(Resolve("Work:", "1"), 1);
    // Mappings belong to a movie, so a second one knows nothing of the first one's answer, even
    // while the first is still open.
    Movie* second = flickwright::AllocateMovie();
    EXPECT_EQ(ResolveReferencedFile(*second, kNoLoader, "Work:", "1"), 1);
    flickwright::CloseVideo(second);
    EXPECT_EQ(host().prompts().size(), 2u);
}

TEST_F(ReferenceResolutionTest, CancelledRequestMakesNoMapping) {
    host().AddFile("/a/1", {});
    // An empty optional stands for a user who cancels the request.
    host().QueueAnswer(std::nullopt);
    EXPECT_EQ(Resolve("Work:", "1"), 0);
    EXPECT_EQ(movie().volumeMappings, nullptr);
    EXPECT_TRUE(host().CallsOf(HostOperation::kOpen).empty());
}

TEST_F(ReferenceResolutionTest, MissingFileKeepsTheMapping) {
    host().QueueAnswer("/a");
    EXPECT_EQ(Resolve("Work:", "gone"), 0);
    // The mapping is made before the file is opened and stays when the open fails, so a later
    // reference to the volume need not ask again.
    EXPECT_EQ(Volumes(), (Texts{"Work=/a"}));
    // A failed open gives no handle, so there is nothing to close.
    EXPECT_TRUE(host().CallsOf(HostOperation::kClose).empty());
}

TEST_F(ReferenceResolutionTest, KindsGoToTheirLoaders) {
    host().AddFile("/a/bg", fwtest::TinyPictureFile());
    host().AddFile("/a/snd", fwtest::TinySoundFile());
    host().QueueAnswer("/a");
    EXPECT_EQ(Resolve("Work:", "bg", flickwright::kReferenceBackdrop), 1);
    EXPECT_EQ(Resolve("Work:", "snd", flickwright::kReferenceSound), 1);
    // The picture is named again, but with a kind that has no loader, so the backdrop count below
    // stays at 1.
    EXPECT_EQ(Resolve("Work:", "bg", kNoLoader), 1);
    EXPECT_EQ(movie().backdropCount, 1u);
    EXPECT_EQ(movie().sampleCount, 1u);
    ASSERT_NE(movie().backdrops, nullptr);
    EXPECT_EQ(movie().backdrops->width, 16);
    EXPECT_EQ(host().CallsOf(HostOperation::kClose).size(), 3u);
    // Kind 3 only opened and closed its file: nothing was read from it.
    const FwFileHandle third = host().CallsOf(HostOperation::kClose)[2].file;
    EXPECT_EQ(host().PositionOf(third), 0);
}

TEST_F(ReferenceResolutionTest, LoaderOutOfMemoryClosesTheFileAndFails) {
    host().AddFile("/a/bg", fwtest::TinyPictureFile());
    host().QueueAnswer("/a");
    EXPECT_EQ(Resolve("Work:", "bg", kNoLoader), 1);  // the mapping exists now
    // The count starts from here. Without the first Resolve, allocation number 1 would be the
    // volume mapping and the loader would never be reached.
    hook::FailAllocationNumber(1);                   // the backdrop record
    EXPECT_EQ(Resolve("Work:", "bg", flickwright::kReferenceBackdrop), 0);
    EXPECT_EQ(host().CallsOf(HostOperation::kOpen).size(), 2u);
    // As many closes as opens: the resolver closes the file after the loader has failed too.
    EXPECT_EQ(host().CallsOf(HostOperation::kClose).size(), 2u);
}

TEST_F(ReferenceResolutionTest, MappingOutOfMemoryFailsBeforeTheOpen) {
    host().AddFile("/a/1", {});
    host().QueueAnswer("/a");
    // No mapping exists yet, so the first allocation is the one for the mapping itself.
    hook::FailAllocationNumber(1);
    EXPECT_EQ(Resolve("Work:", "1"), 0);
    EXPECT_EQ(movie().volumeMappings, nullptr);
    EXPECT_TRUE(host().CallsOf(HostOperation::kOpen).empty());
}

TEST_F(ReferenceResolutionTest, LongestVolumeNameFitsThePrompt) {
    const std::string volume(255, 'v');
    const std::string path = volume + ":";
    host().AddFile("/a/1", {});
    host().QueueAnswer("/a");
    EXPECT_EQ(Resolve(path.c_str(), "1"), 1);
    ASSERT_EQ(host().prompts().size(), 1u);
    // The text before the name has 49 characters, the name 255, the colon 1 and the closing quote
    // and "!" 2, which makes 307.
    EXPECT_EQ(host().prompts()[0].size(), 307u);  // 308 bytes with the terminator
    EXPECT_EQ(Volumes(), (Texts{volume + "=/a"}));
}

// References that would leave the chosen directory, next to ordinary ones.
// Every file an escape could reach exists, so only the check stops it.
TEST_F(ReferenceResolutionTest, ReferencesStayInsideTheVolumeDirectory) {
    struct Case {
        const char* path;
        const char* name;
        bool accepted;
    };
    // A component is refused when it is empty, "." or "..", and a name also when it holds a slash.
    // Dots within a longer component, as in "..x" or "v1.2", and "..." are ordinary. One slash at
    // the end of the path is allowed, a second makes an empty component; on the Amiga an empty
    // component means the parent directory.
    const Case cases[] = {
        {"Work:", "bg.pic", true},
        {"Work:pics", "bg.pic", true},
        {"Work:pics/", "bg.pic", true},
        {"Work:a/b/c", "bg.pic", true},
        {"Work:..x/x../.../v1.2", "..x", true},
        {"Work:pics", "x..", true},
        {"Work:pics", "...", true},
        {"Work:/", "bg.pic", false},
        {"Work:/pics", "bg.pic", false},
        {"Work:pics//", "bg.pic", false},
        {"Work:a//b", "bg.pic", false},
        {"Work:..", "bg.pic", false},
        {"Work:../", "bg.pic", false},
        {"Work:../pics", "bg.pic", false},
        {"Work:pics/..", "bg.pic", false},
        {"Work:pics/../..", "bg.pic", false},
        {"Work:pics", "..", false},
        {"Work:pics", ".", false},
        {"Work:pics", "", false},
        {"Work:pics", "../bg.pic", false},
        {"Work:pics", "x/bg.pic", false},
        {"pics/bg", "bg.pic", false},  // no volume
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " + " + c.name);
        // Files and logged calls from the previous case must go, or the counts of opened paths and
        // prompts below would include them.
        host().Reset();
        flickwright::KeepHostApi(host().table());
        // Where a host that takes every component literally would look.
        const std::string literal = flickwright::format::HostPathOf("/v/Work", {c.path, c.name, {}});
        host().AddFile(literal, {});
        host().QueueAnswer("/v/Work");
        EXPECT_EQ(Resolve(c.path, c.name), c.accepted ? 1 : 0);
        // The result 0 alone could also mean a failed open; the count shows that a refused
        // reference opened nothing.
        EXPECT_EQ(host().openedPaths().size(), c.accepted ? 1u : 0u);
        // The programs' own copy of the rules gives the same verdict.
        EXPECT_EQ(flickwright::format::FaultOf({.amigaPath = {c.path}, .name = {c.name}}).has_value(), !c.accepted);
        if (!c.accepted) {
            // Refused before the user is asked about the volume.
            EXPECT_TRUE(host().prompts().empty());
            EXPECT_TRUE(host().CallsOf(HostOperation::kOpen).empty());
        }
    }
}

// The same references on a real directory tree: a picture waits at every
// place an escape from the volume's directory would reach.
class PosixReferenceResolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the movie is allocated, so that the count of live blocks in TearDown covers
        // this test only.
        hook::ResetAllocationHook();
        // With an empty path the pictures below would be written relative to the working
        // directory.
        ASSERT_FALSE(directory_.path().empty());
        root_ = directory_.path();
        const std::vector<uint8_t> picture = fwtest::TinyPictureFile();
        // The last two places lie outside the volume's directory "vol". The one in vol/a/b is what
        // "a//b" would reach, since POSIX takes repeated slashes as one.
        for (const char* place : {"vol/bg.pic", "vol/pics/bg.pic", "vol/a/b/c/bg.pic", "vol/a/b/bg.pic", "bg.pic",
                                  "secret/bg.pic"}) {
            flickwright::format::WriteFile(root_ / place, picture);
        }
        flickwright::KeepHostApi(flickwright::posix_host::PosixHostTable());
        const std::string volume = (root_ / "vol").string();
        // The requester stays installed after SetUp returns, so it holds its own copy of the path.
        flickwright::posix_host::InstallDirectoryRequester([volume](const char*, char* buffer, int32_t capacity) {
            // The terminator needs a byte too; a path that does not fit is answered with 0, and
            // nothing is written to the buffer.
            if (volume.size() + 1 > static_cast<size_t>(capacity)) return 0;
            std::memcpy(buffer, volume.c_str(), volume.size() + 1);
            return 1;
        });
        // A failure left from an earlier test would otherwise be the first one reported at the end
        // of this one.
        flickwright::posix_host::ClearFailure();
        movie_ = flickwright::AllocateMovie();
    }

    void TearDown() override {
        // The movie is closed while the POSIX host is still in place, and before the counts of
        // blocks and open files are checked. The requester and the host table are shared by the
        // whole process, so they are put back for the tests that follow.
        flickwright::CloseVideo(movie_);
        flickwright::posix_host::InstallDirectoryRequester(nullptr);
        flickwright::KeepHostApi(MemoryHost::Instance().table());
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
        EXPECT_EQ(flickwright::posix_host::OpenFileCount(), 0u);
    }

    fwtest::TemporaryDirectory directory_{"fw-volumes"};
    std::filesystem::path root_;
    Movie* movie_ = nullptr;
};

TEST_F(PosixReferenceResolutionTest, OnlyFilesInsideTheVolumeDirectoryAreOpened) {
    // These run before the accepted references, because the check that no mapping exists holds
    // only until the first accepted one makes it.
    const char* const refused[][2] = {
        {"Work:..", "bg.pic"},          {"Work:../", "bg.pic"},       {"Work:../secret", "bg.pic"},
        {"Work:pics/../..", "bg.pic"},  {"Work:pics/../../secret", "bg.pic"},
        {"Work:/", "bg.pic"},           {"Work:/pics", "bg.pic"},     {"Work:a//b", "bg.pic"},
        {"Work:", "../bg.pic"},         {"Work:pics", "../../bg.pic"},
    };
    for (const auto& reference : refused) {
        SCOPED_TRACE(std::string(reference[0]) + " + " + reference[1]);
        EXPECT_EQ(ResolveReferencedFile(*movie_, flickwright::kReferenceBackdrop, reference[0], reference[1]), 0);
        EXPECT_EQ(movie_->backdropCount, 0u);
    }
    EXPECT_EQ(movie_->volumeMappings, nullptr);  // the user was never asked

    const char* const accepted[][2] = {
        {"Work:", "bg.pic"}, {"Work:pics", "bg.pic"}, {"Work:pics/", "bg.pic"}, {"Work:a/b/c", "bg.pic"},
    };
    uint32_t loaded = 0;
    for (const auto& reference : accepted) {
        SCOPED_TRACE(std::string(reference[0]) + " + " + reference[1]);
        EXPECT_EQ(ResolveReferencedFile(*movie_, flickwright::kReferenceBackdrop, reference[0], reference[1]), 1);
        // The movie is the same throughout, so its count goes 1, 2, 3, 4; an open without a load
        // would leave it behind.
        EXPECT_EQ(movie_->backdropCount, ++loaded);
    }
    // Covers both loops: the refused references, too, must not have led to a failed host
    // operation.
    EXPECT_EQ(flickwright::posix_host::FirstFailure().kind, flickwright::posix_host::HostFailure::Kind::kNone);
}

}  // namespace

// Where a volume's directory comes from: the answers given, a disk beside
// the movie in any letter case, then the user's answer to a question; and
// what one request learned, the next one of the run reuses.
#include "posix_host/volume_answers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flickwright/plugin_abi.h"
#include "support/temporary_directory.h"

namespace {

namespace host = flickwright::posix_host;
namespace fs = std::filesystem;
using host::RequestOutcome;
using host::VolumeSources;

std::string PromptFor(const std::string& volume) {
    return "Please select replacement path for Amiga volume \"" + volume + ":\"!";
}

// The directory a request got, empty when it was cancelled.
std::string Request(host::VolumeRequester& requester, const std::string& volume,
                    int32_t capacity = FW_PATH_CAPACITY) {
    std::vector<char> buffer(FW_PATH_CAPACITY, '\0');
    if (requester.Answer(PromptFor(volume).c_str(), buffer.data(), capacity) == 0) {
        EXPECT_STREQ(buffer.data(), "") << volume;
        return {};
    }
    return buffer.data();
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class VolumeRequesterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        movie_ = (root_.path() / "movie.flk").string();
        std::ofstream(movie_) << "movie";
    }

    std::string Directory(const std::string& name) {
        fs::create_directories(root_.path() / name);
        return (root_.path() / name).string();
    }

    // A dialog with a person at it, whose answers are `typed`.
    host::VolumeDialog Dialog(const std::string& typed) {
        input_.str(typed);
        return {.input = &input_, .output = &output_, .interactive = true,
                .tell = [this](const std::string& line) { told_.push_back(line); }};
    }

    fwtest::TemporaryDirectory root_{"volume-requester"};
    std::string movie_;
    std::istringstream input_;
    std::ostringstream output_;
    std::vector<std::string> told_;
};

// A disk copied next to the movie is found in any letter case and said; a
// file of that name, a dot name and "." or ".." never count; of two
// matches the first in byte order wins.
TEST_F(VolumeRequesterTest, FindsADiskBesideTheMovieInAnyLetterCase) {
    const std::string disk = Directory("wORK");
    Directory("RAM DISK");
    Directory("ram disk");
    Directory(".hidden");
    std::ofstream((root_.path() / "sounds").string()) << "a file, not a disk";
    host::VolumeRequester requester({}, VolumeSources::kBesideMovie, Dialog(""));
    requester.SetMovie(movie_);

    EXPECT_EQ(Request(requester, "Work"), disk);
    EXPECT_EQ(Request(requester, "Ram Disk"), (root_.path() / "RAM DISK").string());
    EXPECT_EQ(Request(requester, "Sounds"), "");
    EXPECT_EQ(Request(requester, ".hidden"), "");
    EXPECT_EQ(Request(requester, ".."), "");
    EXPECT_EQ(Request(requester, "."), "");
    ASSERT_EQ(told_.size(), 2u);
    EXPECT_EQ(told_[0], "Amiga volume 'Work:' is the directory '" + disk + "' beside the movie");
    EXPECT_EQ(requester.requests()[0].outcome, RequestOutcome::kBesideMovie);
    EXPECT_EQ(requester.requests()[2].outcome, RequestOutcome::kCancelled);
    EXPECT_TRUE(output_.str().empty());
}

// A movie named without a directory looks beside itself in the working
// directory's terms: "movie.flk" has its disks in ".".
TEST_F(VolumeRequesterTest, AMovieWithoutDirectoryLooksInTheCurrentOne) {
    Directory("Work");
    const fs::path previous = fs::current_path();
    fs::current_path(root_.path());
    host::VolumeRequester requester({}, VolumeSources::kBesideMovie, {});
    requester.SetMovie("movie.flk");
    const std::string found = Request(requester, "work");
    fs::current_path(previous);
    EXPECT_EQ(found, "./Work");
}

// Answers given come first, even over a disk beside the movie; with
// answers only nothing beside the movie is looked at and no one is asked.
TEST_F(VolumeRequesterTest, GivenAnswersComeFirstAndAnswersOnlySearchesNothing) {
    Directory("Work");
    Directory("Sounds");
    host::VolumeAnswers given;
    ASSERT_TRUE(given.Add("WORK:", "/given/work"));
    host::VolumeRequester searching(given, VolumeSources::kBesideMovieAndUser, Dialog("/tmp\n"));
    searching.SetMovie(movie_);
    EXPECT_EQ(Request(searching, "work"), "/given/work");
    EXPECT_EQ(searching.requests()[0].outcome, RequestOutcome::kGiven);

    host::VolumeRequester answersOnly(given, VolumeSources::kAnswersOnly, Dialog("/tmp\n"));
    answersOnly.SetMovie(movie_);
    EXPECT_EQ(Request(answersOnly, "Work"), "/given/work");
    EXPECT_EQ(Request(answersOnly, "Sounds"), "");
    EXPECT_TRUE(output_.str().empty());
    EXPECT_TRUE(told_.empty());
}

// The question shows the plugin's prompt, asks again while the answer is no
// directory, and the answer is kept: a later request for the volume (as a
// second open of the movie makes) is answered without a second question.
TEST_F(VolumeRequesterTest, AsksUntilADirectoryIsNamedAndNeverAsksTwice) {
    const std::string disk = Directory("elsewhere/sounds disk");
    std::ofstream((root_.path() / "plain file").string()) << "x";
    const std::string typed =
        (root_.path() / "missing").string() + "\n" + (root_.path() / "plain file").string() + "\n" + disk + "\n";
    host::VolumeRequester requester({}, VolumeSources::kBesideMovieAndUser, Dialog(typed));
    requester.SetMovie(movie_);

    EXPECT_EQ(Request(requester, "Sounds"), disk);
    EXPECT_EQ(Request(requester, "SOUNDS"), disk);
    const std::string said = output_.str();
    EXPECT_EQ(Occurrences(said, PromptFor("Sounds") + "\n"), 1u) << said;
    EXPECT_EQ(Occurrences(said, "Directory for Amiga volume 'Sounds:' (empty to cancel): "), 3u) << said;
    EXPECT_EQ(Occurrences(said, " is not a directory\n"), 2u) << said;
    ASSERT_EQ(requester.requests().size(), 2u);
    EXPECT_EQ(requester.requests()[0].outcome, RequestOutcome::kUser);
    EXPECT_EQ(requester.requests()[1].outcome, RequestOutcome::kGiven);
    ASSERT_NE(requester.answers().DirectoryOf("sounds"), nullptr);
    EXPECT_EQ(*requester.answers().DirectoryOf("sounds"), disk);
}

// An empty answer and the end of input cancel; no one is asked without a
// person at the dialog or with the question turned off.
TEST_F(VolumeRequesterTest, EmptyAnswerEndOfInputAndNoPersonCancel) {
    const std::string disk = Directory("disk");
    struct Case {
        const char* name;
        VolumeSources sources;
        bool interactive;
        std::string typed;
        bool asked;
    };
    for (const Case& test : {Case{"empty answer", VolumeSources::kBesideMovieAndUser, true, "\n" + disk + "\n", true},
                             Case{"end of input", VolumeSources::kBesideMovieAndUser, true, "", true},
                             Case{"no person", VolumeSources::kBesideMovieAndUser, false, disk + "\n", false},
                             Case{"no prompt", VolumeSources::kBesideMovie, true, disk + "\n", false}}) {
        output_.str("");
        host::VolumeDialog dialog = Dialog(test.typed);
        dialog.interactive = test.interactive;
        host::VolumeRequester requester({}, test.sources, dialog);
        requester.SetMovie(movie_);
        EXPECT_EQ(Request(requester, "Work"), "") << test.name;
        EXPECT_EQ(requester.requests()[0].outcome, RequestOutcome::kCancelled) << test.name;
        EXPECT_EQ(output_.str().find(PromptFor("Work")) != std::string::npos, test.asked) << test.name;
    }
}

// A directory that does not fit the plugin's buffer with its terminator is
// no answer: a cut path could name another directory.
TEST_F(VolumeRequesterTest, ADirectoryThatDoesNotFitCancels) {
    const std::string disk = Directory("Work");
    host::VolumeRequester requester({}, VolumeSources::kBesideMovie, {});
    requester.SetMovie(movie_);
    EXPECT_EQ(Request(requester, "Work", static_cast<int32_t>(disk.size())), "");
    EXPECT_EQ(requester.requests()[0].outcome, RequestOutcome::kDoesNotFit);
    EXPECT_EQ(Request(requester, "Work", static_cast<int32_t>(disk.size() + 1)), disk);
}

}  // namespace

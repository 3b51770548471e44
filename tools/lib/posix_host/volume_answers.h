// Answers to the plugin's directory requests: which host directory stands
// for an Amiga volume. Answers come, in this order, from the command line,
// from a directory beside the movie named like the volume, and from the
// user at a terminal; what one open learned, a later open in the same run
// reuses.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flickwright::posix_host {

// One directory per Amiga volume name, in the order they were added.
class VolumeAnswers {
public:
    struct Entry {
        std::string volume;
        std::string directory;
    };

    // Adds the directory for `volume` (letter case ignored, a trailing colon
    // dropped). False when the name is empty or already has a directory.
    bool Add(std::string volume, std::string directory);

    // The directory for `volume`, a name from a movie (Latin-1), or null.
    // A name given here matches it as files::MatchAmigaName matches, so one
    // typed in UTF-8 or in another letter case still fits.
    const std::string* DirectoryOf(std::string_view volume) const;
    bool Knows(std::string_view volume) const { return DirectoryOf(volume) != nullptr; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Where a directory for a volume may come from, beyond the answers given.
enum class VolumeSources {
    // The answers given only: scripts get the same answer everywhere.
    kAnswersOnly,
    // Then a directory beside the movie whose name is the volume's in any
    // letter case (a disk copied next to the movie).
    kBesideMovie,
    // Then, when the program talks to a terminal, the user.
    kBesideMovieAndUser,
};

// What became of one request of the plugin.
enum class RequestOutcome {
    kGiven,        // answered from the command line or an earlier request
    kBesideMovie,  // answered with a disk beside the movie
    kUser,         // answered by the user
    kCancelled,    // no source had a directory
    kDoesNotFit,   // the directory is longer than the plugin's buffer
};

// The user's side: where the question goes and the answer comes from, and
// where a program says what it found. `interactive` is whether a person is
// there to answer (both ends are a terminal).
struct VolumeDialog {
    std::istream* input = nullptr;
    std::ostream* output = nullptr;
    bool interactive = false;
    // One line for the user, such as which directory was chosen.
    std::function<void(const std::string& line)> tell;

    // Standard input and standard error, interactive when both are a
    // terminal.
    static VolumeDialog Terminal(std::function<void(const std::string& line)> tell);
};

struct VolumeRequest {
    std::string volume;
    RequestOutcome outcome = RequestOutcome::kCancelled;
};

class VolumeRequester {
public:
    VolumeRequester(VolumeAnswers given, VolumeSources sources, VolumeDialog dialog);

    // The movie about to be opened; its directory is where disks beside it
    // are looked for.
    void SetMovie(const std::string& moviePath);

    // Answers the request of `prompt` (the plugin's text, the volume named
    // between its quotation marks) by writing a directory into `buffer`.
    // 0 (cancelled) when no source has one or it does not fit in `capacity`
    // with its terminator: a cut path could name another directory.
    int32_t Answer(const char* prompt, char* buffer, int32_t capacity);

    // The directory `volume` has without asking anyone: an answer of this
    // run or, when searching is allowed, a disk beside the movie.
    std::optional<std::string> DirectoryWithoutAsking(std::string_view volume) const;

    // Every answer of this run, given, found or typed.
    const VolumeAnswers& answers() const { return answers_; }
    // The requests in the order the plugin made them.
    const std::vector<VolumeRequest>& requests() const { return requests_; }

private:
    std::optional<std::string> FindBesideMovie(std::string_view volume) const;
    std::optional<std::string> AskUser(std::string_view prompt, std::string_view volume, size_t capacity);

    VolumeAnswers answers_;
    VolumeSources sources_;
    VolumeDialog dialog_;
    std::string movieDirectory_ = ".";
    std::vector<VolumeRequest> requests_;
};

}  // namespace flickwright::posix_host

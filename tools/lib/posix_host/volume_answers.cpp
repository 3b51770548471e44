/*
 * Finds the host directory that stands for an Amiga volume when a movie asks for one. Answer takes
 * the volume name out of the prompt and tries the directories already known, then the entries
 * beside the movie, then the user at the terminal, and copies the result into the caller's buffer.
 * What the search or the user supplies joins the known answers, so a later request for that volume
 * neither searches nor asks again. SetMovie decides which directory is searched, so it belongs
 * before that movie's requests.
 */
#include "posix_host/volume_answers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

#include "files/amiga_names.h"
#include "files/printable_text.h"
#include "posix_host/posix_host.h"

namespace flickwright::posix_host {

namespace {

// Follows symbolic links, so a link to a directory counts; a path that cannot be examined does
// not.
bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "disks/a.anim" gives "disks", "a.anim" gives "." and "/a.anim" gives "/", where cutting at the
// slash would leave an empty path.
std::string DirectoryOfFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Text from a movie and paths of the host need different printers, so volume names go through this
// one and directories through QuotedPath.
std::string Quoted(std::string_view text) { return "'" + files::PrintableText(text) + "'"; }
std::string QuotedPath(std::string_view path) { return "'" + files::PrintablePath(path) + "'"; }

bool IsVolumeName(std::string_view hostName, std::string_view volume) {
    return files::MatchAmigaName(hostName, volume) != files::NameMatch::kNone;
}

}  // namespace

// The first answer for a volume stays: a second one is refused, as is a name that is empty once
// its colon is gone. "Work:" is stored as "Work", the form VolumeNameFromPrompt yields.
bool VolumeAnswers::Add(std::string volume, std::string directory) {
    if (!volume.empty() && volume.back() == ':') volume.pop_back();
    if (volume.empty() || Knows(volume)) return false;
    entries_.push_back({std::move(volume), std::move(directory)});
    return true;
}

// The pointer leads into entries_; both callers copy the string at once rather than keep it.
const std::string* VolumeAnswers::DirectoryOf(std::string_view volume) const {
    if (volume.empty()) return nullptr;
    for (const Entry& entry : entries_) {
        if (IsVolumeName(entry.volume, volume)) return &entry.directory;
    }
    return nullptr;
}

VolumeDialog VolumeDialog::Terminal(std::function<void(const std::string& line)> tell) {
    // Questions go to standard error, and with either stream redirected Answer does not ask.
    return {.input = &std::cin,
            .output = &std::cerr,
            .interactive = isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1,
            .tell = std::move(tell)};
}

VolumeRequester::VolumeRequester(VolumeAnswers given, VolumeSources sources, VolumeDialog dialog)
    : answers_(std::move(given)), sources_(sources), dialog_(std::move(dialog)) {}

void VolumeRequester::SetMovie(const std::string& moviePath) { movieDirectory_ = DirectoryOfFile(moviePath); }

// Entries whose names start with a dot are never a disk: "." and ".." are
// not beside the movie, and a hidden directory is no copy of an Amiga disk.
// Of several matches in different letter cases the first in byte order
// wins, as the host's own matching does.
std::optional<std::string> VolumeRequester::FindBesideMovie(std::string_view volume) const {
    if (sources_ == VolumeSources::kAnswersOnly || volume.empty() || volume.front() == '.') return std::nullopt;
    DIR* stream = opendir(movieDirectory_.c_str());
    if (stream == nullptr) return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(stream)) {
        if (!IsVolumeName(entry->d_name, volume)) continue;
        const std::string candidate = movieDirectory_ + "/" + entry->d_name;
        if (IsDirectory(candidate)) matches.push_back(candidate);
    }
    closedir(stream);
    if (matches.empty()) return std::nullopt;
    // The candidates share one prefix, so comparing whole paths orders them by entry name,
    // whatever order readdir gave: "WORK" comes before "Work".
    return *std::min_element(matches.begin(), matches.end());
}

// Follows the order of Answer up to the question, but records, remembers and reports nothing.
std::optional<std::string> VolumeRequester::DirectoryWithoutAsking(std::string_view volume) const {
    if (const std::string* known = answers_.DirectoryOf(volume)) return *known;
    return FindBesideMovie(volume);
}

// Asks until the user names a directory that exists and fits, or answers
// with an empty line or the end of input, which cancel.
std::optional<std::string> VolumeRequester::AskUser(std::string_view prompt, std::string_view volume,
                                                    size_t capacity) {
    std::ostream& output = *dialog_.output;
    output << files::PrintableText(prompt) << '\n';
    while (true) {
        output << "Directory for Amiga volume " << Quoted(std::string(volume) + ":") << " (empty to cancel): "
               << std::flush;
        std::string line;
        if (!std::getline(*dialog_.input, line)) {
            output << '\n';
            return std::nullopt;
        }
        if (line.empty()) return std::nullopt;
        // One byte is kept for the terminator: a capacity of 256 takes at most 255 bytes.
        if (line.size() >= capacity) {
            output << QuotedPath(line) << " is longer than " << capacity - 1 << " bytes\n";
        } else if (!IsDirectory(line)) {
            output << QuotedPath(line) << " is not a directory\n";
        } else {
            return line;
        }
    }
}

int32_t VolumeRequester::Answer(const char* prompt, char* buffer, int32_t capacity) {
    if (prompt == nullptr || buffer == nullptr || capacity <= 0) return 0;
    const std::string volume = VolumeNameFromPrompt(prompt);
    // Recorded before the search, so a request that finds nothing is listed too, with its initial
    // outcome.
    VolumeRequest& request = requests_.emplace_back(VolumeRequest{.volume = volume});

    std::optional<std::string> directory;
    if (const std::string* known = answers_.DirectoryOf(volume)) {
        directory = *known;
        request.outcome = RequestOutcome::kGiven;
    } else if ((directory = FindBesideMovie(volume))) {
        request.outcome = RequestOutcome::kBesideMovie;
        if (dialog_.tell) {
            dialog_.tell("Amiga volume " + Quoted(volume + ":") + " is the directory " + QuotedPath(*directory) +
                         " beside the movie");
        }
    } else if (sources_ == VolumeSources::kBesideMovieAndUser && dialog_.interactive && dialog_.input != nullptr &&
               dialog_.output != nullptr && !volume.empty()) {
        directory = AskUser(prompt, volume, static_cast<size_t>(capacity));
        if (directory) request.outcome = RequestOutcome::kUser;
    }
    if (!directory) return 0;
    // Remembered before the size check, so a directory too long for this buffer can still answer a
    // later request with a larger one.
    if (request.outcome != RequestOutcome::kGiven) answers_.Add(volume, *directory);
    if (directory->size() >= static_cast<size_t>(capacity)) {
        request.outcome = RequestOutcome::kDoesNotFit;
        return 0;
    }
    std::memcpy(buffer, directory->c_str(), directory->size() + 1);
    return 1;
}

}  // namespace flickwright::posix_host

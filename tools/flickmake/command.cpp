/*
 * Holds what the subcommands share: reading files whole, printing diagnostics, and opening a movie
 * through the inspection library. Both ways of opening go through InspectOrRefuse, which returns
 * an inspection only for a movie that opened and throws otherwise. A freshly built movie is laid
 * out in a scratch directory and opened from there, while an existing one is opened where it lies
 * and then taken apart. Failures leave here as exceptions, and the callers decide how to print
 * them.
 */
#include "flickmake/command.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "files/printable_text.h"
#include "format/movie_writer.h"
#include "inspect/inspection.h"
#include "player/open_failure.h"
#include "posix_host/posix_host.h"

namespace flickwright::flickmake {

namespace {

namespace fs = std::filesystem;

// A directory of its own for the trial open, removed when it goes.
class ScratchDirectory {
public:
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X's in
    // place, so `pattern` must be a writable string and holds the real path afterwards:
    // /tmp/flickmake.XXXXXX might become /tmp/flickmake.a1B2c3. If it fails, the constructor
    // throws and the destructor does not run, so nothing is removed.
    ScratchDirectory() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/flickmake.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory in " + pattern);
        path_ = pattern;
    }
    // Uses the overload that reports through an error code, since this may run while another
    // exception unwinds the stack, where a second one would end the program.
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};


// Opens `movie` with the plugin's code, answering its volumes through
// `volumes`; when it does not open, throws `lead` and why: that `subject`
// (the movie, for a person) reaches a cap, else what the host saw.
inspect::Inspection InspectOrRefuse(const std::string& movie, posix_host::VolumeRequester& volumes,
                                    inspect::Contents contents, const std::string& lead, const std::string& subject) {
    inspect::Inspection inspection = inspect::InspectMovie(movie, volumes, contents);
    if (inspection.opened) return inspection;
    if (inspection.limit) throw std::runtime_error(lead + subject + " " + inspect::DescribeLimit(*inspection.limit));
    throw std::runtime_error(lead + player::DescribeOpenFailure(movie, volumes));
}

}  // namespace

void PrintFailure(const std::string& message) { std::cerr << "flickmake: " << message << '\n'; }

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    const auto refuse = [&path](const std::string& reason) {
        return std::runtime_error("cannot read \"" + files::PrintablePath(path) + "\": " + reason);
    };
    std::error_code ignored;
    // On POSIX systems a directory can be opened for reading and then yields no bytes, so it is
    // refused by name first. A path that does not exist gives false here and fails at the open
    // below, which has the better reason.
    if (fs::is_directory(path, ignored)) throw refuse("it is a directory");
    // Cleared so that an old error is not reported as this one's reason. The stream need not set
    // errno, hence the fallback text.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw refuse(errno != 0 ? std::strerror(errno) : "it cannot be opened");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintWarnings(const authoring::Warnings& warnings) {
    for (const authoring::Diagnostic& warning : warnings) std::cerr << authoring::FormatDiagnostic(warning) << '\n';
}

void OpenAsPlayerWould(const authoring::BuiltMovie& built) {
    // Declared first so that it is destroyed last, after the requester that answers with paths
    // inside it, and removed on a throw as well.
    ScratchDirectory scratch;
    const fs::path moviePath = scratch.path() / "movie.flick";
    format::WriteFile(moviePath, built.movie);
    posix_host::VolumeAnswers answers;
    std::set<std::string> volumes;
    for (const authoring::LinkedFile& file : built.linkedFiles) {
        const fs::path volume = scratch.path() / "volumes" / file.volume;
        format::WriteFile(volume / file.path, file.bytes);
        // Each volume is answered once, however many files it holds: files on Pics, Pics and
        // Sounds give two answers.
        if (volumes.insert(file.volume).second) answers.Add(file.volume, volume.string());
    }
    posix_host::VolumeRequester requester(std::move(answers), posix_host::VolumeSources::kAnswersOnly, {});
    // The inspection itself is dropped; only the throw matters here.
    InspectOrRefuse(moviePath.string(), requester, inspect::Contents::kLeftOut,
                    "the movie was built but does not open: ", "it");
}

void AddMovieInput(CLI::App& command, MovieInput& input) {
    command.add_option("MOVIE", input.movie, "The movie file")->required();
    command_line::AddVolumeOption(command, input.volumes);
}

authoring::UnpackedMovie UnpackMovieFile(const MovieInput& input, std::vector<files::FileIdentity>& protectedFiles) {
    posix_host::VolumeRequester volumes(command_line::ParseVolumes(input.volumes),
                                        posix_host::VolumeSources::kBesideMovie, {});
    const inspect::Inspection contents = InspectOrRefuse(input.movie, volumes, inspect::Contents::kKept, "",
                                                         "\"" + files::PrintablePath(input.movie) + "\"");
    const std::vector<uint8_t> movie = ReadWholeFile(input.movie);
    // Asked for after the inspection, which is what opens the movie and its resources. The
    // identities are appended, so entries the caller already had stay.
    const std::vector<files::FileIdentity>& opened = posix_host::OpenedFiles();
    protectedFiles.insert(protectedFiles.end(), opened.begin(), opened.end());
    return authoring::UnpackMovie(movie, input.movie, contents);
}

files::ExistingFile ExistingFileChoice(bool replace) {
    return replace ? files::ExistingFile::kReplace : files::ExistingFile::kKeep;
}

}  // namespace flickwright::flickmake

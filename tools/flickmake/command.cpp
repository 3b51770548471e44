#include "flickmake/command.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "authoring/source_files.h"
#include "command_line/volume_option.h"
#include "format/movie_writer.h"
#include "files/printable_text.h"
#include "format/reference_rules.h"
#include "player/session.h"

namespace flickwright::flickmake {

namespace {

namespace fs = std::filesystem;

// A directory of its own for the trial open, removed when it goes.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/flickmake.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory in " + pattern);
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read \"" + path + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a linked reference's file beneath the directory its volume was
// answered with, finding each component as the POSIX host does (the
// reference's text is Latin-1, as files::OpenBeneath takes it).
class VolumeFiles {
public:
    explicit VolumeFiles(const posix_host::VolumeAnswers& answers) : answers_(answers) {}

    bool Read(const format::LinkedReference& reference, std::vector<uint8_t>& bytes, std::string& error) {
        if (const std::optional<format::ReferenceFault> fault = format::FaultOf(reference)) {
            error = format::DescribeFault(
                *fault, reference, [](const std::string& text) { return "'" + files::PrintableText(text) + "'"; });
            return false;
        }
        const std::string volume = format::VolumeOf(reference.amigaPath.text);
        const std::string* directory = answers_.DirectoryOf(volume);
        if (directory == nullptr) {
            error = "no directory for Amiga volume \"" + files::PrintableText(volume) + ":\"";
            return false;
        }
        const std::string rest = reference.amigaPath.text.substr(volume.size() + 1);
        auto files = authoring::DirectorySourceFiles::ForDirectory(*directory, error);
        if (!files) return false;
        const bool read = files->Read((rest.empty() ? "" : rest + "/") + reference.name.text, bytes, error);
        if (!read) error = "cannot read " + files::PrintableText(format::AmigaNameOf(reference)) + ": " + error;
        for (const files::FileIdentity& identity : files->identities()) identities_.push_back(identity);
        return read;
    }
    const std::vector<files::FileIdentity>& identities() const { return identities_; }

private:
    const posix_host::VolumeAnswers& answers_;
    std::vector<files::FileIdentity> identities_;
};

}  // namespace

void PrintFailure(const std::string& message) { std::cerr << "flickmake: " << message << '\n'; }

void PrintWarnings(const authoring::Warnings& warnings) {
    for (const authoring::Diagnostic& warning : warnings) std::cerr << authoring::FormatDiagnostic(warning) << '\n';
}

void AddPluginOption(CLI::App& command, std::string& plugin) {
    command.add_option(
        "--plugin", plugin,
        "The plugin module movies are checked with (default: flickwright.vxm found as flickplay finds it)");
}

void OpenAsPlayerWould(const authoring::BuiltMovie& built, const std::string& pluginPath) {
    ScratchDirectory scratch;
    const fs::path moviePath = scratch.path() / "movie.flick";
    format::WriteFile(moviePath, built.movie);
    posix_host::VolumeAnswers answers;
    std::set<std::string> volumes;
    for (const authoring::LinkedFile& file : built.linkedFiles) {
        const fs::path volume = scratch.path() / "volumes" / file.volume;
        format::WriteFile(volume / file.path, file.bytes);
        if (volumes.insert(file.volume).second) answers.Add(file.volume, volume.string());
    }
    player::Session session(pluginPath, std::move(answers));
    std::string error;
    if (!session.Start(error)) throw std::runtime_error("cannot check the movie: " + error);
    StreamInfo stream{};
    if (session.Open(moviePath.string(), stream) == nullptr) {
        throw std::runtime_error("the movie was built but does not open: " +
                                 session.DescribeOpenFailure(moviePath.string()));
    }
}

void AddMovieInput(CLI::App& command, MovieInput& input) {
    command.add_option("MOVIE", input.movie, "The movie file")->required();
    command_line::AddVolumeOption(command, input.volumes);
    AddPluginOption(command, input.plugin);
}

authoring::UnpackedMovie UnpackMovieFile(const MovieInput& input, std::vector<files::FileIdentity>& protectedFiles) {
    player::Session session(input.plugin, command_line::ParseVolumes(input.volumes), posix_host::VolumeSources::kBesideMovie);
    std::string error;
    if (!session.Start(error)) throw std::runtime_error(error);
    StreamInfo stream{};
    if (session.Open(input.movie, stream) == nullptr)
        throw std::runtime_error(session.DescribeOpenFailure(input.movie));
    const std::vector<uint8_t> movie = ReadWholeFile(input.movie);
    if (const auto identity = files::IdentityOf(input.movie)) protectedFiles.push_back(*identity);
    VolumeFiles volumeFiles(session.GivenAnswers());
    authoring::UnpackedMovie unpacked =
        authoring::UnpackMovie(movie, input.movie,
                               [&volumeFiles](const format::LinkedReference& reference, std::vector<uint8_t>& bytes,
                                              std::string& why) { return volumeFiles.Read(reference, bytes, why); });
    protectedFiles.insert(protectedFiles.end(), volumeFiles.identities().begin(), volumeFiles.identities().end());
    return unpacked;
}

files::ExistingFile ExistingFileChoice(bool replace) {
    return replace ? files::ExistingFile::kReplace : files::ExistingFile::kKeep;
}

}  // namespace flickwright::flickmake

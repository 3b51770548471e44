// flickmake build: a description and the files it names made into a movie,
// opened through the plugin before it is put in place.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "authoring/movie_builder.h"
#include "authoring/movie_output.h"
#include "authoring/source_files.h"
#include "flickmake/command.h"
#include "format/movie_writer.h"
#include "player/session.h"

namespace flickwright::flickmake {

namespace {

namespace fs = std::filesystem;

struct BuildOptions {
    std::string description;
    std::string output;
    std::string linkedDirectory;
    std::string plugin;
    bool replace = false;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read \"" + path + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory of its own for the trial open, removed when it goes.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/flickmake.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory in " + pattern);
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

// Opens the movie through the plugin, from a scratch copy laid out as it
// will be written, so that a movie that builds also opens.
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
        throw std::runtime_error("the movie was built but does not open: " + session.DescribeOpenFailure(moviePath.string()));
    }
}

class BuildCommand final : public Command {
public:
    explicit BuildCommand(CLI::App& flickmake)
        : Command(flickmake.add_subcommand("build", "Make a movie from a description")) {
        app_->add_option("DESCRIPTION", options_.description, "The movie's description (TOML)")->required();
        app_->add_option("-o,--output", options_.output, "The movie file to write")->required();
        app_->add_option("--linked", options_.linkedDirectory,
                         "Link the pictures, cel sets and sounds instead of embedding them, writing them into "
                         "DIR with one folder per Amiga volume");
        app_->add_flag("-y,--yes", options_.replace, "Replace files that exist");
        app_->add_option("--plugin", options_.plugin,
                         "The plugin module the movie is checked with (default: flickwright.vxm next to flickmake)");
    }

    int Run() override {
        authoring::Warnings warnings;
        try {
            const std::string text = ReadText(options_.description);
            std::string error;
            auto files = authoring::DirectorySourceFiles::ForDescription(options_.description, error);
            if (!files) throw std::runtime_error(error);
            const authoring::Description description =
                authoring::ReadDescription(text, options_.description, warnings);
            const auto layout =
                options_.linkedDirectory.empty() ? authoring::ResourceLayout::kEmbedded : authoring::ResourceLayout::kLinked;
            const authoring::BuiltMovie built = authoring::BuildMovie(description, *files, layout, warnings);
            PrintWarnings(warnings);
            warnings.clear();
            OpenAsPlayerWould(built, options_.plugin);

            authoring::OutputPlan plan{.moviePath = options_.output,
                                       .linkedDirectory = options_.linkedDirectory,
                                       .existing = options_.replace ? files::ExistingFile::kReplace : files::ExistingFile::kKeep,
                                       .protectedFiles = files->identities()};
            if (const auto identity = files::IdentityOf(options_.description)) plan.protectedFiles.push_back(*identity);
            if (!authoring::WriteMovie(built, plan, error)) throw std::runtime_error(error);
            return kExitMade;
        } catch (const authoring::AuthoringError& error) {
            PrintWarnings(warnings);
            std::cerr << error.what() << '\n';
            return kExitFailed;
        }
    }

private:
    BuildOptions options_;
};

}  // namespace

std::unique_ptr<Command> AddBuildCommand(CLI::App& flickmake) { return std::make_unique<BuildCommand>(flickmake); }

}  // namespace flickwright::flickmake

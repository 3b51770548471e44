// flickmake build: a description and the files it names made into a movie,
// opened with the plugin's code before it is put in place.
#include <iostream>

#include "authoring/movie_builder.h"
#include "authoring/movie_output.h"
#include "authoring/source_files.h"
#include "flickmake/command.h"

namespace flickwright::flickmake {

namespace {

// Filled in by the option parser through references bound in BuildCommand's constructor, so the
// values hold nothing useful until the line is parsed. An empty `linkedDirectory` stands for
// embedding, so there is no separate flag for the layout.
struct BuildOptions {
    std::string description;
    std::string output;
    std::string linkedDirectory;
    bool replace = false;
};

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
    }

    // Builds the whole movie in memory, tries it in a scratch directory and only then writes the
    // output. An AuthoringError is printed here as it stands and gives exit status 1; the plain
    // runtime_errors thrown below pass through to main, which prints them with the program's name
    // in front.
    int Run() override {
        // Declared outside the try block so that the handler can still print what was gathered
        // before the build stopped.
        authoring::Warnings warnings;
        try {
            const std::vector<uint8_t> bytes = ReadWholeFile(options_.description);
            const std::string text(bytes.begin(), bytes.end());
            std::string error;
            auto files = authoring::DirectorySourceFiles::ForDescription(options_.description, error);
            if (!files) throw std::runtime_error(error);
            const authoring::Description description = authoring::ReadDescription(text, options_.description, warnings);
            const auto layout = options_.linkedDirectory.empty() ? authoring::ResourceLayout::kEmbedded
                                                                 : authoring::ResourceLayout::kLinked;
            const authoring::BuiltMovie built = authoring::BuildMovie(description, *files, layout, warnings);
            PrintWarnings(warnings);
            // Emptied once printed, because the handler prints the list too: an AuthoringError
            // thrown after this point would otherwise show each warning twice.
            warnings.clear();
            // Has to come before WriteMovie: it throws when the movie does not open, and the
            // output path has not been touched by then.
            OpenAsPlayerWould(built);

            authoring::OutputPlan plan{.moviePath = options_.output,
                                       .linkedDirectory = options_.linkedDirectory,
                                       .existing = ExistingFileChoice(options_.replace),
                                       .protectedFiles = files->identities()};
            // The description is read by ReadWholeFile rather than through `files`, so its
            // identity is added to the list separately. A file that yields no identity is left out
            // without an error.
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

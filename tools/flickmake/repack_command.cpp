// flickmake repack: a movie rewritten embedded or linked, every file read
// and written anew (an embedded file must end with its BODY, so none is
// copied as it was).
#include <iostream>

#include "authoring/movie_output.h"
#include "authoring/source_files.h"
#include "flickmake/command.h"

namespace flickwright::flickmake {

namespace {

class RepackCommand final : public Command {
public:
    explicit RepackCommand(CLI::App& flickmake)
        : Command(flickmake.add_subcommand("repack", "Rewrite a movie with its files embedded or linked")) {
        AddMovieInput(*app_, input_);
        app_->add_option("-o,--output", output_, "The movie file to write")->required();
        // The parser rejects --embedded together with --linked. Giving neither is still accepted
        // at this stage, and Run checks for it.
        auto* embedded =
            app_->add_flag("--embedded", embedded_, "Put every picture, cel set and sound inside the movie");
        auto* linked = app_->add_option("--linked", linkedDirectory_,
                                        "Link them instead, writing them into DIR with one folder per Amiga volume");
        embedded->excludes(linked);
        app_->add_flag("-y,--yes", replace_, "Replace files that exist");
    }

    // Takes the movie apart in memory and feeds the pieces through the same steps as a build: read
    // the description, build, try to open, write. The output is written last, so a failure in an
    // earlier step leaves an existing file as it was.
    int Run() override {
        // Stands outside the try block and throws a UsageError, which main reports as a usage
        // error rather than as a failed repack.
        if (!embedded_ && linkedDirectory_.empty()) throw command_line::UsageError{"give --embedded or --linked DIR"};
        authoring::Warnings warnings;
        try {
            std::vector<files::FileIdentity> protectedFiles;
            const authoring::UnpackedMovie unpacked = UnpackMovieFile(input_, protectedFiles);
            authoring::MemorySourceFiles files;
            // The build finds its sources here, in memory, under the paths the unpacker gave them,
            // so no unpacked file has to be put on disk.
            for (const authoring::UnpackedFile& file : unpacked.files) files.Add(file.path, file.bytes);
            // The text was produced by unpacking and has no file of its own, so it is named after
            // the movie: demo.flick gives "demo.flick (taken apart)".
            const authoring::Description description =
                authoring::ReadDescription(unpacked.description, input_.movie + " (taken apart)", warnings);
            // When `embedded_` is false the check at the top has already made sure that a
            // directory was given.
            const auto layout = embedded_ ? authoring::ResourceLayout::kEmbedded : authoring::ResourceLayout::kLinked;
            const authoring::BuiltMovie built = authoring::BuildMovie(description, files, layout, warnings);
            OpenAsPlayerWould(built);
            const authoring::OutputPlan plan{.moviePath = output_,
                                             .linkedDirectory = linkedDirectory_,
                                             .existing = ExistingFileChoice(replace_),
                                             .protectedFiles = protectedFiles};
            std::string error;
            if (!authoring::WriteMovie(built, plan, error)) throw std::runtime_error(error);
            return kExitMade;
        } catch (const authoring::AuthoringError& error) {
            // Only an AuthoringError ends here, printed without the program's name. Other
            // exceptions, such as the one for a movie that does not open, go on to main.
            std::cerr << error.what() << '\n';
            return kExitFailed;
        }
    }

private:
    MovieInput input_;
    std::string output_;
    std::string linkedDirectory_;
    bool embedded_ = false;
    bool replace_ = false;
};

}  // namespace

std::unique_ptr<Command> AddRepackCommand(CLI::App& flickmake) { return std::make_unique<RepackCommand>(flickmake); }

}  // namespace flickwright::flickmake

// flickmake unpack: a movie taken apart into PNG pictures, WAV sounds and a
// movie.toml that builds it again.
#include <iostream>

#include "authoring/movie_output.h"
#include "flickmake/command.h"

namespace flickwright::flickmake {

namespace {

// Run unpacks the whole movie in memory first and hands every output to WriteOutputs in one call,
// so a movie that cannot be unpacked fails before this command asks for anything to be written.
class UnpackCommand final : public Command {
public:
    explicit UnpackCommand(CLI::App& flickmake)
        : Command(flickmake.add_subcommand("unpack", "Take a movie apart into pictures, sounds and a description")) {
        AddMovieInput(*app_, input_);
        app_->add_option("DIR", directory_, "The directory to write movie.toml and its files into")->required();
        app_->add_flag("-y,--yes", replace_, "Replace files that exist");
    }

    int Run() override {
        try {
            // Goes empty into UnpackMovieFile and from there to WriteOutputs, so that even with
            // --yes an output can be checked against the files named in it.
            std::vector<files::FileIdentity> protectedFiles;
            const authoring::UnpackedMovie unpacked = UnpackMovieFile(input_, protectedFiles);
            const std::string description = directory_ + "/" + std::string(authoring::kUnpackedDescription);
            // The description's text is passed as a pointer and a size into unpacked, so unpacked
            // must stay alive and unchanged until WriteOutputs returns. With DIR "out" its path
            // becomes "out/movie.toml".
            std::vector<authoring::PendingOutput> pending{
                {description,
                 {reinterpret_cast<const uint8_t*>(unpacked.description.data()), unpacked.description.size()},
                 true}};
            for (const authoring::UnpackedFile& file : unpacked.files) {
                pending.push_back({directory_ + "/" + file.path, file.bytes, true});
            }
            std::string error;
            if (!authoring::WriteOutputs(pending, directory_, ExistingFileChoice(replace_), protectedFiles, error)) {
                throw std::runtime_error(error);
            }
            return kExitMade;
        } catch (const authoring::AuthoringError& error) {
            std::cerr << error.what() << '\n';
            return kExitFailed;
        }
    }

private:
    MovieInput input_;
    std::string directory_;
    bool replace_ = false;
};

}  // namespace

std::unique_ptr<Command> AddUnpackCommand(CLI::App& flickmake) { return std::make_unique<UnpackCommand>(flickmake); }

}  // namespace flickwright::flickmake

// flickplay info: open a movie and print the stream the plugin reports.
#include <iostream>

#include <nlohmann/json.hpp>

#include "flickplay/command.h"
#include "player/session.h"

namespace flickwright::flickplay {

namespace {

using Json = nlohmann::ordered_json;

class InfoCommand final : public Command {
public:
    explicit InfoCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand("info", "Open a movie and print its size, length and frame count")) {
        AddMovieOptions(*app_, options_);
        AddVolumeSearchOptions(*app_, options_);
        app_->add_flag("--json", json_, "Print one JSON object");
    }

    int Run() override {
        player::Session session(options_.plugin, ParseVolumes(options_.volumes), VolumeSourcesOf(options_),
                                TerminalDialog());
        std::string error;
        StreamInfo stream{};
        Movie* movie = OpenMovie(session, options_.movie, stream, error);
        if (movie == nullptr) {
            if (json_) std::cout << Json{{"opened", false}, {"error", error}}.dump(-1, ' ', false, kReplace) << '\n';
            PrintFailure(error);
            return kExitFailed;
        }
        const uint32_t frames = session.plugin().getVideoFrames(movie);
        const char* format = session.plugin().getVideoFormat(nullptr);
        const std::string formatText = format != nullptr ? format : "";
        if (json_) {
            std::cout << Json{{"opened", true},         {"width", stream.width},   {"height", stream.height},
                              {"lengthMs", stream.lengthMs}, {"videoFrames", frames}, {"format", formatText}}
                             .dump(-1, ' ', false, kReplace)
                      << '\n';
        } else {
            std::cout << "format: " << formatText << '\n'
                      << "width: " << stream.width << '\n'
                      << "height: " << stream.height << '\n'
                      << "lengthMs: " << stream.lengthMs << '\n'
                      << "sampleRate: " << stream.sampleRate << '\n'
                      << "audioChannels: " << stream.audioChannels << '\n'
                      << "videoFrames: " << frames << '\n';
        }
        return kExitOpened;
    }

private:
    // Bytes that are not UTF-8 (the plugin's texts, names from a movie) are
    // replaced rather than failing the output.
    static constexpr Json::error_handler_t kReplace = Json::error_handler_t::replace;

    MovieOptions options_;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> AddInfoCommand(CLI::App& flickplay) { return std::make_unique<InfoCommand>(flickplay); }

}  // namespace flickwright::flickplay

// flickplay dump: play a movie to the end as a host does and write every
// picture and every sound buffer, back to back, with a JSON summary.
#include <charconv>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "files/output_file.h"
#include "flickplay/command.h"
#include "player/playback_loop.h"
#include "player/raw_sinks.h"
#include "player/session.h"
#include "posix_host/posix_host.h"

namespace flickwright::flickplay {

namespace {

using Json = nlohmann::ordered_json;
using player::SeekRequest;

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

std::vector<SeekRequest> ParseSeeks(const std::vector<std::string>& texts) {
    std::vector<SeekRequest> seeks;
    for (const std::string& text : texts) {
        const size_t colon = text.find(':');
        SeekRequest seek;
        if (colon == std::string::npos || !ParseNumber(std::string_view(text).substr(0, colon), seek.beforeCall) ||
            !ParseNumber(std::string_view(text).substr(colon + 1), seek.ms)) {
            throw UsageError{"--seek takes CALL:MS (two unsigned numbers, MS below 2^32), not \"" + text + "\""};
        }
        seeks.push_back(seek);
    }
    return seeks;
}

// Two outputs that are one file would interleave pictures, sound and the
// summary into garbage.
void RefuseSharedOutputs(const std::vector<std::string>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (outputs[i].empty() || outputs[j].empty()) continue;
            const auto first = files::IdentityOf(outputs[i]);
            if (outputs[i] == outputs[j] || (first && files::WouldOverwrite(outputs[j], {&*first, 1}))) {
                throw UsageError{"outputs \"" + outputs[i] + "\" and \"" + outputs[j] + "\" are the same file"};
            }
        }
    }
}

// The movie is the file the host would open, which may differ from the
// given name in letter case.
void RefuseOutputsOverMovie(const std::string& movie, const std::vector<std::string>& outputs) {
    const auto identity = files::IdentityOf(posix_host::ResolvePath(movie));
    if (!identity) return;
    for (const std::string& output : outputs) {
        if (!output.empty() && files::WouldOverwrite(output, {&*identity, 1})) {
            throw UsageError{"output \"" + output + "\" is the movie itself; refusing to overwrite it"};
        }
    }
}

// The summary is its own small output, written whole or not at all.
bool WriteSummary(const std::string& path, const Json& values, std::string& error) {
    if (path.empty()) return true;
    auto output = files::OutputFile::Create(path, files::ExistingFile::kReplace, error);
    if (!output) return false;
    const std::string text = values.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    output->Write(text.data(), text.size());
    return output->Finish(error) && output->Commit(error);
}

class DumpCommand final : public Command {
public:
    explicit DumpCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand("dump", "Play a movie to the end, writing its pictures and sound")) {
        AddMovieOptions(*app_, options_);
        app_->add_option("--video", video_, "File for the pictures (width x height 32-bit words each)")->required();
        app_->add_option("--audio", audio_, "File for the sound (3528 bytes per audio packet)")->required();
        app_->add_option("--summary", summary_, "File for a JSON summary");
        app_->add_option("--seek", seeks_, "K:MS: seek to MS milliseconds before call K of NextPacket")
            ->allow_extra_args(false);
    }

    int Run() override {
        const std::vector<SeekRequest> seeks = ParseSeeks(seeks_);
        RefuseOutputsOverMovie(options_.movie, {video_, audio_, summary_});
        RefuseSharedOutputs({video_, audio_, summary_});
        player::Session session(options_.plugin, ParseVolumes(options_.volumes));
        std::string error;
        StreamInfo stream{};
        Movie* movie = nullptr;
        if (session.Start(error)) {
            movie = session.Open(options_.movie, stream);
            if (movie == nullptr) error = session.DescribeOpenFailure(options_.movie);
        }
        if (movie == nullptr) {
            std::string summaryError;
            WriteSummary(summary_, Json{{"opened", false}, {"error", error}}, summaryError);
            PrintFailure(error);
            return kExitFailed;
        }

        player::SinkGroup outputs;
        outputs.Add(std::make_unique<player::RawSink>(video_, player::RawStream::kPictures, files::ExistingFile::kReplace));
        outputs.Add(std::make_unique<player::RawSink>(audio_, player::RawStream::kSound, files::ExistingFile::kReplace));
        const uint32_t frames = session.plugin().getVideoFrames(movie);
        const player::PlaybackResult result =
            player::PlayMovie(session.plugin(), movie, player::DescribeStream(stream), seeks, outputs);
        if (result.end != player::PlaybackEnd::kEndOfStream) {
            PrintFailure(player::DescribePlaybackEnd(result, outputs));
            return kExitFailed;
        }
        if (!WriteSummary(summary_,
                          Json{{"opened", true},
                               {"width", stream.width},
                               {"height", stream.height},
                               {"lengthMs", stream.lengthMs},
                               {"videoFrames", frames},
                               {"videoPackets", result.videoPackets},
                               {"audioPackets", result.audioPackets}},
                          error)) {
            PrintFailure(error);
            return kExitFailed;
        }
        return kExitOpened;
    }

private:
    MovieOptions options_;
    std::string video_;
    std::string audio_;
    std::string summary_;
    std::vector<std::string> seeks_;
};

}  // namespace

std::unique_ptr<Command> AddDumpCommand(CLI::App& flickplay) { return std::make_unique<DumpCommand>(flickplay); }

}  // namespace flickwright::flickplay

// flickplay: a stand-in host for the plugin. It loads flickwright.vxm, opens
// a movie through the POSIX host and reports on it (info) or plays it to
// the end, writing every picture and audio buffer to files (dump).
//
// Exit status: 0 the movie opened (and played), 1 it did not open, the
// plugin could not be loaded or playback failed, 2 a usage error.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "player/playback_loop.h"
#include "player/plugin_entries.h"
#include "posix_host/posix_host.h"
#include "posix_host/volume_answers.h"

namespace {

namespace host = flickwright::posix_host;
using flickwright::player::PlaybackEnd;
using flickwright::player::PlaybackResult;
using flickwright::player::PluginModule;
using flickwright::player::SeekRequest;
using Json = nlohmann::ordered_json;

constexpr int kExitOpened = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A usage error found after CLI11 has parsed the line.
struct UsageError {
    std::string message;
};

struct CommonOptions {
    std::string movie;
    std::string plugin;
    std::vector<std::string> volumes;
};

struct DumpOptions {
    std::string video;
    std::string audio;
    std::string summary;
    std::vector<std::string> seeks;
};

void PrintFailure(const std::string& message) { std::cerr << "flickplay: " << message << '\n'; }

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

host::VolumeAnswers ParseVolumes(const std::vector<std::string>& texts) {
    host::VolumeAnswers answers;
    for (const std::string& text : texts) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
            throw UsageError{"--volume takes NAME=DIR, not \"" + text + "\""};
        }
        if (!answers.Add(text.substr(0, equals), text.substr(equals + 1))) {
            throw UsageError{"--volume gives volume \"" + text.substr(0, equals) + "\" twice or without a name"};
        }
    }
    return answers;
}

// flickwright.vxm next to this executable.
std::string DefaultPluginPath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return "flickwright.vxm";
    std::string self(buffer.data(), static_cast<size_t>(length));
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/flickwright.vxm";
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Outputs are truncated before the movie is read, so one that is the movie
// itself would destroy it. The movie is the file the host would open, which
// may differ from the given name in letter case.
void RefuseOutputsOverMovie(const std::string& movie, const std::vector<std::string>& outputs) {
    const std::string opened = host::ResolvePath(movie);
    for (const std::string& output : outputs) {
        if (!output.empty() && SameFile(opened, output)) {
            throw UsageError{"output \"" + output + "\" is the movie itself; refusing to overwrite it"};
        }
    }
}

// Two outputs that are one file would interleave pictures, sound and the
// summary into garbage.
void RefuseSharedOutputs(const std::vector<std::string>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (outputs[i].empty() || outputs[j].empty()) continue;
            if (outputs[i] == outputs[j] || SameFile(outputs[i], outputs[j])) {
                throw UsageError{"outputs \"" + outputs[i] + "\" and \"" + outputs[j] + "\" are the same file"};
            }
        }
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

OutputFile CreateOutput(const std::string& path) {
    OutputFile file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot create \"" + path + "\"");
    return file;
}

bool WriteAll(std::FILE* file, const void* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

// Flushes and closes an output, reporting whether every byte reached it.
bool FinishOutput(OutputFile& file) {
    if (!file) return true;
    const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    return std::fclose(file.release()) == 0 && written;
}

// Why the open failed, as far as the host can tell.
std::string DescribeOpenFailure(const std::string& movie, const host::VolumeAnswers& answers) {
    const host::HostFailure& failure = host::FirstFailure();
    if (failure.kind == host::HostFailure::Kind::kRequestCancelled) {
        const std::string volume = "\"" + failure.subject + ":\"";
        // The requester only declines a volume it has an answer for when
        // that answer does not fit the plugin's buffer.
        if (answers.Knows(failure.subject)) {
            return "the directory given for Amiga volume " + volume + " does not fit in " +
                   std::to_string(FW_PATH_CAPACITY - 1) + " bytes";
        }
        return "no directory for Amiga volume " + volume + " (give --volume " + failure.subject + "=DIR)";
    }
    if (failure.kind != host::HostFailure::Kind::kNone) return host::DescribeFailure(failure);
    // The plugin may give up before the host saw anything fail; a movie the
    // host cannot open is still the likeliest reason to name.
    if (!host::CanOpen(movie)) return host::DescribeFailure(host::FirstFailure());
    return "\"" + movie + "\" did not open as a movie";
}

// The plugin loaded and initialised with the POSIX host.
class Session {
public:
    explicit Session(const CommonOptions& options)
        : answers_(ParseVolumes(options.volumes)),
          pluginPath_(options.plugin.empty() ? DefaultPluginPath() : options.plugin) {}

    void Start() {
        std::string error;
        if (!module_.Load(pluginPath_, error)) {
            throw std::runtime_error(error);
        }
        host::InstallDirectoryRequester([this](const char* prompt, char* buffer, int32_t capacity) {
            return answers_.Answer(prompt, buffer, capacity);
        });
        PluginInfo info{};
        plugin().initPlugin(&info, host::PosixHostTable());
        started_ = true;
    }

    Movie* Open(const std::string& movie, StreamInfo& stream) {
        host::ClearFailure();
        movie_ = plugin().openVideo(movie.c_str(), &stream);
        return movie_;
    }

    const flickwright::player::PluginEntries& plugin() const { return module_.entries(); }
    const host::VolumeAnswers& answers() const { return answers_; }

    ~Session() {
        if (movie_ != nullptr) plugin().closeVideo(movie_);
        if (started_) plugin().closePlugin();
        host::InstallDirectoryRequester(nullptr);
    }

private:
    host::VolumeAnswers answers_;
    std::string pluginPath_;
    PluginModule module_;
    Movie* movie_ = nullptr;
    bool started_ = false;
};

int RunInfo(const CommonOptions& options, bool json) {
    Session session(options);
    session.Start();
    StreamInfo stream{};
    Movie* movie = session.Open(options.movie, stream);
    if (movie == nullptr) {
        if (json) std::cout << Json{{"opened", false}}.dump() << '\n';
        PrintFailure(DescribeOpenFailure(options.movie, session.answers()));
        return kExitFailed;
    }
    const uint32_t frames = session.plugin().getVideoFrames(movie);
    const char* format = session.plugin().getVideoFormat(nullptr);
    // The plugin's own text; bytes that are not UTF-8 are replaced in JSON.
    const std::string formatText = format != nullptr ? format : "";
    if (json) {
        std::cout << Json{{"opened", true},         {"width", stream.width},   {"height", stream.height},
                          {"lengthMs", stream.lengthMs}, {"videoFrames", frames}, {"format", formatText}}
                         .dump(-1, ' ', false, Json::error_handler_t::replace)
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

std::string DescribePlaybackEnd(const PlaybackResult& result) {
    switch (result.end) {
        case PlaybackEnd::kEndOfStream: return {};
        case PlaybackEnd::kOutOfMemory: return "the plugin ran out of memory making a packet";
        case PlaybackEnd::kUnexpectedResult:
            return "NextPacket returned " + std::to_string(result.lastResult);
        case PlaybackEnd::kPictureTooLarge: return "the movie's picture is too large";
        case PlaybackEnd::kSinkFailed: return "cannot write the output";
    }
    return {};
}

int RunDump(const CommonOptions& options, const DumpOptions& dump) {
    const std::vector<SeekRequest> seeks = ParseSeeks(dump.seeks);
    RefuseOutputsOverMovie(options.movie, {dump.video, dump.audio, dump.summary});
    RefuseSharedOutputs({dump.video, dump.audio, dump.summary});
    Session session(options);
    OutputFile video = CreateOutput(dump.video);
    OutputFile audio = CreateOutput(dump.audio);
    OutputFile summary = dump.summary.empty() ? nullptr : CreateOutput(dump.summary);
    const auto writeSummary = [&summary](const Json& values) {
        const std::string text = values.dump() + "\n";
        return !summary || WriteAll(summary.get(), text.data(), text.size());
    };

    std::string failure;
    StreamInfo stream{};
    Movie* movie = nullptr;
    try {
        session.Start();
        movie = session.Open(options.movie, stream);
        if (movie == nullptr) failure = DescribeOpenFailure(options.movie, session.answers());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (movie == nullptr) {
        writeSummary(Json{{"opened", false}});
        FinishOutput(summary);
        PrintFailure(failure);
        return kExitFailed;
    }

    const uint32_t frames = session.plugin().getVideoFrames(movie);
    const PlaybackResult result = flickwright::player::PlayMovie(
        session.plugin(), movie, stream.width, stream.height, seeks,
        [&video](const void* bytes, size_t size) { return WriteAll(video.get(), bytes, size); },
        [&audio](const void* bytes, size_t size) { return WriteAll(audio.get(), bytes, size); });
    const bool summaryWritten = writeSummary(Json{{"opened", true},
                                                  {"width", stream.width},
                                                  {"height", stream.height},
                                                  {"lengthMs", stream.lengthMs},
                                                  {"videoFrames", frames},
                                                  {"videoPackets", result.videoPackets},
                                                  {"audioPackets", result.audioPackets}});
    const bool outputsWritten = FinishOutput(video) && FinishOutput(audio) && FinishOutput(summary) && summaryWritten;
    if (result.end != PlaybackEnd::kEndOfStream) {
        PrintFailure(DescribePlaybackEnd(result));
        return kExitFailed;
    }
    if (!outputsWritten) {
        PrintFailure("cannot write the output files");
        return kExitFailed;
    }
    return kExitOpened;
}

void AddCommonOptions(CLI::App& command, CommonOptions& options) {
    command.add_option("MOVIE", options.movie, "The movie file")->required();
    command.add_option("--plugin", options.plugin, "The plugin module (default: flickwright.vxm next to flickplay)");
    command.add_option("--volume", options.volumes, "NAME=DIR: the directory that stands for Amiga volume NAME")
        ->allow_extra_args(false);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays Flickwright movies through the flickwright.vxm plugin.", "flickplay"};
    CommonOptions common;
    DumpOptions dump;
    bool json = false;

    CLI::App* info = app.add_subcommand("info", "Open a movie and print its size, length and frame count");
    AddCommonOptions(*info, common);
    info->add_flag("--json", json, "Print one JSON object");

    CLI::App* dumpCommand = app.add_subcommand("dump", "Play a movie to the end, writing its pictures and sound");
    AddCommonOptions(*dumpCommand, common);
    dumpCommand->add_option("--video", dump.video, "File for the pictures (width x height 32-bit words each)")
        ->required();
    dumpCommand->add_option("--audio", dump.audio, "File for the sound (3528 bytes per audio packet)")->required();
    dumpCommand->add_option("--summary", dump.summary, "File for a JSON summary");
    dumpCommand->add_option("--seek", dump.seeks, "K:MS: seek to MS milliseconds before call K of NextPacket")
        ->allow_extra_args(false);
    app.require_subcommand(1);

    if (argc <= 1) {
        std::cerr << app.help();
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        PrintFailure(std::string(error.what()) + " (see flickplay --help)");
        return kExitUsage;
    }

    try {
        if (info->parsed()) return RunInfo(common, json);
        return RunDump(common, dump);
    } catch (const UsageError& error) {
        PrintFailure(error.message);
        return kExitUsage;
    } catch (const std::exception& error) {
        PrintFailure(error.what());
        return kExitFailed;
    }
}

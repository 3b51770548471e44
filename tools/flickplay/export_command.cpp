// flickplay export: play a movie from its beginning and write it, or a part
// of it, as MP4, Matroska, GIF, PNG or WAV, exact wherever the format allows,
// or as the MD5 lines of dump.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "flickplay/command.h"
#include "flickplay/export_progress.h"
#include "player/av_sink.h"
#include "player/gif_sink.h"
#include "player/md5_sink.h"
#include "player/picture_scaling.h"
#include "player/playback_loop.h"
#include "player/png_sink.h"
#include "player/session.h"
#include "player/time_window.h"
#include "player/wav_sink.h"

namespace flickwright::flickplay {

namespace {

enum class Format { kMp4, kMkv, kGif, kPng, kWav, kMd5 };

struct FormatName {
    const char* name;
    Format format;
};
// FormatList and FindFormat both read this table, so the help, the error messages and the parser
// stay in step. A new format needs an entry here, a value in Format and a case in MakeOutput.
constexpr FormatName kFormats[] = {
    {"mp4", Format::kMp4}, {"mkv", Format::kMkv}, {"gif", Format::kGif},
    {"png", Format::kPng}, {"wav", Format::kWav}, {"md5", Format::kMd5},
};

std::string FormatList() {
    std::string list;
    for (const FormatName& entry : kFormats) list += (list.empty() ? "" : ", ") + std::string(entry.name);
    return list;
}

std::optional<Format> FindFormat(std::string name) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII. "GIF" and "Gif" both find gif.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const FormatName& entry : kFormats) {
        if (name == entry.name) return entry.format;
    }
    return std::nullopt;
}

bool IsDirectory(const std::string& path) {
    // stat follows symbolic links, so a link to a directory counts as one; a path that does not
    // exist or cannot be examined does not.
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsEmptyDirectory(const std::string& path) {
    DIR* directory = opendir(path.c_str());
    // A directory that cannot be opened counts as not empty, so it is refused and not written into
    // unseen.
    if (directory == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // readdir also returns the entries for the directory itself and its parent, which even an
        // empty directory has.
        if (name != "." && name != "..") empty = false;
    }
    closedir(directory);
    return empty;
}

// The format -f names, else the one of the output's extension; an existing
// directory takes PNG pictures.
Format ChooseFormat(const std::string& given, const std::string& output) {
    // A format given with -f settles the matter: an unknown one is an error and does not fall back
    // to the extension.
    if (!given.empty()) {
        if (const auto format = FindFormat(given)) return *format;
        throw UsageError{"unknown format \"" + given + "\"; formats: " + FormatList()};
    }
    if (output != "-" && IsDirectory(output)) return Format::kPng;
    const size_t dot = output.rfind('.');
    const size_t slash = output.rfind('/');
    // The dot must come after the last slash to belong to the file's name. In "out.d/movie" the
    // dot is at 3 and the slash at 5, so there is no extension and -f is needed; "out.d/movie.mkv"
    // gives mkv.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        if (const auto format = FindFormat(output.substr(dot + 1))) return *format;
    }
    throw UsageError{"cannot tell the format of \"" + output + "\" from its extension; give -f with one of: " +
                     FormatList()};
}

// Set from the signal handler, read between packets: the run then fails
// like any other, which removes everything it wrote.
volatile std::sig_atomic_t gInterruption = 0;

// Does nothing but store the number, since little else is allowed in a signal handler. Nothing
// sets it back to 0, so an interruption once noted stays noted.
extern "C" void NoteInterruption(int signal) { gInterruption = signal; }

// Routes SIGINT and SIGTERM to the flag for as long as it lives, then puts back the handlers it
// found, which matters when the export is one step of a longer process. It cannot be copied,
// because a second destructor would restore the handlers again.
class InterruptionGuard {
public:
    InterruptionGuard() {
        struct sigaction action {};
        action.sa_handler = NoteInterruption;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes many system calls that the signal broke into, so an interruption is
        // less likely to surface as a read or write error before the flag is looked at.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInterrupt_);
        sigaction(SIGTERM, &action, &previousTerminate_);
    }
    ~InterruptionGuard() {
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGTERM, &previousTerminate_, nullptr);
    }
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

// Fails the run as soon as a signal came, so the loop abandons every output.
class InterruptibleSink final : public player::ForwardingSink {
public:
    using ForwardingSink::ForwardingSink;

    player::SinkStatus TakePicture(const player::Picture& picture) override {
        // The flag is tested before the packet is passed on, so nothing more reaches the outputs
        // once a signal was noted.
        return gInterruption != 0 ? Fail("interrupted") : ForwardingSink::TakePicture(picture);
    }
    player::SinkStatus TakeSound(const player::SoundBuffer& sound) override {
        return gInterruption != 0 ? Fail("interrupted") : ForwardingSink::TakeSound(sound);
    }
    // Finishing can take long (an encoder's last frames, the MP4 index
    // moved to the front); a signal during it still leaves nothing.
    bool Finish() override { return ForwardingSink::Finish() && (gInterruption == 0 || FailOpen("interrupted")); }
};

// Run settles the format and checks the options before it opens anything, so a usage error there
// costs no playback. Then one chain of sinks takes the packets: the interruption check, the time
// window, the progress line when shown, and the writer of the format.
class ExportCommand final : public Command {
public:
    explicit ExportCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand("export", "Write a movie as MP4, Matroska, GIF, PNG pictures, WAV or dump's MD5 lines")) {
        AddMovieOptions(*app_, options_);
        AddVolumeSearchOptions(*app_, options_);
        app_->add_option("-o,--output", output_,
                         "The output file; '-' for standard output (WAV, Matroska, MD5); for PNG a name with %d or an "
                         "empty directory writes every picture")
            ->required();
        app_->add_option("-f,--format", format_, "One of " + FormatList() + " (default: from the output's extension)");
        app_->add_option("--start", startMs_, "First packet time in ms (default 0)");
        app_->add_option("--end", endMs_, "Packets from this time in ms on are left out (default: the end)");
        app_->add_option("--scale", scale_, "Whole-number scale, nearest neighbour (default 1)");
        app_->add_option("--aspect", aspect_,
                         "Shape of a movie pixel: square, W:H, or picture (the first backdrop's own; default square)");
        app_->add_flag("--lossless", lossless_, "Matroska: FFV1 RGB pictures and 16-bit PCM sound");
        app_->add_flag("-y", replace_, "Replace an existing output");
        app_->add_flag("--quiet", quiet_, "No progress line");
    }

    int Run() override {
        const Format format = ChooseFormat(format_, output_);
        CheckOptions(format);
        // Installed before the session exists, so that a signal from here on is noted and does not
        // end the process on the spot; destroyed after the session and the sinks.
        const InterruptionGuard guard;
        player::Session session(options_.plugin, ParseVolumes(options_.volumes), VolumeSourcesOf(options_),
                                TerminalDialog());
        std::string error;
        StreamInfo stream{};
        Movie* movie = OpenMovie(session, options_.movie, stream, error);
        // Needs the open to have been tried, since FilesRead is complete only then, and the
        // stream's length, which bounds the names of a PNG sequence. No output has been created
        // yet.
        RefuseOutputNames(stream.lengthMs, FilesRead(session, options_.movie));
        if (movie == nullptr) {
            PrintFailure(error);
            return kExitFailed;
        }
        // The shape must be known before MakeOutput, which hands it to the writers of pictures.
        pixelAspect_ = ChosenAspect(aspectChoice_, InspectAndWarn(session, options_.movie));
        std::unique_ptr<player::Sink> output = MakeOutput(format);
        // Progress is drawn only on a terminal, so a log that collects stderr stays free of it.
        // The wrapper sits inside the time window, next to the writer.
        if (!quiet_ && isatty(STDERR_FILENO)) output = std::make_unique<ProgressSink>(std::move(output), stderr);
        // The interruption check is outermost, so a signal is also noticed while packets before
        // --start are still being passed over.
        InterruptibleSink sink(std::make_unique<player::TimeWindowSink>(std::move(output), Window()));
        const player::PlaybackResult result =
            player::PlayMovie(session.plugin(), movie, player::DescribeStream(stream), {}, sink);
        // A shell reports a program that stopped at a signal as 128 plus
        // its number, and scripts expect the same from one that cleaned up.
        if (gInterruption != 0) {
            PrintFailure("interrupted; nothing was written");
            // With the usual signal numbers SIGINT gives 130 and SIGTERM 143.
            return 128 + gInterruption;
        }
        if (result.end != player::PlaybackEnd::kEndOfStream) {
            PrintFailure(player::DescribePlaybackEnd(result, sink));
            return kExitFailed;
        }
        return kExitOpened;
    }

private:
    void CheckOptions(Format format) {
        // The end is exclusive, so equal values would leave an empty window: --start 500 --end 500
        // is refused, while --end 501 passes.
        if (endMs_ && *endMs_ <= startMs_) throw UsageError{"--end must come after --start"};
        if (lossless_ && format == Format::kMp4) {
            throw UsageError{"MP4 is written as H.264 only; for lossless pictures and sound write Matroska (.mkv)"};
        }
        // aspect_ is compared as text, so any spelling but "square" is refused for these formats,
        // "1:1" included. The test precedes the range check, so --scale 0 with WAV gets this
        // message.
        if ((format == Format::kWav || format == Format::kMd5) && (scale_ != 1 || aspect_ != "square")) {
            throw UsageError{format == Format::kWav ? "--scale and --aspect shape pictures; a WAV file has none"
                                                    : "--scale and --aspect shape pictures; the MD5 lines are of "
                                                      "the movie's own pictures, as dump writes them"};
        }
        if (scale_ < 1 || scale_ > player::kMaxScale) {
            throw UsageError{"--scale takes a whole number from 1 to " + std::to_string(player::kMaxScale)};
        }
        // Parsed now so that a bad --aspect fails before the movie is opened, although "picture"
        // gets its shape only afterwards.
        aspectChoice_ = ParseAspectChoice(aspect_);
        // Must run before RefuseOutputNames and MakePngOutput, which both tell a sequence from a
        // single still by whether framePattern_ is set.
        if (format == Format::kPng) ChooseFramePattern();
        if (output_ == "-" && format != Format::kWav && format != Format::kMkv && format != Format::kMd5) {
            throw UsageError{"only WAV, Matroska and MD5 lines can be written to standard output"};
        }
    }

    // Every name the run would write (each picture of a PNG sequence of the
    // part, which lasts at most `lengthMs`) against what it reads.
    void RefuseOutputNames(uint32_t lengthMs, const std::vector<ProtectedFile>& inputs) const {
        // Without a pattern there is just one output name, passed as a span of one.
        if (!framePattern_) {
            RefuseOutputsOverInputs({&output_, 1}, inputs);
            return;
        }
        const uint64_t pictures = player::CountWindowPackets(lengthMs, Window());
        // Numbers run from 1 up to and including pictures, so a part with 3 pictures has names 1,
        // 2 and 3 checked. Each name is made and tested in turn, and no list of them is kept.
        for (uint64_t number = 1; number <= pictures; ++number) {
            const std::string name = player::NameFrame(*framePattern_, number);
            RefuseOutputsOverInputs({&name, 1}, inputs);
        }
    }

    player::TimeWindow Window() const { return {.startMs = startMs_, .endMs = endMs_}; }

    files::ExistingFile Existing() const { return replace_ ? files::ExistingFile::kReplace : files::ExistingFile::kKeep; }

    std::unique_ptr<player::Sink> MakeOutput(Format format) {
        // Each of the six formats returns from its own case; the null after the switch is reached
        // only by a value outside the enumeration.
        switch (format) {
            case Format::kMp4:
            case Format::kMkv:
                // MP4 and Matroska share one sink and differ in the container. lossless can be
                // true only for Matroska here, because CheckOptions has refused it with MP4.
                return std::make_unique<player::AvSink>(
                    output_, Existing(),
                    player::AvSettings{.container = format == Format::kMp4 ? player::AvContainer::kMp4
                                                                           : player::AvContainer::kMatroska,
                                       .lossless = lossless_,
                                       .scale = scale_,
                                       .aspect = pixelAspect_});
            case Format::kGif: return std::make_unique<player::GifSink>(output_, Existing(), scale_, pixelAspect_);
            case Format::kPng: return MakePngOutput();
            case Format::kWav: return std::make_unique<player::WavSink>(output_, Existing());
            case Format::kMd5: return std::make_unique<player::Md5Sink>(output_, Existing());
        }
        return nullptr;
    }

    std::unique_ptr<player::Sink> MakePngOutput() const {
        const player::PngSettings settings{.existing = Existing(), .scale = scale_, .aspect = pixelAspect_};
        if (framePattern_) return std::make_unique<player::PngSink>(*framePattern_, settings);
        return std::make_unique<player::PngSink>(output_, settings);
    }

    // A directory takes numbered pictures, as does a name with %d; any
    // other name is one still.
    void ChooseFramePattern() {
        // The directory test comes first, so an existing directory with %d in its name is taken as
        // a directory and its name is not read as a pattern.
        if (IsDirectory(output_)) {
            // Numbered pictures are put only into an empty directory, so a sequence does not mix
            // with files already there; -y does not lift this.
            if (!IsEmptyDirectory(output_)) {
                throw UsageError{"directory \"" + output_ + "\" is not empty; give an empty one or a name with %d"};
            }
            framePattern_ = player::DirectoryFramePattern(output_);
            return;
        }
        std::string error;
        framePattern_ = player::ParseFramePattern(output_, error);
        // An empty result alone is no error: it means that the name has no %d and takes a single
        // still. Only a message in error makes the name invalid.
        if (!error.empty()) throw UsageError{error};
    }

    MovieOptions options_;
    std::string output_;
    std::string format_;
    uint32_t startMs_ = 0;
    // Left unset when --end is not given, which keeps "up to the end" apart from every number a
    // user can type, 0 included.
    std::optional<uint32_t> endMs_;
    uint32_t scale_ = 1;
    std::string aspect_ = "square";
    AspectChoice aspectChoice_;
    player::PixelAspect pixelAspect_;  // the choice's shape, once the movie is open
    std::optional<player::FramePattern> framePattern_;  // PNG pictures, one file each
    bool lossless_ = false;
    bool replace_ = false;
    bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> AddExportCommand(CLI::App& flickplay) { return std::make_unique<ExportCommand>(flickplay); }

}  // namespace flickwright::flickplay

// flickplay play: watch a movie in a window, with its sound.
#include <SDL2/SDL.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>

#include "flickplay/command.h"
#include "player/picture_scaling.h"
#include "player/playback_loop.h"
#include "player/sdl_media.h"
#include "player/session.h"
#include "player/window_sink.h"

namespace flickwright::flickplay {

namespace {

// Limits only the automatic choice. An explicit --scale may go up to player::kMaxScale.
constexpr uint32_t kLargestChosenScale = 3;

player::WindowSize WindowSizeOf(player::PictureSize size) {
    return {static_cast<int>(size.width), static_cast<int>(size.height)};
}

// The largest whole scale, up to 3, at which the window fits the screen; a
// canvas larger than the screen is shrunk to fit.
player::WindowSize ChooseWindowSize(uint32_t width, uint32_t height, std::optional<uint32_t> scale,
                                    player::PixelAspect aspect) {
    // A movie without a picture still gets a window while its sound plays. Returning here also
    // keeps a zero side out of the divisions at the end.
    if (width == 0 || height == 0) return {320, 240};
    const player::PictureSize canvas{width, height};
    if (scale) {
        // An explicit scale is not compared with the screen. It is refused only when
        // ScalePictureSize gives no size, and the UsageError then ends in RunArguments, which
        // reports it as a usage error.
        const auto size = player::ScalePictureSize(canvas, *scale, aspect);
        if (!size) throw UsageError{"--scale " + std::to_string(*scale) + " makes a window too large"};
        return WindowSizeOf(*size);
    }
    // The preset size stands in if SDL cannot give the bounds of the first display, since the
    // result of the call is not checked.
    SDL_Rect screen{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &screen);
    const auto fits = [&screen](player::PictureSize size) {
        return size.width <= static_cast<uint32_t>(screen.w) && size.height <= static_cast<uint32_t>(screen.h);
    };
    // Tries 3, 2, then 1. With square pixels on a 1024x768 screen, 320x200 is taken at 3 as
    // 960x600, while 640x480 fails at 1920x1440 and 1280x960 and is taken at 1. The unsigned
    // counter stops at 0, before it could wrap.
    for (uint32_t chosen = kLargestChosenScale; chosen >= 1; --chosen) {
        const auto size = player::ScalePictureSize(canvas, chosen, aspect);
        if (size && fits(*size)) return WindowSizeOf(*size);
    }
    const player::PictureSize whole = player::ScalePictureSize(canvas, 1, aspect).value_or(canvas);
    // The smaller ratio makes both sides fit and keeps the shape: 2048x1024 on 1024x768 gives
    // min(0.5, 0.75) = 0.5, so 1024x512. The lower bound of 1 keeps a very thin picture from being
    // truncated to a zero side.
    const double fit = std::min(double(screen.w) / whole.width, double(screen.h) / whole.height);
    return {std::max(1, static_cast<int>(whole.width * fit)), std::max(1, static_cast<int>(whole.height * fit))};
}

// Run owns the SDL session and loops over movies, and PlayOne sets up everything that belongs to a
// single one. The options apply again to each movie that follows.
class PlayCommand final : public Command {
public:
    explicit PlayCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand("play", "Watch a movie in a window, with its sound")) {
        AddMovieOptions(*app_, options_);
        AddVolumeSearchOptions(*app_, options_);
        app_->add_option("--scale", scale_, "Whole-pixel scale of the window (default: the largest up to 3 that fits)")
            ->check(CLI::Range(1u, player::kMaxScale));
        app_->add_option("--aspect", aspect_,
                         "The shape of one source pixel: square, W:H, or picture (the first backdrop's own; default "
                         "square)");
        app_->add_flag("--fullscreen", fullscreen_, "Start in fullscreen");
        app_->add_flag("--loop", loop_, "Start again at the end");
        app_->add_flag("--autoexit", autoexit_, "Quit at the end, once the sound has been played");
        app_->add_option("--start", startMs_, "Start at MS milliseconds (a seek, as a host makes it)");
        app_->add_flag("--paused", paused_, "Start paused");
        app_->add_flag("--no-audio", noAudio_, "Play without sound");
        app_->add_flag("--stats", stats_, "Print the largest distance between sound and pictures at the end");
        app_->footer(std::string("Keys:\n") + player::kPlayerKeys);
    }

    int Run() override {
        const AspectChoice aspect = ParseAspectChoice(aspect_);
        // Declared outside the loop so that it outlives the window and sound device of every
        // PlayOne call.
        player::SdlSession sdl;
        std::string error;
        if (!sdl.StartVideo(error)) {
            PrintFailure("no display; try: flickplay export MOVIE -o movie.mp4");
            return kExitFailed;
        }
        std::string movie = options_.movie;
        while (true) {
            std::optional<std::string> next;
            const int status = PlayOne(movie, aspect, next);
            // Playback goes on only when the last movie succeeded and another was dropped on the
            // window. A failure ends the loop with its own status.
            if (status != kExitOpened || !next) return status;
            movie = *next;
        }
    }

private:
    // Each movie gets a new session and its own warnings. The sink refers to the sound output, so
    // sound must be declared before it: locals are destroyed in reverse order, and the sink goes
    // first.
    int PlayOne(const std::string& moviePath, const AspectChoice& aspect, std::optional<std::string>& next) {
        player::Session session(options_.plugin, ParseVolumes(options_.volumes), VolumeSourcesOf(options_),
                                TerminalDialog());
        std::string error;
        StreamInfo stream{};
        Movie* movie = OpenMovie(session, moviePath, stream, error);
        if (movie == nullptr) {
            PrintFailure(error);
            return kExitFailed;
        }
        const inspect::Inspection inspection = InspectAndWarn(session, moviePath);
        if (stream.width == 0 || stream.height == 0) PrintNote("the movie has no picture; playing its sound");

        const player::StreamDescription description = player::DescribeStream(stream);
        std::unique_ptr<player::SoundOutput> sound;
        if (!noAudio_) {
            std::string why;
            sound = player::DeviceOutput::Open(description.sampleRate, description.channels, why);
            if (!sound) PrintNote("no sound device (" + why + "); playing without sound");
        } else {
            PrintNote("playing without sound (--no-audio)");
        }
        // Both --no-audio and a device that would not open arrive here with no output, so sound is
        // never null when it is dereferenced for the sink.
        if (!sound) sound = std::make_unique<player::SilentOutput>(description.sampleRate, &player::SdlMilliseconds);

        player::WindowOptions window;
        window.moviePath = moviePath;
        window.size = ChooseWindowSize(stream.width, stream.height, scale_, ChosenAspect(aspect, inspection));
        window.fullscreen = fullscreen_;
        window.loop = loop_;
        window.autoexit = autoexit_;
        window.paused = paused_;
        player::WindowSink sink(window, *sound);
        std::vector<player::SeekRequest> seeks;
        // The list stays empty without --start, whereas --start 0 still requests a seek.
        if (startMs_) seeks.push_back({0, *startMs_});
        const player::PlaybackResult result = player::PlayMovie(session.plugin(), movie, description, seeks, sink);
        // Printed before the result is examined, so a playback that failed reports its distance
        // too. Frames become milliseconds through the sample rate: 2205 frames at 44100 Hz are
        // 2205000 / 44100 = 50 ms.
        if (stats_) {
            std::cerr << "flickplay: sound and pictures were at most "
                      << sink.stats().largestLagFrames * 1000 / description.sampleRate << " ms apart\n";
        }
        if (result.end != player::PlaybackEnd::kEndOfStream) {
            PrintFailure(player::DescribePlaybackEnd(result, sink));
            return kExitFailed;
        }
        // Set only after a playback that reached its end state without failure, so on the error
        // paths next stays empty.
        next = sink.droppedMovie();
        return kExitOpened;
    }

    MovieOptions options_;
    // Unset means that ChooseWindowSize picks the scale from the screen.
    std::optional<uint32_t> scale_;
    std::string aspect_ = "square";
    bool fullscreen_ = false;
    bool loop_ = false;
    bool autoexit_ = false;
    std::optional<uint32_t> startMs_;
    bool paused_ = false;
    bool noAudio_ = false;
    bool stats_ = false;
};

}  // namespace

std::unique_ptr<Command> AddPlayCommand(CLI::App& flickplay) { return std::make_unique<PlayCommand>(flickplay); }

}  // namespace flickwright::flickplay

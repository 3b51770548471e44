#include "player/window_sink.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "files/file_identity.h"
#include "files/output_file.h"
#include "player/png_sink.h"

namespace flickwright::player {

const char* const kPlayerKeys =
    "space, p     pause and resume\n"
    "left, right  seek 10 s back, forward\n"
    "down, up     seek 60 s back, forward\n"
    "home, end    the start, the last picture\n"
    ".            one picture forward while paused\n"
    "m            mute\n"
    "9, 0         volume down, up\n"
    "f            fullscreen (or double click)\n"
    "right click  seek to that part of the movie\n"
    "s            save the picture as a PNG beside the movie\n"
    "h            show or hide these keys\n"
    "q, esc       quit";

namespace {

// Sound handed out ahead of what has been heard: enough that the device
// never runs dry between two packets, little enough that a seek or a pause
// answers at once. Six packets, 240 ms.
constexpr int64_t kLeadFrames = 6 * FW_AUDIO_FRAMES_PER_PACKET;
constexpr uint32_t kIdleWaitMs = 5;
constexpr uint32_t kPausedWaitMs = 50;
// How long the player sleeps between looks at the window's events.
constexpr uint32_t kEventPollMs = 2;

std::string ClockText(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool WindowSink::Open(const StreamDescription& stream) {
    stream_ = stream;
    std::string error;
    window_ = PlayerWindow::Create(BaseName(options_.moviePath), stream.width, stream.height, options_.size,
                                   options_.fullscreen, error);
    if (!window_) return FailOpen(error);
    UpdateTitle();
    paused_ = !options_.paused;  // SetPaused acts only on a change
    SetPaused(options_.paused);
    showNextNow_ = options_.paused;
    return true;
}

SinkStatus WindowSink::TakePicture(const Picture& picture) {
    // The picture belongs with the sound of the same time stamp, which the
    // loop hands over next: it is due when that sound starts to be heard.
    PendingPicture pending{SpareBuffer(), picture.timeMs, sound_.QueuedFrames()};
    pending.pixels.assign(picture.bytes.begin(), picture.bytes.end());
    if (showNextNow_) {
        showNextNow_ = false;
        Show(std::move(pending));
    } else {
        pending_.push_back(std::move(pending));
    }
    return SinkStatus::kContinue;
}

SinkStatus WindowSink::TakeSound(const SoundBuffer& sound) {
    sound_.Queue(sound.samples);
    return SinkStatus::kContinue;
}

bool WindowSink::Ahead() const {
    return static_cast<int64_t>(sound_.QueuedFrames()) - sound_.HeardFrames() >= kLeadFrames;
}

Direction WindowSink::BeforePacket() {
    while (true) {
        ShowDuePictures();
        if (paused_ && !showNextNow_) {
            if (auto direction = WaitForEvents(kPausedWaitMs)) return *direction;
            continue;
        }
        if (auto direction = WaitForEvents(0)) return *direction;
        if (!Ahead() || showNextNow_) return Direction::Play();
        if (auto direction = WaitForEvents(kIdleWaitMs)) return *direction;
    }
}

Direction WindowSink::AtEndOfStream() {
    while (!pending_.empty()) {
        ShowDuePictures();
        if (auto direction = WaitForEvents(paused_ ? kPausedWaitMs : kIdleWaitMs)) return *direction;
    }
    if (options_.autoexit) {
        while (!sound_.Drained()) {
            if (auto direction = WaitForEvents(kIdleWaitMs)) return *direction;
        }
        return Direction::Stop();
    }
    if (options_.loop) return Direction::Seek(0);
    // The last picture stays until the viewer seeks or quits.
    while (true) {
        if (auto direction = WaitForEvents(kPausedWaitMs)) return *direction;
    }
}

void WindowSink::ShowDuePictures() {
    const int64_t heard = sound_.HeardFrames();
    std::optional<PendingPicture> latest;
    // A late decode shows only the newest due picture; the older ones would
    // only flash by.
    while (!pending_.empty() && static_cast<int64_t>(pending_.front().dueFrame) <= heard) {
        if (latest) spare_.push_back(std::move(latest->pixels));
        latest = std::move(pending_.front());
        pending_.pop_front();
    }
    if (!latest) return;
    stats_.Note(heard, latest->dueFrame);
    Show(std::move(*latest));
}

// Picture buffers go round between the queue and the window, so that
// playing allocates nothing once the queue has filled.
std::vector<uint8_t> WindowSink::SpareBuffer() {
    if (spare_.empty()) return {};
    std::vector<uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void WindowSink::Show(PendingPicture&& picture) {
    if (!shown_.empty()) spare_.push_back(std::move(shown_));
    shown_ = std::move(picture.pixels);
    shownMs_ = picture.timeMs;
    // A movie without a picture keeps its window black.
    if (!shown_.empty()) window_->Show(shown_, stream_.pitch);
    UpdateTitle();
}

void WindowSink::UpdateTitle() {
    std::string title = BaseName(options_.moviePath) + " - " + ClockText(shownMs_) + " / " + ClockText(stream_.lengthMs);
    if (paused_) title += " (paused)";
    if (title != shownTitle_) window_->SetTitle(title);
    shownTitle_ = title;
}

void WindowSink::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    sound_.Pause(paused);
    UpdateTitle();
}

std::optional<Direction> WindowSink::WaitForEvents(uint32_t timeoutMs) {
    // Polled rather than waited for: SDL's X11 wait is woken through a
    // second display connection, whose message can reach the server after
    // the window was closed on the first, and the X error that follows ends
    // the process.
    const uint32_t start = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event) == 0) {
        const uint32_t waited = SDL_GetTicks() - start;
        if (waited >= timeoutMs) return std::nullopt;
        SDL_Delay(std::min(timeoutMs - waited, kEventPollMs));
    }
    do {
        if (auto direction = HandleEvent(event)) return direction;
    } while (SDL_PollEvent(&event) != 0);
    return std::nullopt;
}

std::optional<Direction> WindowSink::SeekTo(int64_t ms) {
    const uint32_t packetMs = 1000 / stream_.frameRate;
    const int64_t last = stream_.lengthMs > packetMs ? stream_.lengthMs - packetMs : 0;
    const auto target = static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, last));
    // Sound and pictures restart together from the target.
    sound_.Clear();
    for (PendingPicture& picture : pending_) spare_.push_back(std::move(picture.pixels));
    pending_.clear();
    showNextNow_ = paused_;
    return Direction::Seek(target);
}

std::optional<Direction> WindowSink::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: return Direction::Stop();
        case SDL_KEYDOWN: return HandleKey(event.key.keysym.sym);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2) window_->ToggleFullscreen();
            if (event.button.button == SDL_BUTTON_RIGHT && window_->drawableWidth() > 0) {
                return SeekTo(int64_t{event.button.x} * stream_.lengthMs / window_->drawableWidth());
            }
            return std::nullopt;
        case SDL_DROPFILE:
            droppedMovie_ = event.drop.file;
            SDL_free(event.drop.file);
            return Direction::Stop();
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return Direction::Stop();
            window_->Redraw();
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<Direction> WindowSink::HandleKey(int key) {
    switch (key) {
        case SDLK_SPACE:
        case SDLK_p: SetPaused(!paused_); return std::nullopt;
        case SDLK_LEFT: return SeekTo(int64_t{shownMs_} - 10000);
        case SDLK_RIGHT: return SeekTo(int64_t{shownMs_} + 10000);
        case SDLK_DOWN: return SeekTo(int64_t{shownMs_} - 60000);
        case SDLK_UP: return SeekTo(int64_t{shownMs_} + 60000);
        case SDLK_HOME: return SeekTo(0);
        case SDLK_END: return SeekTo(stream_.lengthMs);
        case SDLK_PERIOD:
            if (!paused_) return std::nullopt;
            if (pending_.empty()) {
                showNextNow_ = true;
            } else {
                PendingPicture next = std::move(pending_.front());
                pending_.pop_front();
                Show(std::move(next));
            }
            return std::nullopt;
        case SDLK_m:
            muted_ = !muted_;
            sound_.SetVolume(muted_ ? 0 : volume_);
            return std::nullopt;
        case SDLK_9:
        case SDLK_0:
            volume_ = std::clamp(volume_ + (key == SDLK_0 ? 10 : -10), 0, 100);
            muted_ = false;
            sound_.SetVolume(volume_);
            return std::nullopt;
        case SDLK_f: window_->ToggleFullscreen(); return std::nullopt;
        case SDLK_s: SavePicture(); return std::nullopt;
        case SDLK_h:
            showingHelp_ = !showingHelp_;
            window_->ShowText(showingHelp_ ? kPlayerKeys : "");
            return std::nullopt;
        case SDLK_q:
        case SDLK_ESCAPE: return Direction::Stop();
        default: return std::nullopt;
    }
}

// Beside the movie, named for it and the time shown; an existing file of
// that name is never replaced, the next free number is taken instead.
void WindowSink::SavePicture() {
    if (shown_.empty()) return;
    std::string stem = options_.moviePath;
    const size_t dot = stem.rfind('.');
    const size_t slash = stem.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.resize(dot);
    stem += "-" + std::to_string(shownMs_);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".png";
        if (files::IdentityOf(name)) continue;
        PngSink still(name, PngSettings{});
        const Picture picture{.bytes = shown_, .width = stream_.width, .height = stream_.height,
                              .pitch = stream_.pitch, .timeMs = shownMs_};
        if (still.Open(stream_) && still.TakePicture(picture) != SinkStatus::kFailed && still.Finish() &&
            still.Commit()) {
            std::cerr << "flickplay: saved " << name << '\n';
        } else {
            still.Abandon();
            std::cerr << "flickplay: " << still.Error() << '\n';
        }
        return;
    }
}

}  // namespace flickwright::player

/*
 * Shows pictures in an SDL window and queues sound on an SDL device that also serves as the clock.
 * Show copies a picture into a texture, and changes of picture, text or fullscreen state end in
 * Redraw, which composes the frame again from the textures kept. DeviceOutput counts the frames it
 * queues and works out from that count what has been heard. Create and Open build the object first
 * and fill it step by step, so its destructor releases whatever was reached when a step fails.
 */
#include "player/sdl_media.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace flickwright::player {

namespace {

// Small enough that sound and pictures stay close; SDL may round it.
constexpr uint16_t kDeviceBufferFrames = 512;

// The font of the help text, from Debian's fonts-dejavu-core.
constexpr const char* kHelpFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kHelpPointSize = 14;

}  // namespace

bool SdlSession::StartVideo(std::string& error) {
    // Whole source pixels, never smoothed.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Asks SDL not to have the X11 compositor switched off for this window, which it does by
    // default.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Set before the driver is judged, so that the destructor also stops video after the "no
    // display" return.
    started_ = true;
    // Without a display SDL falls back to drivers that draw into memory;
    // nobody would see the window. They count only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        error = "no display";
        return false;
    }
    return true;
}

SdlSession::~SdlSession() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<PlayerWindow> PlayerWindow::Create(const std::string& title, uint32_t canvasWidth,
                                                   uint32_t canvasHeight, WindowSize size, bool fullscreen,
                                                   std::string& error) {
    std::unique_ptr<PlayerWindow> window(new PlayerWindow());
    const uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                       size.height, flags);
    if (window->window_ != nullptr) window->renderer_ = SDL_CreateRenderer(window->window_, -1, 0);
    if (window->renderer_ != nullptr) {
        // The logical size keeps the picture's shape when the window is
        // resized, with black bars where the shapes differ.
        SDL_RenderSetLogicalSize(window->renderer_, size.width, size.height);
        // SDL refuses a texture with a side of zero, so an empty canvas gets one pixel.
        window->picture_ = SDL_CreateTexture(window->renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                             static_cast<int>(std::max<uint32_t>(canvasWidth, 1)),
                                             static_cast<int>(std::max<uint32_t>(canvasHeight, 1)));
    }
    // The texture is made only if the renderer was, and the renderer only if the window was, so
    // this one test covers all three steps.
    if (window->picture_ == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    window->Redraw();
    return window;
}

PlayerWindow::~PlayerWindow() {
    if (textStarted_) TTF_Quit();
    // Textures go before their renderer, which would free them itself and leave these pointers
    // dangling, and the renderer goes before its window.
    if (text_ != nullptr) SDL_DestroyTexture(text_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void PlayerWindow::Show(std::span<const uint8_t> pixels, uint32_t pitch) {
    // The plugin's words are 0x00RRGGBB in native order, which is SDL's
    // RGB888 layout.
    SDL_UpdateTexture(picture_, nullptr, pixels.data(), static_cast<int>(pitch));
    hasPicture_ = true;
    Redraw();
}

void PlayerWindow::Redraw() {
    // Black bars where the window's shape differs from the picture's; a
    // picture that fills the window needs none.
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    int logicalWidth = 0;
    int logicalHeight = 0;
    SDL_RenderGetLogicalSize(renderer_, &logicalWidth, &logicalHeight);
    // This compares sizes, not shapes: a 640 by 480 logical size in a 1280 by 960 window is
    // cleared too, and the picture then covers it. Before the first picture the frame is always
    // cleared, as nothing else fills it.
    if (!hasPicture_ || outputWidth != logicalWidth || outputHeight != logicalHeight) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (hasPicture_) SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    if (text_ != nullptr) {
        int width = 0;
        int height = 0;
        SDL_QueryTexture(text_, nullptr, nullptr, &width, &height);
        // Places the text 8 units in from the corner, and the backing adds 16 to each side for an
        // equal margin: a text of 300 by 100 gets a backing of 316 by 116. The backing must be
        // drawn first, or it would darken the text.
        const SDL_Rect where{8, 8, width, height};
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 192);
        const SDL_Rect backing{0, 0, width + 16, height + 16};
        SDL_RenderFillRect(renderer_, &backing);
        SDL_RenderCopy(renderer_, text_, nullptr, &where);
    }
    SDL_RenderPresent(renderer_);
}

void PlayerWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void PlayerWindow::ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Redraw();
}

// Replaces the text texture; an empty text just removes it. SDL_ttf is started at the first text
// that needs it and tried again at the next if that failed. Without it or the font no text
// appears, and the picture is still redrawn.
void PlayerWindow::ShowText(const std::string& text) {
    if (text_ != nullptr) SDL_DestroyTexture(text_);
    text_ = nullptr;
    if (!text.empty() && !textStarted_) textStarted_ = TTF_Init() == 0;
    if (!text.empty() && textStarted_) {
        if (TTF_Font* font = TTF_OpenFont(kHelpFont, kHelpPointSize)) {
            // A wrap length of 0 breaks lines only at the newlines in the text.
            if (SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), {255, 255, 255, 255}, 0)) {
                text_ = SDL_CreateTextureFromSurface(renderer_, surface);
                SDL_FreeSurface(surface);
            }
            TTF_CloseFont(font);
        }
    }
    Redraw();
}

uint32_t PlayerWindow::id() const { return SDL_GetWindowID(window_); }

// The width is in window coordinates, which on a high-density display can be fewer than the
// renderer's output pixels.
int PlayerWindow::drawableWidth() const {
    int width = 0;
    SDL_GetWindowSize(window_, &width, nullptr);
    return width;
}

std::unique_ptr<DeviceOutput> DeviceOutput::Open(uint32_t sampleRate, uint32_t channels, std::string& why) {
    // The output holds SDL's sound for as long as it lives, also when it
    // goes again at once.
    std::unique_ptr<DeviceOutput> output(new DeviceOutput());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    // Set as soon as the subsystem runs, so that each failure return below also stops it through
    // the destructor.
    output->started_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
        why = "the dummy sound driver plays nothing";
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<uint8_t>(channels);
    wanted.samples = kDeviceBufferFrames;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to what the device takes, so the
    // queue holds exactly the plugin's frames.
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output->device_ == 0) {
        why = SDL_GetError();
        return nullptr;
    }
    // The obtained length is kept, not the one asked for, since HeardFrames and Drained count with
    // it. SDL opens the device paused, so nothing sounds until Pause(false).
    output->bufferFrames_ = obtained.samples;
    output->sampleRate_ = sampleRate;
    output->frameBytes_ = 2 * channels;
    return output;
}

DeviceOutput::~DeviceOutput() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint64_t DeviceOutput::HeldFrames() const { return SDL_GetQueuedAudioSize(device_) / frameBytes_; }

// With 4800 frames queued, 1000 still held and a buffer of 512, 3288 have been heard. The sum is
// signed because it starts below zero: while SDL still holds everything queued, it is -512.
int64_t DeviceOutput::HeardFrames() const {
    return static_cast<int64_t>(queued_) - static_cast<int64_t>(HeldFrames()) - static_cast<int64_t>(bufferFrames_);
}

void DeviceOutput::Queue(std::span<const int16_t> interleaved) {
    std::span<const int16_t> heard = interleaved;
    // Scales a copy, as the caller's samples are read-only; at volume 50 a sample of -20000
    // becomes -10000. A new volume reaches only sound queued after it, not what SDL already holds.
    if (volume_ != 100) {
        scaled_.resize(interleaved.size());
        for (size_t i = 0; i < interleaved.size(); ++i) {
            scaled_[i] = static_cast<int16_t>(interleaved[i] * volume_ / 100);
        }
        heard = scaled_;
    }
    SDL_QueueAudio(device_, heard.data(), static_cast<uint32_t>(heard.size_bytes()));
    // Counts frames, not samples: 2048 stereo samples are 4096 bytes, or 1024 frames of 4 bytes.
    queued_ += interleaved.size() * sizeof(int16_t) / frameBytes_;
}

void DeviceOutput::Clear() {
    // Must come before the queue is cleared, while the held frames can still be counted. Taking
    // them off keeps the clock steady: 4800 queued with 1000 held becomes 3800 with none, and
    // HeardFrames gives the same value.
    queued_ -= HeldFrames();
    SDL_ClearQueuedAudio(device_);
}

void DeviceOutput::Pause(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

// Meant to be polled: the first call that finds the queue empty only notes the time, and a later
// one returns true once the last buffer has had time to play. Sound queued in between resets the
// wait if a call sees it.
bool DeviceOutput::Drained() {
    if (HeldFrames() != 0) {
        emptySinceMs_ = 0;
        return false;
    }
    const uint64_t now = SDL_GetTicks64();
    if (emptySinceMs_ == 0) emptySinceMs_ = now;
    // The added millisecond makes up for the division rounding down: 512 frames at 44100 Hz give
    // 11, so the wait is 12 ms.
    return now - emptySinceMs_ >= uint64_t{bufferFrames_} * 1000 / sampleRate_ + 1;
}

uint64_t SdlMilliseconds() { return SDL_GetTicks64(); }

}  // namespace flickwright::player

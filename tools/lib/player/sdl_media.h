// The window and the sound device of `flickplay play`, through SDL2: a
// window that shows one picture scaled by whole pixels and letterboxed, a
// help text drawn over it, and the device that plays the sound and keeps
// the time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "flickwright/plugin_abi.h"
#include "player/sound_clock.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace flickwright::player {

// SDL's video, started for as long as the record lives. Sessions nest: a
// command made of others keeps its own while theirs come and go.
class SdlSession {
public:
    SdlSession() = default;
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    // False, with one line in `error`, when there is no display.
    bool StartVideo(std::string& error);
    ~SdlSession();

private:
    bool started_ = false;
};

// The size of the window's picture area for a canvas: the canvas times a
// scale, then widened or heightened for the shape of one source pixel.
struct WindowSize {
    int width = 0;
    int height = 0;
};

class PlayerWindow {
public:
    // A window of `size` showing pictures of `canvasWidth` × `canvasHeight`.
    static std::unique_ptr<PlayerWindow> Create(const std::string& title, uint32_t canvasWidth,
                                                uint32_t canvasHeight, WindowSize size, bool fullscreen,
                                                std::string& error);
    ~PlayerWindow();

    // Replaces the picture shown (32-bit 0x00RRGGBB words, `pitch` bytes a row).
    void Show(std::span<const uint8_t> pixels, uint32_t pitch);
    // Draws the last picture again (after an expose, a resize, a toggle).
    void Redraw();
    void SetTitle(const std::string& title);
    void ToggleFullscreen();
    // The help text over the picture, or none.
    void ShowText(const std::string& text);
    uint32_t id() const;
    int drawableWidth() const;

private:
    PlayerWindow() = default;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;
    SDL_Texture* text_ = nullptr;
    bool textStarted_ = false;
    bool hasPicture_ = false;
};

// The sound device. The clock is the sound queued so far, less what SDL
// still holds, less one device buffer that is being played.
class DeviceOutput final : public SoundOutput {
public:
    // Null, with the reason in `why`, when there is no device to play on
    // (no sound card, or SDL's dummy driver, which plays nothing).
    static std::unique_ptr<DeviceOutput> Open(uint32_t sampleRate, uint32_t channels, std::string& why);
    ~DeviceOutput() override;

    uint64_t QueuedFrames() const override { return queued_; }
    int64_t HeardFrames() const override;
    void Queue(std::span<const int16_t> interleaved) override;
    void Clear() override;
    void Pause(bool paused) override;
    bool Drained() override;
    void SetVolume(int percent) override { volume_ = percent; }

private:
    DeviceOutput() = default;
    uint64_t HeldFrames() const;

    bool started_ = false;
    uint32_t device_ = 0;
    uint32_t bufferFrames_ = 0;
    uint32_t sampleRate_ = FW_AUDIO_SAMPLE_RATE;
    uint32_t frameBytes_ = 4;
    uint64_t queued_ = 0;
    int volume_ = 100;
    std::vector<int16_t> scaled_;  // the sound at a volume below 100, reused from packet to packet
    // When SDL was first seen holding nothing, for Drained: the device
    // still plays its last buffer after that.
    uint64_t emptySinceMs_ = 0;
};

// Milliseconds since SDL started, for the silent clock.
uint64_t SdlMilliseconds();

}  // namespace flickwright::player

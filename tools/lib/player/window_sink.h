// The window as one more output of the playback loop: pictures are shown
// when the sound heard reaches them, and the keys and the mouse steer the
// loop (pause, seeks, quit) between packets. Every packet is decoded once;
// anything that needs the picture again draws it from the window's texture.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/sdl_media.h"
#include "player/sink.h"
#include "player/sound_clock.h"

union SDL_Event;

namespace flickwright::player {

struct WindowOptions {
    std::string moviePath;  // where a saved picture goes, and the title
    WindowSize size;        // the picture area at its first size
    bool fullscreen = false;
    bool loop = false;
    bool autoexit = false;
    bool paused = false;
};

// The keys, for the help text in the window and the program's --help.
extern const char* const kPlayerKeys;

class WindowSink final : public Sink {
public:
    WindowSink(WindowOptions options, SoundOutput& sound) : options_(std::move(options)), sound_(sound) {}

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer& sound) override;
    bool Commit() override { return true; }
    void Abandon() override {}
    Direction BeforePacket() override;
    Direction AtEndOfStream() override;

    // A movie dropped on the window, to be played next.
    const std::optional<std::string>& droppedMovie() const { return droppedMovie_; }
    const SyncStats& stats() const { return stats_; }

private:
    struct PendingPicture {
        std::vector<uint8_t> pixels;
        uint32_t timeMs = 0;
        uint64_t dueFrame = 0;
    };
    // What an event asks of the loop, if anything.
    std::optional<Direction> HandleEvent(const SDL_Event& event);
    std::optional<Direction> HandleKey(int key);
    std::optional<Direction> SeekTo(int64_t ms);
    std::optional<Direction> WaitForEvents(uint32_t timeoutMs);
    void ShowDuePictures();
    void Show(PendingPicture&& picture);
    std::vector<uint8_t> SpareBuffer();
    void SetPaused(bool paused);
    void UpdateTitle();
    void SavePicture();
    bool Ahead() const;

    WindowOptions options_;
    SoundOutput& sound_;
    std::unique_ptr<PlayerWindow> window_;
    StreamDescription stream_;
    std::deque<PendingPicture> pending_;
    std::vector<uint8_t> shown_;
    std::vector<std::vector<uint8_t>> spare_;
    uint32_t shownMs_ = 0;
    std::string shownTitle_;
    bool paused_ = false;
    // Set after a seek or a step while paused: the next picture is shown
    // as soon as it is decoded, whatever the clock says.
    bool showNextNow_ = false;
    bool showingHelp_ = false;
    bool muted_ = false;
    int volume_ = 100;
    std::optional<std::string> droppedMovie_;
    SyncStats stats_;
};

}  // namespace flickwright::player

// The window player's own work per packet: the demo movie played through
// the loaded module into the window sink at 3x scale, with a sound output
// that has always heard everything, so that nothing waits. What the plugin
// spends (making, decoding and freeing packets) is timed apart and left out
// of the player's share, and reported beside it.
#include <chrono>
#include <cstdlib>
#include <string>

#include "player/playback_loop.h"
#include "player/sdl_media.h"
#include "player/session.h"
#include "player/window_sink.h"
#include "suite.h"

namespace fwbench {

namespace {

#if defined(FW_WINDOW_BENCH)

namespace player = flickwright::player;
using Clock = std::chrono::steady_clock;

// 2 ms, a twentieth of a packet.
constexpr double kPlayerShareLimitNs = 2e6;
constexpr uint32_t kWindowScale = 3;

// Sound that is heard the moment it is queued: pictures are always due and
// the sink never waits for the device.
class InstantOutput final : public player::SoundOutput {
public:
    uint64_t QueuedFrames() const override { return queued_; }
    int64_t HeardFrames() const override { return static_cast<int64_t>(queued_); }
    void Queue(std::span<const int16_t> interleaved) override { queued_ += interleaved.size() / 2; }
    void Clear() override {}
    void Pause(bool) override {}
    bool Drained() override { return true; }

private:
    uint64_t queued_ = 0;
};

// The plugin's entries, timed: the time spent inside them adds up here.
struct TimedPlugin {
    static inline player::PluginEntries real;
    static inline Clock::duration spent{};

    template <auto Entry, typename... Arguments>
    static auto Timed(Arguments... arguments) {
        const Clock::time_point start = Clock::now();
        auto result = (real.*Entry)(arguments...);
        spent += Clock::now() - start;
        return result;
    }
    static void FreeTimed(void* packet) {
        const Clock::time_point start = Clock::now();
        real.freePacket(packet);
        spent += Clock::now() - start;
    }

    static player::PluginEntries Wrap(const player::PluginEntries& entries) {
        real = entries;
        player::PluginEntries timed = entries;
        timed.nextPacket = &Timed<&player::PluginEntries::nextPacket, Movie*, PacketInfo*>;
        timed.decodeVideoFrame = &Timed<&player::PluginEntries::decodeVideoFrame, Movie*, void*, VideoFrameInfo*>;
        timed.decodeAudioFrame = &Timed<&player::PluginEntries::decodeAudioFrame, Movie*, void*, AudioFrameInfo*>;
        timed.seekVideo = &Timed<&player::PluginEntries::seekVideo, Movie*, uint32_t>;
        timed.freePacket = &FreeTimed;
        return timed;
    }
};

std::string DemoMoviePath() { return FW_DEMO_MOVIE_PATH; }

// One whole play per iteration; the iteration's time is the share asked for,
// per video packet.
void PlayInWindow(benchmark::State& state, bool pluginShare) {
    // Drawn in memory by SDL's own software renderer: the same work as on a
    // screen, without one.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    player::SdlSession sdl;
    std::string error;
    if (!sdl.StartVideo(error)) return state.SkipWithError(("no video: " + error).c_str());
    for (auto _ : state) {
        player::Session session(FW_MODULE_PATH, {});
        StreamInfo stream{};
        Movie* movie = session.Start(error) ? session.Open(DemoMoviePath(), stream) : nullptr;
        if (movie == nullptr) return state.SkipWithError("the demo movie did not open");
        InstantOutput sound;
        player::WindowOptions options;
        options.moviePath = DemoMoviePath();
        options.size = {static_cast<int>(stream.width * kWindowScale), static_cast<int>(stream.height * kWindowScale)};
        options.autoexit = true;
        player::WindowSink sink(options, sound);
        const player::PluginEntries timed = TimedPlugin::Wrap(session.plugin());
        TimedPlugin::spent = {};
        const Clock::time_point start = Clock::now();
        const player::PlaybackResult result = player::PlayMovie(timed, movie, player::DescribeStream(stream), {}, sink);
        const Clock::duration total = Clock::now() - start;
        if (result.end != player::PlaybackEnd::kEndOfStream || result.videoPackets == 0) {
            return state.SkipWithError("the demo did not play");
        }
        const Clock::duration share = pluginShare ? TimedPlugin::spent : total - TimedPlugin::spent;
        state.SetIterationTime(std::chrono::duration<double>(share).count() / static_cast<double>(result.videoPackets));
    }
}

#endif

}  // namespace

void RegisterPlayerBenchmarks() {
#if defined(FW_WINDOW_BENCH)
    // A whole play is one iteration and reports a per-packet time; a few of
    // them give a median.
    Configure(benchmark::RegisterBenchmark("PlayerOwnWorkPerPacket/3x", PlayInWindow, false))
        ->UseManualTime()
        ->Iterations(2);
    Configure(benchmark::RegisterBenchmark("PluginWorkPerPacket/3x", PlayInWindow, true))->UseManualTime()->Iterations(2);
    AddGoal({"window player's own work per packet at 3x, ns", "PlayerOwnWorkPerPacket/3x", "", kPlayerShareLimitNs});
#endif
}

}  // namespace fwbench

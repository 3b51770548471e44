// flickplay export timed as a user runs it, a child process from start to
// end: the demo movie to MP4 beside the ffmpeg program encoding the same raw
// frames with the same settings, and beside the plugin and the loop alone
// playing the same movie into a sink that keeps nothing; and a 10-minute
// movie to GIF against its own length.
#include <string>

#include "format/movie_writer.h"
#include "player/playback_loop.h"
#include "player/session.h"
#include "suite.h"

namespace fwbench {

namespace {

namespace player = flickwright::player;

// 10 minutes of 6-tick frames.
constexpr uint16_t kGifFrames = 5000;
constexpr double kGifSeconds = kGifFrames * 6 / 50.0;
constexpr double kGifSpeedUp = 20;

std::string ScratchFile(const std::string& name) { return (ScratchDirectory() / name).string(); }

// The demo movie as the build made it, and its dumped pictures and sound,
// made once, untimed.
const std::string& DemoMovie() {
    static const std::string movie = [] {
        const std::string path = FW_DEMO_MOVIE_PATH;
        if (!RunProgram({FW_FLICKPLAY_PATH, "dump", path, "--video", ScratchFile("demo.bgr0"), "--audio",
                         ScratchFile("demo.s16")})) {
            return std::string();
        }
        return path;
    }();
    return movie;
}

const std::string& TenMinuteMovie() {
    static const std::string movie = [] {
        const std::string path = ScratchFile("ten-minutes.flw");
        flickwright::format::WriteFile(path, MakeMovie(kGifFrames));
        return path;
    }();
    return movie;
}

void RunEach(benchmark::State& state, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        if (!RunProgram(arguments)) {
            state.SkipWithError((arguments[0] + " failed").c_str());
            return;
        }
    }
}

void ExportMp4Benchmark(benchmark::State& state) {
    if (DemoMovie().empty()) return state.SkipWithError("cannot dump the demo movie");
    RunEach(state, {FW_FLICKPLAY_PATH, "export", DemoMovie(), "-o", ScratchFile("export.mp4"), "-y", "--quiet"});
}

// The settings export uses, given to the ffmpeg program on the raw dump.
void FfmpegMp4Benchmark(benchmark::State& state) {
    if (DemoMovie().empty()) return state.SkipWithError("cannot dump the demo movie");
    RunEach(state, {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pixel_format", "bgr0", "-video_size",
                    "352x240", "-framerate", "25", "-i", ScratchFile("demo.bgr0"), "-f", "s16le", "-ar", "22050",
                    "-ac", "2", "-i", ScratchFile("demo.s16"), "-c:v", "libx264", "-preset", "medium", "-crf", "18",
                    "-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_range", "tv", "-c:a", "aac", "-b:a",
                    "128k", "-movflags", "+faststart", ScratchFile("ffmpeg.mp4")});
}

class DiscardingSink final : public player::Sink {
public:
    bool Open(const player::StreamDescription&) override { return true; }
    player::SinkStatus TakePicture(const player::Picture&) override { return player::SinkStatus::kContinue; }
    player::SinkStatus TakeSound(const player::SoundBuffer&) override { return player::SinkStatus::kContinue; }
    bool Commit() override { return true; }
    void Abandon() override {}
};

// What export spends in the plugin and the loop: the module loaded, the
// movie opened and played through the same loop into a sink that keeps
// nothing, in this process.
void PlayDemoBenchmark(benchmark::State& state) {
    if (DemoMovie().empty()) return state.SkipWithError("cannot dump the demo movie");
    for (auto _ : state) {
        player::Session session(FW_MODULE_PATH, {});
        std::string error;
        StreamInfo stream{};
        Movie* movie = session.Start(error) ? session.Open(DemoMovie(), stream) : nullptr;
        if (movie == nullptr) return state.SkipWithError("the demo movie did not open");
        DiscardingSink sink;
        const player::PlaybackResult result =
            player::PlayMovie(session.plugin(), movie, player::DescribeStream(stream), {}, sink);
        if (result.end != player::PlaybackEnd::kEndOfStream) return state.SkipWithError("the demo did not play");
    }
}

void ExportGifBenchmark(benchmark::State& state) {
    RunEach(state, {FW_FLICKPLAY_PATH, "export", TenMinuteMovie(), "-o", ScratchFile("export.gif"), "-y", "--quiet"});
}

}  // namespace

void RegisterExportBenchmarks() {
    Configure(benchmark::RegisterBenchmark("ExportMp4/demo", ExportMp4Benchmark))->UseRealTime();
    Configure(benchmark::RegisterBenchmark("FfmpegMp4/demo", FfmpegMp4Benchmark))->UseRealTime();
    Configure(benchmark::RegisterBenchmark("PlayToDiscard/demo", PlayDemoBenchmark))->UseRealTime();
    // Each run takes seconds; three give a median.
    Configure(benchmark::RegisterBenchmark("ExportGif/10min", ExportGifBenchmark))->UseRealTime()->Repetitions(3);
    AddGoal({"export to MP4: plugin and loop / the whole export", "PlayToDiscard/demo", "ExportMp4/demo", 0.05});
    AddGoal({"export to MP4 / ffmpeg on the raw frames, same settings", "ExportMp4/demo", "FfmpegMp4/demo", 1.1});
    AddGoal({"GIF export of 10 minutes, ns (limit: 20x real time)", "ExportGif/10min", "",
             kGifSeconds / kGifSpeedUp * 1e9});
}

}  // namespace fwbench

// Opening a large embedded movie through the in-memory host, and playing
// whole movies with the stand-in host player.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flickwright/plugin_abi.h"
#include "memory_host.h"
#include "suite.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

extern char** environ;

namespace fwbench {

namespace {

using flickwright::format::MovieWriter;

// MakeMovie embeds this many backdrops, cel sets and sounds, and takes every resource number
// modulo it, so numbers stay within 0 to 11.
constexpr int kResourcesPerKind = 12;
constexpr uint16_t kCelsPerSet = 8;

std::vector<uint8_t> BackdropFile(int number) {
    flickwright::format::IlbmPicture picture;
    picture.header.width = 352;
    picture.header.height = 240;
    picture.header.planes = 5;
    picture.header.compression = 1;
    std::vector<uint8_t> indices(352 * 240);
    // Runs of 16 equal pixels, 22 to a row, with the pattern shifted by one more on each row: for
    // number 0, row 0 starts with index 0 and row 1, at i = 352, with 22 + 1 = 23. The number
    // shifts the whole pattern, so the files differ.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 16 + i / 352 + number) % 32);
    picture.body = flickwright::format::EncodePlanarBody(
        indices, 352, 240, 5, {.compression = flickwright::format::BodyCompression::kByteRun1});
    std::vector<uint8_t> colorMap;
    for (int i = 0; i < 32; ++i) colorMap.insert(colorMap.end(), {uint8_t(i * 8), uint8_t(255 - i * 8), uint8_t(number)});
    picture.colorMap = colorMap;
    return flickwright::format::WriteIlbm(picture);
}

std::vector<uint8_t> CelSetFile(int number) {
    flickwright::format::SetFile set;
    for (uint16_t c = 0; c < kCelsPerSet; ++c) {
        flickwright::format::CelImage cel;
        // The cels grow from 32 x 24 for c = 0 to 88 x 52 for c = 7.
        cel.width = static_cast<uint16_t>(32 + 8 * c);
        cel.height = static_cast<uint16_t>(24 + 4 * c);
        cel.indices.resize(size_t{cel.width} * cel.height);
        for (size_t i = 0; i < cel.indices.size(); ++i) {
            // Index 0 goes on every third diagonal, moved along by number; the other pixels count
            // through the 32 colours and may also come to 0.
            cel.indices[i] = static_cast<uint8_t>((i % cel.width + i / cel.width + number) % 3 == 0 ? 0 : (i + c) % 32);
        }
        set.cels.push_back(std::move(cel));
    }
    return flickwright::format::WriteSet(set);
}

std::vector<uint8_t> SoundFile(int number) {
    flickwright::format::SoundFile sound;
    sound.body.resize(4000 + 500 * static_cast<size_t>(number));
    // A ramp that wraps at 256 and climbs by number + 1 a byte: for number 11, byte 22 is 264 -
    // 256 = 8.
    for (size_t i = 0; i < sound.body.size(); ++i) sound.body[i] = static_cast<uint8_t>(i * (number + 1));
    return flickwright::format::WriteSound(sound);
}

}  // namespace

// Builds the movie in memory, the same bytes for the same frame count. The resources come first,
// then the frames, numbered from 1, which refer to them by number.
std::vector<uint8_t> MakeMovie(uint16_t frames) {
    MovieWriter writer;
    writer.EmbeddedFiles();
    for (int r = 0; r < kResourcesPerKind; ++r) {
        writer.EmbeddedBackdrop(BackdropFile(r)).EmbeddedCelSet(CelSetFile(r)).EmbeddedSound(SoundFile(r));
    }
    writer.FrameCount(frames);
    std::array<uint16_t, 32> palette{};
    for (uint16_t f = 1; f <= frames; ++f) {
        writer.FrameSelect(f);
        if (f == 1) {
            writer.Duration(6).ScrollStart(2, 8, 1, 0);
            std::array<flickwright::format::CycleSlot, 4> slots{};
            slots[0] = {1, 8, 0, 0, 1};
            slots[1] = {16, 24, 0, 1, 1};
            writer.ColorCycling(slots);
        }
        // A new backdrop on frames 1, 51, 101 and so on, numbers 0, 1, 2; frame 601 gives 12 % 12
        // and starts again at 0.
        if (f % 50 == 1) writer.BackdropSelect(static_cast<uint16_t>(f / 50 % kResourcesPerKind));
        if (f % 100 == 0) {
            // The mask keeps 12 bits. On frame 100 entry 1 is 0x111 + 0x64 = 0x175, and entry 31
            // is 0x2173, cut to 0x173.
            for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint16_t>((i * 0x111 + f) & 0xFFF);
            writer.Palette(palette);
        }
        // Frame 25 triggers sound 1 with bit value 2, frame 100 sound 4 with bit value 1. As 12 is
        // a multiple of 4, a given sound always comes with the same bit.
        if (f % 25 == 0) writer.SoundTrigger(static_cast<uint16_t>(f / 25 % kResourcesPerKind), 48, 428, 1u << (f / 25 % 4));
        // Three different cel sets are used on each frame. Cel numbers run from 1 to 8, unlike the
        // set numbers, which start at 0. The value f % 300 - 20 goes from -20 to 279 and then
        // starts over, hence the signed type.
        for (uint16_t k = 0; k < 3; ++k) {
            writer.CelSetSelect(static_cast<uint16_t>((f + k) % kResourcesPerKind), static_cast<int16_t>(40 * k), 20)
                .PlaceCel(static_cast<uint16_t>(1 + (f + k) % kCelsPerSet), static_cast<int16_t>(f % 300 - 20),
                          static_cast<int16_t>(60 * k), static_cast<uint16_t>(4 * k));
        }
    }
    writer.End();
    return writer.Take();
}

namespace {

constexpr uint16_t kOpenFrames = 4000;
// N for the player: 500 frames of 6 ticks are a minute of movie.
constexpr uint16_t kDumpFrames = 500;

// The movie is built and the plugin initialised before the loop, so they are not timed. Each timed
// pass is an open and its close, which keeps movies from piling up.
void OpenVideoBenchmark(benchmark::State& state) {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    host.SetCallLogging(false);
    host.AddFile("large.flw", MakeMovie(kOpenFrames));
    PluginInfo info{};
    InitPlugin(&info, host.table());
    for (auto _ : state) {
        StreamInfo stream{};
        Movie* movie = OpenVideo("large.flw", &stream);
        if (movie == nullptr) {
            state.SkipWithError("the movie did not open");
            return;
        }
        CloseVideo(movie);
    }
}

// A movie of 65535 frames of one tick whose only colour table is frame 1's,
// the longest walk back a seek can take, opened as a host opens it.
std::vector<uint8_t> MakeSeekMovie() {
    MovieWriter writer;
    writer.FrameCount(65535).FrameSelect(1).Duration(1);
    std::array<uint16_t, 32> palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint16_t>(i * 0x111 & 0xFFF);
    writer.Palette(palette).End();
    return writer.Take();
}

// One seek into the middle of a frame: frame 1 or frame 60000 (frames last
// 20 ms each).
void SeekVideoBenchmark(benchmark::State& state) {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    host.SetCallLogging(false);
    host.AddFile("seek.flw", MakeSeekMovie());
    PluginInfo info{};
    InitPlugin(&info, host.table());
    StreamInfo stream{};
    Movie* movie = OpenVideo("seek.flw", &stream);
    if (movie == nullptr) {
        state.SkipWithError("the movie did not open");
        return;
    }
    // The middle of the 20 ms frame: frame 1 gives 10 ms, frame 60000 gives 20 * 59999 + 10 =
    // 1199990 ms.
    const auto ms = static_cast<uint32_t>(20 * (state.range(0) - 1) + 10);
    // The movie stays open across the passes, so only the seek is timed.
    for (auto _ : state) benchmark::DoNotOptimize(SeekVideo(movie, ms));
    CloseVideo(movie);
}

// Writes 500.flw and 1000.flw on the first call only. DumpBenchmark builds the same names from its
// argument, so the frame counts here and in the registration must agree.
const std::filesystem::path& DumpDirectory() {
    static const std::filesystem::path directory = [] {
        const std::filesystem::path& scratch = ScratchDirectory();
        for (uint16_t frames : {uint16_t{kDumpFrames}, uint16_t{2 * kDumpFrames}}) {
            flickwright::format::WriteFile(scratch / (std::to_string(frames) + ".flw"), MakeMovie(frames));
        }
        return scratch;
    }();
    return directory;
}

// One run of the player over the whole movie; pictures and sound go to
// /dev/null, so what is timed is the player and the plugin.
bool RunDump(const std::filesystem::path& movie) {
    return RunProgram({FW_FLICKPLAY_PATH, "dump", movie.string(), "--video", "/dev/null", "--audio", "/dev/null"});
}

void DumpBenchmark(benchmark::State& state) {
    const std::filesystem::path movie = DumpDirectory() / (std::to_string(state.range(0)) + ".flw");
    for (auto _ : state) {
        if (!RunDump(movie)) {
            state.SkipWithError("flickplay dump failed");
            return;
        }
    }
}

// The directory of the suite's movie files, made on first use and removed
// when the suite exits.
std::filesystem::path scratchDirectory;

void RemoveScratchDirectory() {
    // The error_code overload reports a failed removal without throwing, which matters in an exit
    // handler.
    std::error_code ignored;
    if (!scratchDirectory.empty()) std::filesystem::remove_all(scratchDirectory, ignored);
}

}  // namespace

const std::filesystem::path& ScratchDirectory() {
    if (scratchDirectory.empty()) {
        // mkdtemp writes the chosen name over the X characters, so it needs a string it can
        // change.
        std::string pattern = (std::filesystem::temp_directory_path() / "flickwright-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("flickwright bench: temporary directory");
            std::exit(2);
        }
        scratchDirectory = pattern;
        std::atexit(RemoveScratchDirectory);
    }
    return scratchDirectory;
}

// Runs the program named first in the list, which must not be empty, and waits for it to end. The
// list is taken by value because argv needs writable pointers into its strings. The child inherits
// this environment, and a name without a slash is looked up in PATH.
bool RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // The status is read only if the wait succeeded. A child ended by a signal counts as failed,
    // like one with a nonzero exit code.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RegisterMovieBenchmarks() {
    Configure(benchmark::RegisterBenchmark("OpenVideo/4000frames", OpenVideoBenchmark));
    Configure(benchmark::RegisterBenchmark("SeekVideo/frame", SeekVideoBenchmark))->Arg(1)->Arg(60000);
    AddGoal({"SeekVideo to frame 60000 / to frame 1", "SeekVideo/frame/60000", "SeekVideo/frame/1", 1.5});
    // The work happens in a child process, which this process's CPU time would miss, so real time
    // is used.
    Configure(benchmark::RegisterBenchmark("FlickplayDump", DumpBenchmark))
        ->Arg(kDumpFrames)
        ->Arg(2 * kDumpFrames)
        ->UseRealTime();
    // For 1000 frames against 500, a cost that grows in step with the frames gives a ratio near 2,
    // while a quadratic one would come near 4.
    AddGoal({"flickplay dump at 2N frames / at N frames", "FlickplayDump/" + std::to_string(2 * kDumpFrames),
             "FlickplayDump/" + std::to_string(kDumpFrames), 2.1});
}

}  // namespace fwbench

// Frame rendering, frame lookup and mixing, each on a movie record built
// here in memory, beside the floor it is measured against.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "movie/frame_index.h"
#include "movie/movie.h"
#include "playback/compositor.h"
#include "playback/mixer.h"
#include "suite.h"

namespace fwbench {

namespace {

using flickwright::CelPlacement;
using flickwright::MovieFrame;

constexpr uint32_t kWidth = 352;
constexpr uint32_t kHeight = 240;
constexpr size_t kRgbBytes = size_t{kWidth} * kHeight * 4;

// Everything a one-frame movie borrows, kept alive beside its record.
struct FrameFixture {
    flickwright::Movie movie{};
    std::vector<MovieFrame> frames;
    flickwright::Backdrop backdrop{};
    std::vector<uint8_t> backdropPixels;
    std::vector<uint8_t> canvas;
    std::vector<std::vector<uint8_t>> celPixels;
    std::vector<CelPlacement> placements;
    std::vector<uint8_t> paletteRgb;
};

// How much of the palette a frame's pixels use.
enum class PaletteUse {
    k32Colors,  // a 5-plane backdrop, cels of up to 31 colours, cycling within them
    kFull,       // an 8-plane backdrop and cels over all 256 entries, cycling through most of them
};

// The index of a full-palette pixel: every entry appears, neighbours differ
// as in a dithered picture, and no run of 16 stays within one group of 32.
uint8_t FullPaletteIndex(size_t i, size_t row) { return static_cast<uint8_t>((i * 37 + row * 11 + i / 5) % 256); }

// A 352 × 240 frame as a busy movie shows it: a backdrop scrolled along x,
// 16 cels over four layers (each with a transparent border and holes), some
// of them cut by the canvas edges, a frame palette and two cycling ranges.
std::unique_ptr<FrameFixture> MakeFrameFixture(PaletteUse use) {
    const bool full = use == PaletteUse::kFull;
    auto fixture = std::make_unique<FrameFixture>();
    FrameFixture& f = *fixture;
    f.backdropPixels.resize(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < f.backdropPixels.size(); ++i) {
        f.backdropPixels[i] = full ? FullPaletteIndex(i, i / kWidth) : static_cast<uint8_t>((i / 7 + i / kWidth) % 32);
    }
    f.backdrop.width = kWidth;
    f.backdrop.height = kHeight;
    f.backdrop.nPlanes = full ? 8 : 5;
    f.backdrop.pixels = f.backdropPixels.data();
    f.canvas.resize(size_t{kWidth} * kHeight);

    constexpr int kCels = 16;
    f.celPixels.resize(kCels);
    f.placements.resize(kCels);
    for (int c = 0; c < kCels; ++c) {
        const int32_t width = 40 + 8 * (c % 5);
        const int32_t height = 30 + 6 * (c % 4);
        std::vector<uint8_t>& pixels = f.celPixels[c];
        pixels.resize(static_cast<size_t>(width * height));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const bool border = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
                const bool hole = (x / 5 + y / 5) % 4 == 0;
                const int colors = full ? 255 : 31;
                pixels[static_cast<size_t>(y * width + x)] =
                    static_cast<uint8_t>(border || hole ? 0 : 1 + (x * 7 + y + c) % colors);
            }
        }
        // Cels 0, 5, 10 and 15 stand over an edge of the canvas.
        const int32_t x = c % 5 == 0 ? -20 + static_cast<int32_t>(kWidth) * (c % 2) : 10 + 21 * c;
        const int32_t y = c % 5 == 0 ? static_cast<int32_t>(kHeight) - 20 : 12 * c;
        f.placements[c] = {width, height, x, y, pixels.data(), nullptr};
    }

    f.frames.resize(2);
    MovieFrame& frame = f.frames[1];
    frame.backdrop = &f.backdrop;
    frame.scrollX = 100;
    for (int c = 0; c < kCels; ++c) {
        const int layer = 3 * (c % 4);
        f.placements[c].next = frame.layers[layer];
        frame.layers[layer] = &f.placements[c];
    }
    frame.durationTicks = 2;
    f.paletteRgb.resize(3 * flickwright::kFramePaletteColors);
    for (size_t i = 0; i < f.paletteRgb.size(); ++i) f.paletteRgb[i] = static_cast<uint8_t>(i * 8);
    frame.paletteRgb = f.paletteRgb.data();
    frame.paletteCount = flickwright::kFramePaletteColors;
    if (full) {
        // Ranges across entry 31 carry the table's colours into the upper
        // entries, as they spread there in a movie that cycles for a while.
        frame.cycles[0] = {20, 250, 0, flickwright::kCycleStart};
        frame.cycles[1] = {100, 200, 1, flickwright::kCycleStart};
        for (uint32_t i = 0; i < flickwright::kPaletteSize; ++i) f.movie.palette[i] = i * 0x010305u;
    } else {
        frame.cycles[0] = {1, 8, 0, flickwright::kCycleStart};
        frame.cycles[1] = {16, 24, 1, flickwright::kCycleStart};
    }

    f.movie.canvas = f.canvas.data();
    f.movie.width = kWidth;
    f.movie.height = kHeight;
    f.movie.frameCount = 1;
    f.movie.frames = f.frames.data();
    f.movie.totalMs = 40;
    return fixture;
}

// A host's picture buffer, starting `offset` bytes after a cache line.
struct PictureBuffer {
    explicit PictureBuffer(size_t offset) : block(static_cast<uint8_t*>(std::aligned_alloc(64, kRgbBytes + 64))) {
        if (block != nullptr) std::memset(block, 0, kRgbBytes + 64);
        start = block + offset;
    }
    ~PictureBuffer() { std::free(block); }
    PictureBuffer(const PictureBuffer&) = delete;
    PictureBuffer& operator=(const PictureBuffer&) = delete;
    uint8_t* block;
    uint8_t* start;
};

// A buffer on a cache line, and one 4 bytes after it: word-aligned, as
// every host buffer of 32-bit pixels is, but off the line.
constexpr size_t kAlignedOffset = 0;
constexpr size_t kUnalignedOffset = 4;

void DecodeVideoFrameBenchmark(benchmark::State& state, PaletteUse use, size_t offset) {
    std::unique_ptr<FrameFixture> fixture = MakeFrameFixture(use);
    PictureBuffer picture(offset);
    if (picture.block == nullptr) {
        state.SkipWithError("no picture buffer");
        return;
    }
    void* planes[1] = {picture.start};
    int32_t pitches[1] = {0};
    VideoFrameInfo info{planes, pitches, 0, 0, 0.0, 0.0};
    const double time = 0.0;
    for (auto _ : state) {
        flickwright::DecodeVideoFrame(fixture->movie, &time, info);
        benchmark::DoNotOptimize(picture.start);
        benchmark::ClobberMemory();
    }
}

void MemcpyFrameBenchmark(benchmark::State& state) {
    std::vector<uint8_t> source(kRgbBytes, 0x5A);
    std::vector<uint8_t> target(kRgbBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kRgbBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// A movie of `frames` frames whose display times vary from 1 to 7 ticks,
// with its indexes built as the movie reader builds them.
struct LookupFixture {
    flickwright::Movie movie{};
    std::vector<MovieFrame> frames;
    std::vector<uint32_t> ends;
};

void LookupFrameBenchmark(benchmark::State& state) {
    const auto frameCount = static_cast<int32_t>(state.range(0));
    LookupFixture fixture;
    fixture.frames.resize(static_cast<size_t>(frameCount) + 1);
    uint32_t totalMs = 0;
    for (int32_t i = 1; i <= frameCount; ++i) {
        fixture.frames[static_cast<size_t>(i)].durationTicks = 1 + i % 7;
        totalMs += 20u * static_cast<uint32_t>(1 + i % 7);
    }
    fixture.movie.frames = fixture.frames.data();
    fixture.movie.frameCount = frameCount;
    fixture.movie.totalMs = totalMs;
    fixture.movie.budget.remaining = UINT64_MAX;
    if (!flickwright::IndexFrameTable(fixture.movie)) {
        state.SkipWithError("no lookup index");
        return;
    }
    // Times spread over the whole movie in an order the branch predictor
    // cannot learn.
    constexpr size_t kTimes = 4096;  // a power of two: the index wraps with a mask
    std::vector<uint32_t> times(kTimes);
    uint32_t seed = 2463534242u;
    for (uint32_t& t : times) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        t = seed % totalMs;
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(flickwright::LookupFrame(fixture.movie, times[next]));
        next = (next + 1) & (kTimes - 1);
    }
    flickwright::ReleaseBlock(fixture.movie.frameEnds);
    flickwright::ReleaseBlock(fixture.movie.paletteFrames);
}

// Four sounds started by one frame, each played at its own rate.
struct AudioFixture {
    flickwright::Movie movie{};
    std::vector<MovieFrame> frames;
    flickwright::SoundSample samples[flickwright::kChannelCount]{};
    std::vector<int8_t> sampleBytes[flickwright::kChannelCount];
};

constexpr uint16_t kChannelRates[flickwright::kChannelCount] = {8363, 11025, 16726, 28000};

// What the four channels play in a packet.
enum class AudioUse {
    kPlaying,  // long sounds: no voice reaches its end within the packet
    kEnding,   // short sounds: each voice ends within every packet, at its own frame, and starts again at the next
    kIdle,     // no sound at all
};

// Sample frame at which each voice of kEnding reaches its end.
constexpr int kEndingFrames[flickwright::kChannelCount] = {150, 350, 550, 750};

size_t SoundLength(AudioUse use, int channel) {
    if (use == AudioUse::kPlaying) return size_t{1} << 20;
    const double step = static_cast<double>(kChannelRates[channel]) / static_cast<double>(FW_AUDIO_SAMPLE_RATE);
    return static_cast<size_t>(kEndingFrames[channel] * step) + 1;
}

std::unique_ptr<AudioFixture> MakeAudioFixture(AudioUse use) {
    auto fixture = std::make_unique<AudioFixture>();
    AudioFixture& f = *fixture;
    f.frames.resize(2);
    for (int c = 0; c < flickwright::kChannelCount && use != AudioUse::kIdle; ++c) {
        std::vector<int8_t>& bytes = f.sampleBytes[c];
        bytes.resize(SoundLength(use, c));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<int8_t>((i * (3 + c)) % 256 - 128);
        f.samples[c].data = bytes.data();
        f.samples[c].length = static_cast<uint32_t>(bytes.size());
        f.frames[1].sounds[c] = &f.samples[c];
        f.frames[1].soundRates[c] = kChannelRates[c];
        f.frames[1].soundVolumes[c] = static_cast<uint8_t>(40 + 5 * c);
    }
    f.frames[1].durationTicks = 2;
    f.movie.frames = f.frames.data();
    f.movie.frameCount = 1;
    f.movie.totalMs = 40;
    return fixture;
}

void DecodeAudioFrameBenchmark(benchmark::State& state, AudioUse use) {
    std::unique_ptr<AudioFixture> fixture = MakeAudioFixture(use);
    std::vector<int16_t> samples(FW_AUDIO_CHANNELS * FW_AUDIO_FRAMES_PER_PACKET);
    AudioFrameInfo info{samples.data(), 0, 0, 0};
    const double time = 0.0;
    for (auto _ : state) {
        flickwright::DecodeAudioFrame(fixture->movie, &time, info);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
}

// The least a packet of silence costs: its bytes written as zeros.
void WriteSilenceBenchmark(benchmark::State& state) {
    std::vector<int16_t> samples(FW_AUDIO_CHANNELS * FW_AUDIO_FRAMES_PER_PACKET);
    for (auto _ : state) {
        benchmark::DoNotOptimize(samples.data());
        std::memset(samples.data(), 0, samples.size() * sizeof samples[0]);
        benchmark::ClobberMemory();
    }
}

// What no mixer of four resampled channels can beat: each channel's read
// position is a chain of 882 dependent additions per packet. The steps are
// hidden from the optimiser, and the positions are used after the loop.
void PositionChainsBenchmark(benchmark::State& state) {
    double steps[flickwright::kChannelCount];
    for (int c = 0; c < flickwright::kChannelCount; ++c) {
        steps[c] = static_cast<double>(kChannelRates[c]) / static_cast<double>(FW_AUDIO_SAMPLE_RATE);
    }
    double positions[flickwright::kChannelCount] = {0.0, 0.0, 0.0, 0.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(steps);
        double p0 = positions[0];
        double p1 = positions[1];
        double p2 = positions[2];
        double p3 = positions[3];
        for (int k = 0; k < FW_AUDIO_FRAMES_PER_PACKET; ++k) {
            p0 += steps[0];
            p1 += steps[1];
            p2 += steps[2];
            p3 += steps[3];
        }
        positions[0] = p0;
        positions[1] = p1;
        positions[2] = p2;
        positions[3] = p3;
        benchmark::DoNotOptimize(positions);
    }
}

}  // namespace

void RegisterPlaybackBenchmarks() {
    Configure(benchmark::RegisterBenchmark("MemcpyFrame/337920", MemcpyFrameBenchmark));
    struct VideoCase {
        const char* name;
        PaletteUse use;
        size_t offset;
        double limit;
    };
    for (const VideoCase& c : {VideoCase{"32colours/aligned", PaletteUse::k32Colors, kAlignedOffset, 2.0},
                               VideoCase{"32colours/unaligned", PaletteUse::k32Colors, kUnalignedOffset, 2.0},
                               VideoCase{"256colours/aligned", PaletteUse::kFull, kAlignedOffset, 3.0},
                               VideoCase{"256colours/unaligned", PaletteUse::kFull, kUnalignedOffset, 3.0}}) {
        const std::string name = std::string("DecodeVideoFrame/352x240/") + c.name;
        Configure(benchmark::RegisterBenchmark(name.c_str(), DecodeVideoFrameBenchmark, c.use, c.offset));
        AddGoal({std::string("DecodeVideoFrame 352x240 ") + c.name + " / memcpy of its output", name,
                 "MemcpyFrame/337920", c.limit});
    }

    Configure(benchmark::RegisterBenchmark("LookupFrame", LookupFrameBenchmark))->Arg(1000)->Arg(10000)->Arg(65535);
    AddGoal({"LookupFrame at 65535 frames (ns)", "LookupFrame/65535", "", 100.0});
    AddGoal({"LookupFrame at 65535 frames / at 1000 frames", "LookupFrame/65535", "LookupFrame/1000", 2.0});

    Configure(benchmark::RegisterBenchmark("PositionChains/4x882", PositionChainsBenchmark));
    Configure(benchmark::RegisterBenchmark("DecodeAudioFrame/4channels", DecodeAudioFrameBenchmark, AudioUse::kPlaying));
    Configure(benchmark::RegisterBenchmark("DecodeAudioFrame/4channels-ending", DecodeAudioFrameBenchmark,
                                           AudioUse::kEnding));
    AddGoal({"DecodeAudioFrame 4 channels / position chains", "DecodeAudioFrame/4channels", "PositionChains/4x882",
             3.0});
    AddGoal({"DecodeAudioFrame 4 channels ending / position chains", "DecodeAudioFrame/4channels-ending",
             "PositionChains/4x882", 3.0});
    Configure(benchmark::RegisterBenchmark("DecodeAudioFrame/idle", DecodeAudioFrameBenchmark, AudioUse::kIdle));
    Configure(benchmark::RegisterBenchmark("WriteSilence/3528", WriteSilenceBenchmark));
    AddGoal({"DecodeAudioFrame all idle / writing its silence", "DecodeAudioFrame/idle", "WriteSilence/3528", 1.5});
}

}  // namespace fwbench

// GIF frames encoded on several threads come out as the bytes that one
// encoder makes of the same frames in order, whatever the threads and the
// batch lengths, on pictures that exercise what the encoder carries from
// frame to frame: runs of equal pictures, small changes stored as a
// rectangle against the global colour table, changes of palette, a return
// to the first palette, and a run too long for one delay.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/gif_sink.h"
#include "support/temporary_directory.h"

namespace {

namespace player = flickwright::player;

constexpr uint32_t kWidth = 9;
constexpr uint32_t kHeight = 5;
constexpr uint32_t kColors[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};

struct TimedPicture {
    std::vector<uint32_t> pixels;
    double time = 0.0;
};

// Pixel (x, y) has colour (x + 9y + shift) mod 8, so row 0 shows every colour
// and fixes the order in which they are first seen; a spot in the lower rows
// changes without changing that order.
std::vector<uint32_t> Pattern(uint32_t shift, uint32_t spot) {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = kColors[(x + kWidth * y + shift) % 8];
    }
    if (spot != 0) {
        pixels[(2 + spot % 3) * kWidth + spot % kWidth] = kColors[spot % 8];
        pixels[(2 + spot % 3) * kWidth + (spot + 4) % kWidth] = kColors[(spot + 3) % 8];
    }
    return pixels;
}

// 40 pictures 0.04 s apart, but for one gap of 1400 s that splits the run
// before it into three frames.
std::vector<TimedPicture> Pictures() {
    std::vector<TimedPicture> pictures;
    double time = 0.0;
    for (uint32_t k = 0; k < 40; ++k) {
        uint32_t shift = 0;
        uint32_t spot = 0;
        if (k % 10 >= 3 && k % 10 < 7) spot = k;       // small changes, first palette
        if (k % 10 == 7 || k % 10 == 8) shift = k % 3 + 1;  // another palette
        if (k == 21) time += 1400.0;
        pictures.push_back({Pattern(shift, spot), time});
        // Pairs of equal pictures here and there make runs.
        if (k % 4 == 1) pictures.push_back({Pattern(shift, spot), time += 0.04});
        time += 0.04;
    }
    return pictures;
}

const player::StreamDescription kStream{
    .width = kWidth, .height = kHeight, .pitch = kWidth * 4, .lengthMs = 1, .videoPackets = 1};

// Gives `sink` every picture of Pictures(); false (with the reason in the
// sink) when it stopped taking them.
bool Feed(player::GifSink& sink) {
    uint64_t index = 0;
    for (const TimedPicture& picture : Pictures()) {
        const auto status = sink.TakePicture({
            .bytes = {reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.pixels.size() * 4},
            .width = kWidth,
            .height = kHeight,
            .pitch = kWidth * 4,
            .time = picture.time,
            .index = index++,
        });
        if (status != player::SinkStatus::kContinue) return false;
    }
    return true;
}

std::string ExportGif(const fwtest::TemporaryDirectory& directory, const std::string& name,
                      player::GifParallelism parallelism) {
    player::GifSink sink(directory.PathOf(name), flickwright::files::ExistingFile::kReplace, 1, {}, parallelism);
    const bool written = sink.Open(kStream) && Feed(sink) && sink.Finish() && sink.Commit();
    EXPECT_TRUE(written) << sink.Error();
    return directory.Contents(name);
}

TEST(GifEncoders, ThreadsAndBatchesGiveTheBytesOfOneEncoder) {
    const fwtest::TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    // One thread goes on with its own encoder from batch to batch: the one
    // encoder that sees every frame in order.
    const std::string one = ExportGif(directory, "one.gif", {.threads = 1, .batchFrames = 1});
    ASSERT_EQ(one.substr(0, 6), "GIF89a");
    const player::GifParallelism cases[] = {{2, 1}, {3, 2}, {4, 5}, {8, 3}, {2, 64}};
    for (const player::GifParallelism& parallelism : cases) {
        EXPECT_TRUE(ExportGif(directory, "many.gif", parallelism) == one)
            << parallelism.threads << " threads, batches of " << parallelism.batchFrames;
    }
}

TEST(GifEncoders, AbandonedWhileThreadsEncodeLeavesNothing) {
    const fwtest::TemporaryDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    {
        player::GifSink sink(directory.PathOf("gone.gif"), flickwright::files::ExistingFile::kReplace, 1, {},
                             {.threads = 4, .batchFrames = 1});
        ASSERT_TRUE(sink.Open(kStream) && Feed(sink)) << sink.Error();
        sink.Abandon();
    }
    EXPECT_TRUE(directory.Names().empty());
}

}  // namespace

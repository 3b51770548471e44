// Running out of memory at every allocation in turn: a large movie's open,
// the packet clock in the middle of playback through the host's playback
// loop, and a cel set loaded cel by cel. Each failure gives its clean result, and once memory is there again
// the next attempt gives what an undisturbed run gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "linked_plugin.h"
#include "movie_open_fixture.h"
#include "playback/packet_clock.h"
#include "player/playback_loop.h"
#include "resource_loader_fixture.h"
#include "test_movie_helpers.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace {

using flickwright::Cel;
using flickwright::Movie;
using flickwright::NthRecord;
using flickwright::format::CelImage;
using flickwright::format::CycleSlot;
using flickwright::format::IlbmPicture;
using flickwright::format::MovieWriter;
using fwtest::PatternCel;
using fwtest::PatternIndices;
namespace hook = flickwright::allocation_hook;

// A picture whose BODY is packed or raw, with or without mask rows.
std::vector<uint8_t> Picture(uint16_t width, uint16_t height, uint8_t planes, bool packed, bool masked) {
    IlbmPicture picture;
    picture.header = {.width = width, .height = height, .planes = planes, .masking = static_cast<uint8_t>(masked),
                      .compression = static_cast<uint8_t>(packed)};
    picture.colorMap = std::vector<uint8_t>(3u << planes, 0x40);
    flickwright::format::BodyOptions options;
    options.withMask = masked;
    options.compression = packed ? flickwright::format::BodyCompression::kByteRun1
                                 : flickwright::format::BodyCompression::kNone;
    picture.body = flickwright::format::EncodePlanarBody(PatternIndices(size_t{width} * height, 3, 1u << planes), width,
                                                         height, planes, options);
    return flickwright::format::WriteIlbm(picture);
}

std::vector<uint8_t> Set(std::vector<CelImage> cels) {
    return flickwright::format::WriteSet({.colors = {0x0F00, 0x00F0}, .cels = std::move(cels)});
}

std::vector<uint8_t> Sound(size_t bytes) {
    flickwright::format::SoundFile sound;
    sound.name = "hit";
    sound.body = PatternIndices(bytes, 5, 256);
    return flickwright::format::WriteSound(sound);
}

constexpr int kFrames = 40;

// Cel counts of the sets in load order: one linked, two embedded.
constexpr std::array<uint16_t, 3> kCelsPerSet = {3, 2, 1};

bool PlacesCels(int frame) { return frame % 4 == 1 && frame + 2 <= kFrames; }

// The largest movie of the tests: linked files on two volumes before the
// "y" record and embedded ones after it, a frame table replaced by a larger
// one, and every kind of frame record spread over 40 frames.
std::vector<uint8_t> LargeMovie() {
    MovieWriter writer;
    writer.LinkedBackdrop("Art:pics", "sky.pic").LinkedCelSet("Art:cels", "hero.set");
    writer.LinkedSound("Noise:", "bang.snd").LinkedBackdrop("Art:pics", "dusk.pic");
    writer.FrameCount(3).FrameSelect(2).Palette({}).ScrollStart(1, 2, 1, 0);
    writer.EmbeddedFiles();
    writer.EmbeddedBackdrop(Picture(20, 3, 2, false, true));
    writer.EmbeddedCelSet(Set({PatternCel(5, 4, 3), PatternCel(1, 1, 1)}));
    writer.EmbeddedSound(Sound(7)).EmbeddedBackdrop(Picture(33, 5, 5, true, false));
    writer.EmbeddedCelSet(Set({PatternCel(17, 2, 7)})).EmbeddedSound(Sound(12));
    writer.FrameCount(kFrames);
    std::array<CycleSlot, 4> slots{};
    slots[2] = {.low = 3, .high = 11, .unused = 0, .reverse = 1, .mode = 1};
    for (int f = 1; f <= kFrames; ++f) {
        const auto frame = static_cast<uint16_t>(f);
        writer.FrameSelect(frame).Duration(static_cast<uint16_t>(f % 9));
        if (f % 6 == 0) writer.Palette({static_cast<uint16_t>(0x0100 * (f % 16))});
        writer.BackdropSelect(f % 5 == 4 ? flickwright::format::kNoBackdropPicture : static_cast<uint16_t>(f % 4));
        if (f % 7 == 1) writer.ScrollStart(static_cast<int16_t>(f % 3), 4, 1, static_cast<uint16_t>(f % 2));
        if (f % 10 == 3) writer.ColorCycling(slots);
        if (f % 2 == 0) writer.SoundTrigger(frame % 3, frame, static_cast<uint16_t>(200 + f), frame % 16);
        if (PlacesCels(f)) {
            const uint16_t set = frame % 3;
            writer.CelSetSelect(set, static_cast<int16_t>(f), static_cast<int16_t>(-f));
            for (uint16_t i = 0; i < 3; ++i) {
                writer.PlaceCel(static_cast<uint16_t>(i % kCelsPerSet[set] + 1), static_cast<int16_t>(i), 0,
                                static_cast<uint16_t>((f + i) % 16));
            }
        }
        if (f % 8 == 5) writer.Ignored("mnvx"[(f / 8) % 4]);
    }
    writer.End();
    return writer.Take();
}

void AddLargeMovieFiles(fwtest::MemoryHost& host) {
    const flickwright::format::VolumeFile files[] = {
        {"Art:pics", "sky.pic", Picture(16, 2, 1, true, false)},
        {"Art:pics", "dusk.pic", Picture(24, 6, 3, false, false)},
        {"Art:cels", "hero.set", Set({PatternCel(3, 2, 1), PatternCel(9, 3, 5), PatternCel(2, 7, 2)})},
        {"Noise:", "bang.snd", Sound(9)},
    };
    host.AddFiles(flickwright::format::LayOutVolumeTree({{"Art", "/art"}, {"Noise", "/noise"}}, files));
    host.AddFile("movie", LargeMovie());
    host.QueueAnswer("/art");
    host.QueueAnswer("/noise");
}

class AllocationSweepTest : public fwtest::MovieOpenTest {
protected:
    // Opens the large movie on a fresh host with the `failing`-th allocation
    // made to fail (0: none).
    Movie* OpenLargeMovie(size_t failing) {
        host().Reset();
        AddLargeMovieFiles(host());
        hook::ResetAllocationHook();
        hook::FailAllocationNumber(failing);
        Movie* movie = flickwright::OpenVideo("movie", &stream_);
        hook::ResetAllocationHook();
        return movie;
    }
};

TEST_F(AllocationSweepTest, LargeMovieOpensAfterAFailureAtAnyAllocation) {
    // The movie as its records describe it.
    uint32_t ticks = 0;
    int placements = 0;
    for (int f = 1; f <= kFrames; ++f) {
        ticks += f % 9 < 6 ? 6u : static_cast<uint32_t>(f % 9);
        if (PlacesCels(f)) placements += 3;
    }

    host().Reset();
    AddLargeMovieFiles(host());
    movie_ = flickwright::OpenVideo("movie", &stream_);
    ASSERT_NE(movie_, nullptr);
    const size_t allocations = hook::GetAllocationStats().allocationsMade;
    // The fixture holds what it is meant to: every placement is a block.
    ASSERT_GT(allocations, static_cast<size_t>(placements));
    Close();

    StreamInfo untouched;
    std::memset(&untouched, 0xEE, sizeof untouched);
    untouched.openArgument = 0;
    size_t failing = 1;
    for (; failing <= allocations + 1; ++failing) {
        SCOPED_TRACE(failing);
        stream_ = untouched;
        movie_ = OpenLargeMovie(failing);
        if (movie_ != nullptr) break;
        ASSERT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
        ASSERT_EQ(host().openHandles(), 0u);
        ASSERT_EQ(host().badHandleUses(), 0u);
        // A failed open tells the host nothing.
        ASSERT_EQ(std::memcmp(&stream_, &untouched, sizeof untouched), 0);
    }
    // Every allocation of the open is needed: the movie opened only once
    // none of them failed.
    EXPECT_EQ(failing, allocations + 1);
    ASSERT_NE(movie_, nullptr);
    EXPECT_EQ(movie_->backdropCount, 4u);
    EXPECT_EQ(movie_->celSetCount, 3u);
    EXPECT_EQ(movie_->sampleCount, 3u);
    EXPECT_EQ(movie_->frameCount, kFrames);
    EXPECT_EQ(movie_->totalMs, 20u * ticks);
    EXPECT_EQ(stream_.lengthMs, 20u * ticks);
    EXPECT_EQ(stream_.width, 16u);  // the first picture loaded, the linked sky
    EXPECT_EQ(stream_.height, 2u);
    EXPECT_EQ(host().prompts().size(), 2u);
    int placed = 0;
    for (int f = 0; f <= kFrames; ++f) {
        for (const flickwright::CelPlacement* p : movie_->frames[f].layers) {
            for (; p != nullptr; p = p->next) ++placed;
        }
    }
    EXPECT_EQ(placed, placements);
    // The first set placed, at frame 1, is set 1 (5 × 4, then 1 × 1).
    ASSERT_NE(movie_->frames[1].layers[1], nullptr);
    EXPECT_EQ(movie_->frames[1].layers[1]->width, 5);
    EXPECT_EQ(movie_->frames[1].layers[1]->x, 1 + 0);
}

// A movie of 7 + 7 + 6 ticks: 400 ms.
std::vector<uint8_t> ShortMovie() {
    MovieWriter writer;
    writer.FrameCount(3).FrameSelect(1).Duration(7).FrameSelect(2).Duration(7).FrameSelect(3).Duration(6).End();
    return writer.Take();
}

struct Delivered {
    double time;
    int32_t stream;
    bool operator==(const Delivered&) const = default;
};

// The packets of a movie of `totalMs`: a pair at each time of the clock, a
// running sum of 0.04 steps, while its whole milliseconds lie below the end.
std::vector<Delivered> PacketsByTheClockRule(uint32_t totalMs) {
    std::vector<Delivered> packets;
    for (double clock = 0.0; static_cast<uint32_t>(clock * 1000.0) < totalMs; clock += 0.04) {
        packets.push_back({clock, 0});
        packets.push_back({clock, 1});
    }
    return packets;
}

// Asks for a packet while the `n`-th allocation from now fails, for n = 1,
// 2, ... until the call gets through. Each failed call returns -2 and leaves
// the clock, the phase, `info` and the live blocks as they were.
int32_t NextPacketThroughFailures(Movie& movie, PacketInfo& info) {
    for (size_t n = 1;; ++n) {
        const double clock = movie.clockSeconds;
        const int32_t phase = movie.packetPhase;
        const size_t live = hook::GetAllocationStats().liveBlocks;
        PacketInfo before = info;
        hook::FailAllocationNumber(n);
        const int32_t result = flickwright::NextPacket(movie, info);
        hook::ResetAllocationHook();
        if (result != -2) {
            // The packet is the one allocation of a call.
            EXPECT_EQ(n, 2u);
            return result;
        }
        EXPECT_EQ(movie.clockSeconds, clock);
        EXPECT_EQ(movie.packetPhase, phase);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, live);
    }
}

// The movie being played and which calls of NextPacket run through
// failures, for the entry the playback loop calls: a plain function, as a
// host holds it.
Movie* gPlayedMovie = nullptr;
size_t gFailingEvery = 1;
size_t gCalls = 0;

int32_t NextPacketFailingEveryKth(::Movie*, PacketInfo* info) {
    ++gCalls;
    // The call that finds the end fails too when its turn comes: it
    // allocates before it looks at the clock.
    const int32_t result = gCalls % gFailingEvery == 0 ? NextPacketThroughFailures(*gPlayedMovie, *info)
                                                       : flickwright::NextPacket(*gPlayedMovie, *info);
    if (result == 0) {
        EXPECT_EQ(flickwright::PacketTime(info->data), info->time);
    }
    return result;
}

// Keeps the time and stream of every packet the loop hands over, and has
// enough once more arrived than the clock allows, so a movie that never
// ends cannot hang the test.
class DeliveredSink final : public flickwright::player::Sink {
public:
    explicit DeliveredSink(size_t expected) : expected_(expected) {}

    bool Open(const flickwright::player::StreamDescription&) override { return true; }
    flickwright::player::SinkStatus TakePicture(const flickwright::player::Picture& picture) override {
        return Take({picture.time, 0});
    }
    flickwright::player::SinkStatus TakeSound(const flickwright::player::SoundBuffer& sound) override {
        return Take({sound.time, 1});
    }
    bool Commit() override { return true; }
    void Abandon() override {}

    std::vector<Delivered> delivered;

private:
    flickwright::player::SinkStatus Take(Delivered packet) {
        delivered.push_back(packet);
        return delivered.size() > expected_ ? flickwright::player::SinkStatus::kDone
                                            : flickwright::player::SinkStatus::kContinue;
    }
    size_t expected_;
};

TEST_F(AllocationSweepTest, PlaybackRecoversFromFailuresAtEveryKthPacket) {
    const std::vector<Delivered> expected = PacketsByTheClockRule(400);
    // The sum's tenth step lands just below 0.4, so a movie of 400 ms gets
    // an eleventh pair.
    ASSERT_EQ(expected.size(), 22u);
    flickwright::player::PluginEntries plugin = fwtest::LinkedPlugin();
    plugin.nextPacket = &NextPacketFailingEveryKth;
    for (const size_t k : {1u, 2u, 3u, 7u, 22u, 23u}) {
        SCOPED_TRACE(k);
        Restart();
        ASSERT_NE(Open(ShortMovie()), nullptr);
        const size_t liveWithMovie = hook::GetAllocationStats().liveBlocks;
        gPlayedMovie = movie_;
        gFailingEvery = k;
        gCalls = 0;
        DeliveredSink sink(expected.size());
        // The exported entries take the plugin's record under the host's
        // opaque name.
        const flickwright::player::PlaybackResult result = flickwright::player::PlayMovie(
            plugin, reinterpret_cast<::Movie*>(movie_), flickwright::player::DescribeStream(stream_), {}, sink);
        gPlayedMovie = nullptr;
        EXPECT_EQ(result.end, flickwright::player::PlaybackEnd::kEndOfStream);
        EXPECT_EQ(result.lastResult, -1);
        EXPECT_EQ(gCalls, expected.size() + 1);
        EXPECT_EQ(sink.delivered, expected);
        PacketInfo info{};
        EXPECT_EQ(flickwright::NextPacket(*movie_, info), -1);
        EXPECT_EQ(hook::GetAllocationStats().liveBlocks, liveWithMovie);
    }
}

class CelSetSweepTest : public fwtest::ResourceLoaderTest {};

// A set's blocks come one cel at a time: the set record, then per cel its
// record and its pixels, and the decoder's buffers when the cel needs more
// than the open keeps (the first cel both, a larger BODY a larger source).
// Whichever fails, the set stays counted with the cels made so far, and the
// cels before it are whole.
TEST_F(CelSetSweepTest, EveryAllocationOfAManyCelSetFailsAtItsCel) {
    const std::vector<CelImage> images = {PatternCel(3, 2, 1), PatternCel(9, 3, 5), PatternCel(2, 7, 2),
                                          PatternCel(4, 2, 3)};
    const std::vector<uint8_t> file = Set(images);
    enum class Block { kRecord, kPixels, kSource, kRows };
    struct Allocation {
        size_t cel;
        Block block;
    };
    // The set record is allocation 1; these follow it.
    std::vector<Allocation> order;
    size_t largestBody = 0;
    for (size_t c = 0; c < images.size(); ++c) {
        order.push_back({c, Block::kRecord});
        order.push_back({c, Block::kPixels});
        const size_t body = flickwright::format::CelBody(images[c]).size();
        if (c == 0 || body > largestBody) order.push_back({c, Block::kSource});
        if (c == 0) order.push_back({c, Block::kRows});
        largestBody = std::max(largestBody, body);
    }
    // The BODYs grow, then the last one is smaller (30, 45, 105 and 30
    // bytes): three source blocks, one row buffer.
    ASSERT_EQ(order.size(), 2 * images.size() + 3 + 1);
    const size_t allocations = 1 + order.size();
    for (size_t failing = 1; failing <= allocations + 1; ++failing) {
        SCOPED_TRACE(failing);
        Restart();
        const FwFileHandle handle = OpenBytes(file);
        hook::FailAllocationNumber(failing);
        const int32_t result = flickwright::LoadCelSet(movie(), handle);
        hook::ResetAllocationHook();
        if (failing == 1) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(movie().celSetCount, 0u);
            EXPECT_EQ(movie().celSets, nullptr);
            continue;
        }
        EXPECT_EQ(movie().celSetCount, 1u);
        ASSERT_NE(movie().celSets, nullptr);
        const flickwright::CelSet& set = *movie().celSets;
        size_t whole = images.size();
        if (failing > allocations) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(set.celCount, images.size());
        } else {
            EXPECT_EQ(result, 0);
            const Allocation failed = order[failing - 2];
            whole = failed.cel;
            EXPECT_EQ(set.celCount, failed.block == Block::kRecord ? failed.cel : failed.cel + 1);
            if (failed.block != Block::kRecord) {
                const Cel* cel = NthRecord(set.cels, static_cast<uint32_t>(failed.cel));
                ASSERT_NE(cel, nullptr);
                EXPECT_EQ(cel->width, images[failed.cel].width);
                EXPECT_EQ(cel->pixels != nullptr, failed.block != Block::kPixels);
                EXPECT_EQ(cel->next, nullptr);
            }
        }
        // The cels before the failing one are decoded in full.
        for (size_t i = 0; i < whole; ++i) {
            const Cel* cel = NthRecord(set.cels, static_cast<uint32_t>(i));
            ASSERT_NE(cel, nullptr);
            ASSERT_NE(cel->pixels, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(cel->pixels, cel->pixels + images[i].indices.size()), images[i].indices)
                << i;
        }
    }
}

}  // namespace

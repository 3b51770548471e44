// The one teardown releases a movie in any state of construction.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "memory_host.h"
#include "movie/teardown.h"
#include "support/allocation.h"

namespace {

using namespace flickwright;
using flickwright::Movie;
namespace hook = flickwright::allocation_hook;

// Gives each test a fresh allocation count and an empty in-memory host, so a test can build a
// movie by hand, tear it down and compare the live blocks with an absolute zero.
class TeardownTest : public ::testing::Test {
protected:
    void SetUp() override {
        hook::ResetAllocationHook();
        fwtest::MemoryHost::Instance().Reset();
        // The host table has to be in place before a test calls OpenFile, which opens the file
        // that AddFile put into the memory host.
        KeepHostApi(fwtest::MemoryHost::Instance().table());
    }
    static size_t LiveBlocks() { return hook::GetAllocationStats().liveBlocks; }
};

TEST_F(TeardownTest, JustCreatedMovieClosesItsFileAndLeavesNothing) {
    fwtest::MemoryHost::Instance().AddFile("movie", {1});
    Movie* movie = AllocateRecord<Movie>();
    ASSERT_NE(movie, nullptr);
    movie->fileHandle = OpenFile("movie", 0, 0);
    // Without a real handle here, the openHandles check at the end would pass even if CloseVideo
    // closed nothing.
    ASSERT_NE(movie->fileHandle, 0u);
    CloseVideo(movie);
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(fwtest::MemoryHost::Instance().openHandles(), 0u);
}

TEST_F(TeardownTest, ReleasesOwnedRecordsOnceAndLeavesBorrowedOnes) {
    Movie* movie = AllocateRecord<Movie>();
    movie->blankBackdrop = AllocateRecord<Backdrop>();
    Backdrop* backdrop = AllocateRecord<Backdrop>();
    backdrop->pixels = static_cast<uint8_t*>(AllocateZeroed(16));
    AppendRecord(movie->backdrops, backdrop);
    AppendRecord(movie->backdrops, AllocateRecord<Backdrop>());  // no pixels
    SoundSample* sample = AllocateRecord<SoundSample>();
    sample->data = static_cast<int8_t*>(AllocateZeroed(10));
    AppendRecord(movie->samples, sample);
    CelSet* set = AllocateRecord<CelSet>();
    Cel* cel = AllocateRecord<Cel>();
    cel->pixels = static_cast<uint8_t*>(AllocateZeroed(4));
    AppendRecord(set->cels, cel);
    AppendRecord(set->cels, AllocateRecord<Cel>());
    AppendRecord(movie->celSets, set);
    movie->frameCount = 2;
    // The table has one entry more than frameCount: 2 frames take entries 0 to 2, and the loop
    // fills all three so that a teardown stopping at frameCount would leak the last one's
    // placements.
    movie->frames = AllocateArray<MovieFrame>(3);
    for (int i = 0; i <= 2; ++i) {
        MovieFrame& frame = movie->frames[i];
        frame.backdrop = backdrop;  // borrowed by every frame
        for (int copy = 0; copy < 2; ++copy) {
            CelPlacement* placement = AllocateRecord<CelPlacement>();
            placement->pixels = cel->pixels;  // borrowed
            // Each placement is pushed at the head of its list, so entry i ends with a chain of
            // two in layer i. Freeing all six takes a walk over both the layers and the next
            // links.
            placement->next = frame.layers[i];
            frame.layers[i] = placement;
        }
        frame.sounds[0] = sample;
    }
    movie->frames[0].scroll = AllocateRecord<ScrollMotion>();
    movie->frames[0].paletteRgb = static_cast<uint8_t*>(AllocateZeroed(96));
    movie->frames[0].paletteOwned = 1;
    // This points into the backdrop's own record, not at a block of its own; paletteOwned is what
    // tells it from the palette of entry 0.
    movie->frames[1].paletteRgb = &backdrop->colors[0][0];  // borrowed
    movie->frames[1].paletteOwned = 0;
    AppendRecord(movie->volumeMappings, AllocateRecord<VolumeMapping>());
    AppendRecord(movie->volumeMappings, AllocateRecord<VolumeMapping>());
    movie->canvas = static_cast<uint8_t*>(AllocateZeroed(16));
    // The channel and the cycle range only point into the sample's data and the frame table, which
    // are released through their owners.
    movie->channels[0].data = sample->data;
    movie->cycleRanges[0] = &movie->frames[1].cycles[0];

    CloseVideo(movie);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(TeardownTest, FrameCountWithoutTableIsSkipped) {
    Movie* movie = AllocateRecord<Movie>();
    movie->frameCount = 65535;  // the table's allocation failed
    CloseVideo(movie);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(TeardownTest, ReplacedFrameTableGoesWithWhatItsEntriesOwn) {
    MovieFrame* frames = AllocateArray<MovieFrame>(1);
    frames[0].scroll = AllocateRecord<ScrollMotion>();
    frames[0].layers[15] = AllocateRecord<CelPlacement>();
    // The second argument is the frame count, not the number of entries: 0 still covers entry 0.
    // The table itself must go too for the count to reach zero.
    ReleaseFrameTable(frames, 0);
    EXPECT_EQ(LiveBlocks(), 0u);
}

}  // namespace

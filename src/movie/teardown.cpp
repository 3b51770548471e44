/*
 * Frees a movie by walking each of its lists and tables, releasing what a record owns before the
 * record itself. CloseVideo drives the walk and hands the frames to ReleaseFrameTable, which also
 * works on a table alone.
 */
#include "movie/teardown.h"

#include "host/host_services.h"
#include "support/allocation.h"

namespace flickwright {

namespace {

// Releases a list linked through `next`, taking each link before its record
// goes, with `releaseOwned` freeing what a record owns.
template <typename Record, typename ReleaseOwned>
void ReleaseList(Record* head, ReleaseOwned releaseOwned) noexcept {
    while (head != nullptr) {
        Record* next = head->next;
        releaseOwned(*head);
        ReleaseBlock(head);
        head = next;
    }
}

template <typename Record>
void ReleaseList(Record* head) noexcept {
    ReleaseList(head, [](Record&) noexcept {});
}

void ReleaseFrame(MovieFrame& frame) noexcept {
    for (CelPlacement* layer : frame.layers) ReleaseList(layer);
    ReleaseBlock(frame.scroll);
    // With paletteOwned at 0 the frame only borrows its colour table, so the table must not be
    // released through it.
    if (frame.paletteOwned != 0) ReleaseBlock(frame.paletteRgb);
}

}  // namespace

void ReleaseFrameTable(MovieFrame* frames, int32_t frameCount) noexcept {
    if (frames == nullptr) return;
    // The bound is inclusive: a frameCount of 3 releases entries 0 to 3. The 64-bit counter cannot
    // overflow even at the largest frameCount.
    for (int64_t i = 0; i <= frameCount; ++i) ReleaseFrame(frames[i]);
    ReleaseBlock(frames);
}

void CloseVideo(Movie* movie) noexcept {
    if (movie == nullptr) return;
    ReleaseBlock(movie->blankBackdrop);
    ReleaseList(movie->backdrops, [](Backdrop& backdrop) noexcept { ReleaseBlock(backdrop.pixels); });
    ReleaseList(movie->samples, [](SoundSample& sample) noexcept { ReleaseBlock(sample.data); });
    ReleaseList(movie->celSets, [](CelSet& set) noexcept {
        ReleaseList(set.cels, [](Cel& cel) noexcept { ReleaseBlock(cel.pixels); });
    });
    // ReleaseFrame never follows a frame's backdrop or sound pointers, so those lists can go
    // first.
    ReleaseFrameTable(movie->frames, movie->frameCount);
    ReleaseList(movie->volumeMappings);
    ReleaseBlock(movie->canvas);
    if (movie->fileHandle != 0) HostClose(movie->fileHandle);
    ReleaseBlock(movie->frameEnds);
    ReleasePlanarWork(movie->planarWork);
    ReleaseBlock(movie->paletteFrames);
    ReleaseBlock(movie);
}

}  // namespace flickwright

// The Movie record: everything the plugin knows about one open movie file.
//
// A Movie is created zero-filled and every owning pointer in it is at every
// moment either null or the owner of what it points to, so the one teardown
// (CloseVideo) can release a movie in any state of construction.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "resources/backdrop.h"
#include "resources/cel_set.h"
#include "resources/planar_decoder.h"
#include "resources/reference_resolution.h"
#include "resources/sound_sample.h"
#include "support/allocation.h"

namespace flickwright {

inline constexpr int kLayerCount = 16;
inline constexpr int kChannelCount = 4;
inline constexpr int kCycleSlotCount = 4;
inline constexpr int kPaletteSize = 256;
inline constexpr int kFramePaletteColors = 32;

// Frame display times count ticks of 1/50 second.
inline constexpr uint32_t kMsPerTick = 20;

// The canvas of a movie without backdrops.
inline constexpr uint32_t kDefaultWidth = 352;
inline constexpr uint32_t kDefaultHeight = 240;

// One cel drawn in one layer of one frame.
struct CelPlacement {
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
    const uint8_t* pixels;  // the Cel's pixels, borrowed
    CelPlacement* next;
};

// A backdrop scroll that starts at a frame.
struct ScrollMotion {
    int32_t horizontal;  // 1 along x by the backdrop's width, 0 along y by its height
    int32_t speed;
    int32_t maxSpeed;
    int32_t acceleration;
};

// Colour-cycling modes of a CycleRange.
enum : int32_t {
    kCycleStart = 1,
    kCycleStop = 2,
};

struct CycleRange {
    int32_t low;   // unsigned 16-bit value: first palette index
    int32_t high;  // unsigned 16-bit value: last palette index
    int32_t reverse;
    int32_t mode;  // kCycleStart, kCycleStop, anything else: no change
};

struct MovieFrame {
    Backdrop* backdrop;    // borrowed; null only before the first backdrop choice
    ScrollMotion* scroll;  // owned
    int32_t scrollX;
    int32_t scrollY;
    CelPlacement* layers[kLayerCount];  // owned lists; a new placement goes to the front
    int32_t durationTicks;              // ticks of 20 ms
    uint8_t* paletteRgb;                // paletteCount × (R, G, B); owned when paletteOwned is 1
    int32_t paletteCount;
    int32_t paletteOwned;
    SoundSample* sounds[kChannelCount];  // borrowed
    uint16_t soundRates[kChannelCount];
    uint8_t soundVolumes[kChannelCount];
    CycleRange cycles[kCycleSlotCount];
};

// The state of one sound channel; all zero is idle.
struct AudioChannel {
    const int8_t* data;  // borrowed from a SoundSample; null: idle
    uint32_t length;
    uint32_t rate;
    double position;
    double step;
    int32_t gain;
    int32_t triggerFrame;  // the frame that started the sound; 0: none
};

struct Movie {
    FwFileHandle fileHandle;  // the movie file while it is read; 0 at all other times
    uint8_t* canvas;          // width × height palette indices
    uint32_t palette[kPaletteSize];
    uint32_t totalMs;
    uint32_t width;
    uint32_t height;
    uint32_t backdropCount;
    uint32_t sampleCount;
    uint32_t celSetCount;
    int32_t frameCount;
    double clockSeconds;
    int32_t packetPhase;
    MovieFrame* frames;  // frameCount + 1 entries
    Backdrop* backdrops;
    SoundSample* samples;
    CelSet* celSets;
    Backdrop* blankBackdrop;
    CycleRange* cycleRanges[kCycleSlotCount];  // point into frames[].cycles
    AudioChannel channels[kChannelCount];
    VolumeMapping* volumeMappings;

    // The resources of each list by number, borrowed: entry n is resource
    // n. Records pick resources here, and a new one is appended after the
    // last entry, without walking the list.
    Backdrop* backdropByNumber[kMaxResourcesPerKind];
    SoundSample* sampleByNumber[kMaxResourcesPerKind];
    CelSet* celSetByNumber[kMaxResourcesPerKind];

    // What this movie may still allocate while it opens (set to
    // kMovieBudgetBytes when the record is made); every allocation of the
    // open is charged to it.
    AllocationBudget budget;

    // The planar decoder's work buffers, kept from one picture to the next
    // while the movie opens and charged to the budget at their high-water
    // mark; released before OpenVideo returns.
    PlanarWork planarWork;

    // The frame table's indexes (movie/frame_index.h), built once the table
    // is complete; every opened movie has both, except that a movie of at
    // most one frame needs no lookup index. Owned; null when none was built.
    //
    // For finding the frame shown at a time: entry i - 1 holds the largest
    // end time, in 32-bit wrapped ms, among frames 1 to i, for i = 1 to
    // frameCount - 1; after those entries, in the same block, the upper
    // levels of a search tree over them. frameEndCount is the number of end
    // times, 0 without an index.
    uint32_t* frameEnds;
    int32_t frameEndCount;

    // For seeking: entry i holds the frame whose colour table a seek to
    // frame i loads, the last one from frame 1 to i that carries a 32-colour
    // table (for i = 0, entry 0 itself), or -1 when none does; frameCount + 1
    // entries. paletteFrameCount is the frameCount it was built for.
    int32_t* paletteFrames;
    int32_t paletteFrameCount;
};

// Whether a frame's colour table can be loaded into the movie palette: only
// a table of exactly 32 colours ever is.
inline bool CarriesFramePalette(const MovieFrame& frame) noexcept {
    return frame.paletteRgb != nullptr && frame.paletteCount == kFramePaletteColors;
}

// A new zero-filled movie record with its whole allocation budget, as every
// open starts one; null when memory ran out.
inline Movie* AllocateMovie() noexcept {
    Movie* movie = AllocateRecord<Movie>();
    if (movie != nullptr) movie->budget.remaining = kMovieBudgetBytes;
    return movie;
}

// The record `index` places after `head` in a list linked through `next`,
// or null when the list is shorter.
template <typename Record>
Record* NthRecord(Record* head, uint32_t index) noexcept {
    Record* record = head;
    for (uint32_t i = 0; record != nullptr && i < index; ++i) record = record->next;
    return record;
}

// The last record of a list linked through `next`, or null for an empty list.
template <typename Record>
Record* LastRecord(Record* head) noexcept {
    if (head == nullptr) return nullptr;
    while (head->next != nullptr) head = head->next;
    return head;
}

// Appends `record` at the tail of the list headed by `head`.
template <typename Record>
void AppendRecord(Record*& head, Record* record) noexcept {
    if (Record* last = LastRecord(head)) {
        last->next = record;
    } else {
        head = record;
    }
}

// Appends `record` to a list whose records `byNumber` also holds in order,
// and counts it; the caller has checked the count against its cap. A list
// whose count was set without numbering its records (as tests set it) is
// walked to its end instead.
template <typename Record>
void AppendNumbered(Record*& head, Record** byNumber, uint32_t& count, Record* record) noexcept {
    if (Record* last = count == 0 ? nullptr : byNumber[count - 1]) {
        last->next = record;
    } else {
        AppendRecord(head, record);
    }
    byNumber[count++] = record;
}

// A new zero-filled resource record appended to its list and counted. This
// comes before any byte of the resource's file is read, so resource numbers
// follow the order of the movie's references whatever the file holds. Null
// when the kind is at its cap or memory ran out.
template <typename Record>
Record* AppendNewResource(Movie& movie, Record*& head, Record** byNumber, uint32_t& count) noexcept {
    if (count >= kMaxResourcesPerKind) {
        ReportLimitReached(Limit::kResourcesPerKind);
        return nullptr;
    }
    Record* record = AllocateRecord<Record>(&movie.budget);
    if (record == nullptr) return nullptr;
    AppendNumbered(head, byNumber, count, record);
    return record;
}

}  // namespace flickwright

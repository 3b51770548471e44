/*
 * Opens a movie with the plugin's own code and turns the resulting structures into plain records
 * that outlive it. InspectMovie puts an observer in place, opens the movie, and either explains
 * the failure or runs the List functions over the movie's linked lists and frames. What the movie
 * structures don't supply, such as origins, colour maps and sound periods, comes from the
 * observer's notes, matched by position in the list. Frames refer to resources by pointer, and
 * these are turned into list numbers here.
 */
#include "inspect/inspection.h"

#include <cstdint>

#include "files/printable_text.h"
#include "inspect/observed_open.h"
#include "movie/frame_index.h"
#include "movie/movie.h"
#include "movie/movie_reader.h"
#include "movie/teardown.h"
#include "playback/packet_clock.h"
#include "support/inspection_hook.h"
#include "support/limits.h"

namespace flickwright::inspect {

namespace {

// The position of `record` in the list headed by `head`.
template <typename Record>
std::optional<uint32_t> IndexOf(const Record* head, const void* record) {
    // Compares addresses, not contents. A null `record` matches nothing, as the loop ends before
    // `entry` is null, so it gives an empty result.
    uint32_t index = 0;
    for (const Record* entry = head; entry != nullptr; entry = entry->next, ++index) {
        if (entry == record) return index;
    }
    return std::nullopt;
}

ResourceOrigin OriginOf(const OpenNotes& notes, ResourceKind kind, size_t index) {
    const std::vector<ResourceOrigin>& origins = notes.origins[static_cast<size_t>(kind)];
    // Notes are matched by list position; a resource without a note gets a default origin, neither
    // embedded nor linked to any path.
    return index < origins.size() ? origins[index] : ResourceOrigin{};
}

// The shift rounds down: 1.5 MiB of bytes reads as "1 MiB".
std::string Mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The README's names for the caps.
LimitReached NameLimit(Limit limit) {
    switch (limit) {
        case Limit::kAllocationBytes: return {"one allocation", Mebibytes(kMaxAllocationBytes)};
        case Limit::kPictureArea:
            return {"picture area (backdrop or cel)", std::to_string(kMaxPictureArea) + " pixels"};
        case Limit::kMovieBudget: return {"everything allocated while one movie opens", Mebibytes(kMovieBudgetBytes)};
        case Limit::kResourcesPerKind: return {"resources of one kind per movie", std::to_string(kMaxResourcesPerKind)};
        case Limit::kCelsPerSet: return {"cels per set file", std::to_string(kMaxCelsPerSet)};
        case Limit::kCelCoverage:
            return {"cel pixels that one frame draws, each cel clipped to the canvas",
                    std::to_string(kMaxCelCoverage) + " × the canvas area"};
    }
    // Reached only for a value outside the cases above, which is possible because the caller casts
    // the noted number to Limit.
    return {"an unnamed cap", "?"};
}

// A copy of the `count` bytes at `bytes`; none for a null block.
template <typename Byte>
std::vector<uint8_t> CopyBytes(const Byte* bytes, size_t count) {
    if (bytes == nullptr) return {};
    // Reading through uint8_t keeps the bits as they are, so a signed sample of -1 comes out as
    // 0xFF.
    const auto* first = reinterpret_cast<const uint8_t*>(bytes);
    return {first, first + count};
}

std::vector<BackdropEntry> ListBackdrops(const Movie& movie, const OpenNotes& notes, Contents contents) {
    std::vector<BackdropEntry> entries;
    for (const Backdrop* backdrop = movie.backdrops; backdrop != nullptr; backdrop = backdrop->next) {
        BackdropEntry entry;
        entry.width = backdrop->width;
        entry.height = backdrop->height;
        entry.planes = backdrop->nPlanes;
        entry.compression = backdrop->compression;
        entry.masking = backdrop->masking;
        for (uint32_t i = 0; i < backdrop->colorCount; ++i) {
            entry.colors.push_back({backdrop->colors[i][0], backdrop->colors[i][1], backdrop->colors[i][2]});
        }
        entry.aspect = {backdrop->xAspect, backdrop->yAspect};
        entry.hasPixels = backdrop->pixels != nullptr;
        // Widening the first factor makes the whole product a size_t, rather than a narrower type
        // that could overflow.
        const size_t area = size_t{backdrop->width} * backdrop->height;
        if (entry.hasPixels) {
            for (size_t i = 0; i < area; ++i) ++entry.indexCounts[backdrop->pixels[i]];
        }
        if (contents == Contents::kKept) entry.pixels = CopyBytes(backdrop->pixels, area);
        // The entry isn't in the list yet, so the size is this backdrop's own number, counted from
        // 0. The cel sets and samples below are numbered in the same way.
        entry.origin = OriginOf(notes, ResourceKind::kBackdrop, entries.size());
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<CelSetEntry> ListCelSets(const Movie& movie, const OpenNotes& notes, Contents contents) {
    std::vector<CelSetEntry> entries;
    for (const CelSet* set = movie.celSets; set != nullptr; set = set->next) {
        CelSetEntry entry;
        for (const Cel* cel = set->cels; cel != nullptr; cel = cel->next) {
            // The reference points into entry.cels and may dangle once the next cel is added, so
            // it is used only within this pass.
            CelEntry& celEntry = entry.cels.emplace_back();
            celEntry = {cel->width, cel->height, cel->xOffset, cel->yOffset, {}};
            if (contents == Contents::kKept) celEntry.pixels = CopyBytes(cel->pixels, size_t{cel->width} * cel->height);
        }
        const size_t number = entries.size();
        if (number < notes.celSetColors.size()) entry.colors = notes.celSetColors[number];
        entry.origin = OriginOf(notes, ResourceKind::kCelSet, number);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<SampleEntry> ListSamples(const Movie& movie, const OpenNotes& notes, Contents contents) {
    std::vector<SampleEntry> entries;
    for (const SoundSample* sample = movie.samples; sample != nullptr; sample = sample->next) {
        SampleEntry entry;
        entry.length = sample->length;
        entry.rate = sample->samplesPerSec;
        const size_t number = entries.size();
        if (number < notes.periods.size()) entry.periods = notes.periods[number];
        if (contents == Contents::kKept) entry.data = CopyBytes(sample->data, sample->length);
        entry.origin = OriginOf(notes, ResourceKind::kSound, number);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Which frames the video packets show when the movie plays from the start:
// the packet clock as the plugin runs it, looking a frame up only when the
// clock leaves the frame it is in (frame i ends at entry i - 1 of the
// lookup index; the last frame never ends), so a long movie costs one
// addition per packet.
std::vector<bool> FindShownFrames(const Movie& movie) {
    // Frames are numbered from 1, so the extra element lets a frame's number serve directly as its
    // index.
    std::vector<bool> shown(static_cast<size_t>(movie.frameCount) + 1, false);
    // No frame yet: -1 forces a lookup for the first packet.
    int32_t current = -1;
    uint32_t leaves = 0;
    for (double clock = 0.0;; clock += kPacketStepSeconds) {
        const uint32_t ms = SecondsToMs(clock);
        if (ms >= movie.totalMs) break;
        // If frame 1 ends at 200 ms, packets before 200 stay in it and skip the lookup; the first
        // at 200 or later looks up again. A frame that begins and ends between two packets is
        // never looked up and stays false.
        if (current >= 0 && ms < leaves) continue;
        current = LookupFrame(movie, ms);
        shown[static_cast<size_t>(current)] = true;
        const bool last = current == movie.frameCount || movie.frameEnds == nullptr;
        // UINT32_MAX keeps the last frame current until the clock reaches the movie's total
        // length.
        leaves = last ? UINT32_MAX : movie.frameEnds[current - 1];
    }
    return shown;
}

// Finds where a frame's colours came from by comparing table addresses: a frame without a record
// of its own points straight at the table inside a backdrop. Ownership is tested before any
// address, and the blank backdrop before the list.
void DescribeFramePalette(const Movie& movie, const MovieFrame& frame, FrameEntry& entry) {
    if (frame.paletteRgb == nullptr) return;
    entry.paletteColors = static_cast<uint32_t>(frame.paletteCount);
    if (frame.paletteOwned != 0) {
        entry.palette = PaletteSource::kRecord;
        return;
    }
    entry.palette = PaletteSource::kBackdrop;
    if (movie.blankBackdrop != nullptr && frame.paletteRgb == &movie.blankBackdrop->colors[0][0]) {
        entry.paletteBackdropBlank = true;
        return;
    }
    for (const Backdrop* backdrop = movie.backdrops; backdrop != nullptr; backdrop = backdrop->next) {
        if (frame.paletteRgb == &backdrop->colors[0][0]) break;
        // Counts the backdrops passed before the match, so a table in the third one gives 2.
        ++entry.paletteBackdrop;
    }
}

FrameEntry DescribeFrame(const Movie& movie, int32_t number) {
    const MovieFrame& frame = movie.frames[number];
    FrameEntry entry;
    entry.number = static_cast<uint32_t>(number);
    // Without the null test, a frame with no backdrop in a movie with no blank one would compare
    // equal and be called blank. Such a frame fails the search below too and stays kNone.
    if (frame.backdrop == movie.blankBackdrop && frame.backdrop != nullptr) {
        entry.backdropChoice = BackdropChoice::kBlank;
    } else if (const auto index = IndexOf(movie.backdrops, frame.backdrop)) {
        entry.backdropChoice = BackdropChoice::kPicture;
        entry.backdrop = *index;
    }
    for (size_t layer = 0; layer < kLayers; ++layer) {
        for (const CelPlacement* placement = frame.layers[layer]; placement != nullptr; placement = placement->next) {
            ++entry.celsPerLayer[layer];
        }
    }
    DescribeFramePalette(movie, frame, entry);
    for (size_t slot = 0; slot < entry.cycles.size(); ++slot) {
        const CycleRange& range = frame.cycles[slot];
        // A mode that is neither start nor stop leaves both flags false, yet still counts as
        // cycling below if it isn't 0.
        entry.cycles[slot] = {range.low, range.high, range.mode == kCycleStart, range.mode == kCycleStop};
        // A colour-cycling record sets every slot, and leaves none at 0.
        if (range.mode != 0) entry.cycling = true;
    }
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        // A null entry means that this frame starts nothing on the channel.
        if (frame.sounds[channel] == nullptr) continue;
        entry.sounds.push_back({channel, IndexOf(movie.samples, frame.sounds[channel]).value_or(0),
                                frame.soundRates[channel], frame.soundVolumes[channel]});
    }
    entry.durationMs = kMsPerTick * static_cast<uint32_t>(frame.durationTicks);
    return entry;
}

std::vector<FrameEntry> ListFrames(const Movie& movie) {
    // The packet walk covers the whole movie, so it runs once, before the frames are described.
    const std::vector<bool> shown = FindShownFrames(movie);
    std::vector<FrameEntry> entries;
    for (int32_t number = 1; number <= movie.frameCount; ++number) {
        entries.push_back(DescribeFrame(movie, number));
        entries.back().shown = shown[static_cast<size_t>(number)];
    }
    return entries;
}

}  // namespace

Inspection InspectMovie(const std::string& movie, const posix_host::VolumeAnswers& answers, Contents contents) {
    posix_host::VolumeRequester volumes(answers, posix_host::VolumeSources::kAnswersOnly, {});
    return InspectMovie(movie, volumes, contents);
}

Inspection InspectMovie(const std::string& movie, posix_host::VolumeRequester& volumes, Contents contents) {
    Inspection inspection;
    // Must be set up before the open so that it can observe it, and must outlive the listing
    // below, since `notes` refers into it.
    ObservedOpen observed(movie, volumes);
    StreamInfo stream{};
    const MovieGuard opened(flickwright::OpenVideo(movie.c_str(), &stream));
    const OpenNotes& notes = observed.notes();
    // Copied before the outcome is examined, so a failed open still reports which volumes were
    // asked for.
    inspection.volumes = notes.volumes;
    if (!opened) {
        // A noted limit names the cap that stopped the open; any other failure gets only the
        // general message.
        if (notes.limit) {
            inspection.limit = NameLimit(static_cast<Limit>(*notes.limit));
            inspection.error = "\"" + files::PrintablePath(movie) + "\" " + DescribeLimit(*inspection.limit);
        } else {
            inspection.error = "\"" + files::PrintablePath(movie) + "\" did not open as a movie";
        }
        return inspection;
    }
    // The movie opened, but the notes are incomplete. Listing it would give resources wrong or
    // empty origins, so it is reported as an error and `opened` stays false.
    if (notes.lost) {
        inspection.error = "memory ran out while \"" + files::PrintablePath(movie) + "\" was inspected";
        return inspection;
    }
    inspection.opened = true;
    inspection.width = stream.width;
    inspection.height = stream.height;
    inspection.lengthMs = stream.lengthMs;
    inspection.videoFrames = flickwright::GetVideoFrames(*opened);
    inspection.backdrops = ListBackdrops(*opened, notes, contents);
    inspection.celSets = ListCelSets(*opened, notes, contents);
    inspection.samples = ListSamples(*opened, notes, contents);
    inspection.frames = ListFrames(*opened);
    return inspection;
}

std::string DescribeLimit(const LimitReached& limit) {
    return "reaches the cap on " + limit.cap + ", " + limit.bound + " (see \"Limits\" in the README)";
}

std::optional<PixelAspect> FirstBackdropAspect(const Inspection& inspection) {
    if (inspection.backdrops.empty()) return std::nullopt;
    const PixelAspect aspect = inspection.backdrops.front().aspect;
    // A zero on either side gives no usable ratio. Later backdrops are not tried: if the first has
    // 0:11, the result is empty whatever the second holds.
    if (aspect.x == 0 || aspect.y == 0) return std::nullopt;
    return aspect;
}

}  // namespace flickwright::inspect

#include <optional>

#include "host/host_reader.h"
#include "movie/movie.h"
#include "resources/cel_set.h"
#include "resources/chunk_walk.h"
#include "resources/planar_decoder.h"
#include "support/allocation.h"
#include "support/inspection_hook.h"
#include "support/limits.h"

namespace flickwright {

namespace {

// Cels are always 5 planes, without mask rows, packed with ByteRun1.
constexpr int32_t kCelPlanes = 5;
constexpr int32_t kCelMasking = 0;
constexpr int32_t kCelCompression = 1;

// How the reading of one cel ended.
enum class CelEnd {
    kDone,
    kAfterOddBody,  // the next byte may be the BODY's pad
    kNoMemory,
};

// The colours are read past and kept by nobody (only an inspector hears of
// them): a frame's colours come from palette records and backdrops. With an
// odd size the last byte stays unread. The end of the file ends the
// entries, so a size the file cannot hold costs no more reads than the file
// has bytes.
void PassColorMap(HostReader& reader, uint32_t size) noexcept {
    for (uint32_t entry = 0; entry < size / 2 && !reader.AtEnd(); ++entry) ReportCelSetColor(reader.ReadU16());
}

void PassColorSection(HostReader& reader, int32_t sectionLength) noexcept {
    ChunkWalk walk(reader, sectionLength);
    while (const std::optional<ChunkHeader> chunk = walk.Next()) {
        if (chunk->id == ChunkId("CMAP")) {
            PassColorMap(reader, chunk->size);
            walk.CountReadInPart(*chunk);
        } else {
            walk.Skip(*chunk);
        }
    }
}

void ReadFace(HostReader& reader, Cel& cel) noexcept {
    cel.width = reader.ReadU16();
    cel.height = reader.ReadU16();
    reader.ReadU16();
    reader.ReadU16();
    cel.xOffset = reader.ReadS16();
    cel.yOffset = reader.ReadS16();
}

bool LoadCelPixels(Movie& movie, HostReader& reader, Cel& cel, uint32_t size) noexcept {
    // A cel beyond the area cap counts as a failed allocation.
    if (!PictureAreaFits(cel.width, cel.height)) return false;
    cel.pixels = static_cast<uint8_t*>(AllocateZeroed(size_t{cel.width} * cel.height, &movie.budget));
    if (cel.pixels == nullptr) return false;
    return DecodePlanarBody(movie.planarWork, &movie.budget, reader.file(), size, cel.pixels,
                            static_cast<int32_t>(cel.width), static_cast<int32_t>(cel.height), kCelPlanes, kCelMasking,
                            kCelCompression) != 0;
}

// One cel FORM, whose first byte may have been read already. The BODY ends
// the cel; without one the walk ends at the form length or the end of the
// file, and the cel keeps its size without pixels (drawn as nothing).
CelEnd ReadCel(Movie& movie, HostReader& reader, Cel& cel, std::optional<uint8_t> first) noexcept {
    // A signed length: one of 2^31 or more holds no chunks.
    const auto formLength = static_cast<int32_t>(ReadFormLength(reader, first));
    ChunkWalk walk(reader, formLength);
    while (const std::optional<ChunkHeader> chunk = walk.Next()) {
        if (chunk->id == ChunkId("BODY")) {
            if (!LoadCelPixels(movie, reader, cel, chunk->size)) return CelEnd::kNoMemory;
            return chunk->size % 2 != 0 ? CelEnd::kAfterOddBody : CelEnd::kDone;
        }
        if (chunk->id == ChunkId("FACE")) {
            // Exactly 12 bytes, whatever the chunk's size says.
            ReadFace(reader, cel);
            walk.CountReadInPart(*chunk);
        } else {
            walk.Skip(*chunk);
        }
    }
    return CelEnd::kDone;
}

// Cels are appended one by one as the file delivers them, never allocated
// ahead for the header's count: a file that ends early gives the cels it
// holds and the set counts as read.
int32_t ReadCels(Movie& movie, HostReader& reader, CelSet& set, int32_t celCount) noexcept {
    bool bodyMayBePadded = false;
    for (int32_t index = 0; index < celCount; ++index) {
        std::optional<uint8_t> first;
        if (bodyMayBePadded && !reader.AtEnd()) {
            const uint8_t byte = reader.ReadU8();
            if (byte != 0) first = byte;
        }
        if (!first && reader.AtEnd()) return 1;
        // More cels than any set needs count as memory running out.
        if (set.celCount >= kMaxCelsPerSet) {
            ReportLimitReached(Limit::kCelsPerSet);
            return 0;
        }
        Cel* cel = AllocateRecord<Cel>(&movie.budget);
        if (cel == nullptr) return 0;
        AppendNumbered(set.cels, set.celByIndex, set.celCount, cel);
        const CelEnd end = ReadCel(movie, reader, *cel, first);
        if (end == CelEnd::kNoMemory) return 0;
        bodyMayBePadded = end == CelEnd::kAfterOddBody;
    }
    return 1;
}

}  // namespace

int32_t LoadCelSet(Movie& movie, FwFileHandle file) noexcept {
    CelSet* set = AppendNewResource(movie, movie.celSets, movie.celSetByNumber, movie.celSetCount);
    if (set == nullptr) return 0;

    // The set header: only the cel count and the colour-section length are
    // examined.
    HostReader reader(file);
    reader.ReadU32();
    const int32_t celCount = reader.ReadS32();
    reader.ReadU32();
    reader.ReadU32();
    const int32_t sectionLength = reader.ReadS32();
    reader.ReadU32();
    if (sectionLength > 4) PassColorSection(reader, sectionLength);
    if (celCount <= 0) return 1;
    return ReadCels(movie, reader, *set, celCount);
}

}  // namespace flickwright

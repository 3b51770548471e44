#include <algorithm>
#include <cstring>

#include "host/host_reader.h"
#include "movie/movie.h"
#include "resources/backdrop.h"
#include "resources/chunk_walk.h"
#include "resources/planar_decoder.h"
#include "support/allocation.h"
#include "support/limits.h"

namespace flickwright {

namespace {

constexpr uint32_t kColorEntryBytes = 3;
constexpr uint32_t kColorEntries = 256;

void ReadBitmapHeader(HostReader& reader, Backdrop& backdrop) noexcept {
    backdrop.width = reader.ReadU16();
    backdrop.height = reader.ReadU16();
    backdrop.x = reader.ReadS16();
    backdrop.y = reader.ReadS16();
    backdrop.nPlanes = reader.ReadU8();
    backdrop.masking = reader.ReadU8();
    backdrop.compression = reader.ReadU8();
    backdrop.pad1 = reader.ReadU8();
    backdrop.transparentColor = reader.ReadU16();
    backdrop.xAspect = reader.ReadU8();
    backdrop.yAspect = reader.ReadU8();
    backdrop.pageWidth = reader.ReadS16();
    backdrop.pageHeight = reader.ReadS16();
}

// Reads the whole entries of a CMAP of `size` bytes. Entries past the 256
// the record holds are passed over, so the walk stands where it would have
// had it read them all; colorCount then says 256, the entries kept.
void ReadColorMap(HostReader& reader, Backdrop& backdrop, uint32_t size) noexcept {
    const uint32_t entries = size / kColorEntryBytes;
    const uint32_t kept = std::min(entries, kColorEntries);
    // One Read for all of them rather than a host call per byte. Cleared
    // first, so that what lies past the end of the file reads as 0, as from
    // ReadByte, also over the entries of a CMAP read before.
    if (kept > 0) {
        std::memset(backdrop.colors, 0, size_t{kept} * kColorEntryBytes);
        reader.ReadBytes(backdrop.colors, kept * kColorEntryBytes);
    }
    backdrop.colorCount = kept;
    if (entries > kept) reader.Skip((entries - kept) * kColorEntryBytes);
}

int32_t LoadPixels(Movie& movie, HostReader& reader, Backdrop& backdrop, uint32_t size) noexcept {
    // A picture beyond the area cap counts as a failed allocation.
    if (!PictureAreaFits(backdrop.width, backdrop.height)) return 0;
    const size_t area = size_t{backdrop.width} * backdrop.height;
    backdrop.pixels = static_cast<uint8_t*>(AllocateZeroed(area, &movie.budget));
    if (backdrop.pixels == nullptr) return 0;
    return DecodePlanarBody(movie.planarWork, &movie.budget, reader.file(), size, backdrop.pixels, backdrop.width,
                            backdrop.height, backdrop.nPlanes, backdrop.masking, backdrop.compression) != 0
               ? 1
               : 0;
}

}  // namespace

int32_t LoadBackdrop(Movie& movie, FwFileHandle file) noexcept {
    Backdrop* backdrop = AppendNewResource(movie, movie.backdrops, movie.backdropByNumber, movie.backdropCount);
    if (backdrop == nullptr) return 0;

    HostReader reader(file);
    const uint32_t formLength = ReadFormLength(reader);
    if (formLength <= 4) return 1;

    ChunkWalk walk(reader, formLength);
    while (const std::optional<ChunkHeader> chunk = walk.Next()) {
        if (chunk->id == ChunkId("BODY")) return LoadPixels(movie, reader, *backdrop, chunk->size);
        if (chunk->id == ChunkId("CMAP")) {
            ReadColorMap(reader, *backdrop, chunk->size);
            // Only a CMAP of whole entries has been read to its end; the
            // bytes of a partial entry stay unread and start the next chunk.
            if (chunk->size % kColorEntryBytes == 0) {
                walk.CountReadWhole(*chunk);
            } else {
                walk.CountReadInPart(*chunk);
            }
        } else if (chunk->id == ChunkId("BMHD")) {
            // Exactly 20 bytes whatever the size says, so no pad is looked for.
            ReadBitmapHeader(reader, *backdrop);
            walk.CountReadInPart(*chunk);
        } else {
            walk.Skip(*chunk);
        }
    }
    // No BODY: the picture keeps no pixels and is drawn as index 0.
    return 1;
}

}  // namespace flickwright

// A walk over the chunks of a FORM or a section of chunks, bounded by the
// length that its header declares and by the end of the file.
#pragma once

#include <cstdint>
#include <optional>

#include "host/host_reader.h"

namespace flickwright {

struct ChunkHeader {
    uint32_t id;
    uint32_t size;
};

// Standard IFF writers put a 0x00 after a chunk of odd size; older files
// start the next chunk right after the data. Where the walk stands at the
// end of an odd chunk it passed over, the next byte tells them apart: a 0x00
// is the pad and counts as consumed, anything else is the next identifier's
// first byte. No identifier starts with 0x00.
class ChunkWalk {
public:
    // `length` counts the 4 bytes before the first chunk (a form type), so
    // the walk starts with those consumed.
    ChunkWalk(HostReader& reader, int64_t length) noexcept : reader_(reader), length_(length) {}

    // The next chunk's header, or nothing once the declared length is
    // consumed or the file is at its end.
    std::optional<ChunkHeader> Next() noexcept {
        while (!reader_.AtEnd() && consumed_ < length_) {
            uint32_t id = 0;
            if (mayBePadded_) {
                mayBePadded_ = false;
                const uint8_t first = reader_.ReadU8();
                if (first == 0) {
                    ++consumed_;
                    continue;
                }
                id = reader_.ReadIdAfter(first);
            } else {
                id = reader_.ReadId();
            }
            const uint32_t size = reader_.ReadU32();
            return ChunkHeader{id, size};
        }
        return std::nullopt;
    }

    // Counts a chunk whose data was read as far as its reader wanted. When
    // that reading ended exactly at the chunk's declared end, a pad byte may
    // follow an odd size.
    void CountRead(const ChunkHeader& chunk, bool readToItsEnd = false) noexcept {
        consumed_ += int64_t{chunk.size} + 8;
        mayBePadded_ = readToItsEnd && chunk.size % 2 != 0;
    }

    // Passes over a chunk's data with a seek and counts it.
    void Skip(const ChunkHeader& chunk) noexcept {
        reader_.Skip(chunk.size);
        CountRead(chunk, true);
    }

private:
    HostReader& reader_;
    int64_t length_;
    // Sizes are unsigned and the count 64-bit, so every chunk moves it on.
    int64_t consumed_ = 4;
    bool mayBePadded_ = false;
};

}  // namespace flickwright

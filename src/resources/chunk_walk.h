// A walk over the chunks of a FORM or a section of chunks, bounded by the
// length that its header declares and by the end of the file, and the FORM
// header the walks start after.
#pragma once

#include <cstdint>
#include <optional>

#include "host/host_reader.h"

namespace flickwright {

// The 12 bytes that open a FORM: "FORM", its length and its form type, of
// which only the length is examined. `first` is the first byte when the
// caller has read it already.
inline uint32_t ReadFormLength(HostReader& reader, std::optional<uint8_t> first = std::nullopt) noexcept {
    if (first) {
        reader.ReadIdAfter(*first);
    } else {
        reader.ReadId();
    }
    const uint32_t length = reader.ReadU32();
    reader.ReadId();
    return length;
}

// How a walk takes the sizes of chunks and the pad byte after an odd one.
enum class PadPolicy {
    // Standard IFF writers put a 0x00 after a chunk of odd size; older files
    // start the next chunk right after the data. Where the walk stands at
    // the end of an odd chunk it passed over, the next byte tells them
    // apart: a 0x00 is the pad and counts as consumed, anything else is the
    // next identifier's first byte. No identifier starts with 0x00.
    kWhereFound,
    // The pad always follows an odd chunk and belongs to it: the chunk spans
    // its size rounded up to even. Sizes are 31 bits (the top bit of the
    // field is dropped), so a span fits in 32.
    kAlways,
};

struct ChunkHeader {
    uint32_t id;
    uint32_t size;  // the data's bytes, as the walk's policy takes the field
    uint32_t span;  // the bytes the chunk takes after its header: its size, and its pad under kAlways
};

class ChunkWalk {
public:
    // `length` counts the 4 bytes before the first chunk (a form type), so
    // the walk starts with those consumed.
    ChunkWalk(HostReader& reader, int64_t length, PadPolicy policy = PadPolicy::kWhereFound) noexcept
        : reader_(reader), length_(length), policy_(policy) {}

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
            return HeaderOf(id, reader_.ReadU32());
        }
        return std::nullopt;
    }

    // Counts a chunk whose data was read as far as its reader wanted, which
    // need not be its declared end: the next byte starts the next chunk.
    void CountReadInPart(const ChunkHeader& chunk) noexcept { Count(chunk); }

    // Counts a chunk whose data was read exactly to its declared end, where
    // a pad byte may follow an odd size.
    void CountReadWhole(const ChunkHeader& chunk) noexcept {
        Count(chunk);
        mayBePadded_ = policy_ == PadPolicy::kWhereFound && chunk.size % 2 != 0;
    }

    // Passes over a chunk's data with a seek and counts it.
    void Skip(const ChunkHeader& chunk) noexcept {
        reader_.Skip(chunk.span);
        CountReadWhole(chunk);
    }

    // Passes over what is left of a chunk after its first `taken` bytes were
    // read (no seek when nothing is left), and counts it.
    void SkipRest(const ChunkHeader& chunk, uint32_t taken) noexcept {
        if (chunk.span > taken) reader_.Skip(chunk.span - taken);
        CountReadWhole(chunk);
    }

private:
    ChunkHeader HeaderOf(uint32_t id, uint32_t field) const noexcept {
        if (policy_ == PadPolicy::kWhereFound) return ChunkHeader{id, field, field};
        const uint32_t size = field & 0x7FFFFFFFu;
        return ChunkHeader{id, size, size + (size & 1u)};
    }

    void Count(const ChunkHeader& chunk) noexcept { consumed_ += int64_t{chunk.span} + 8; }

    HostReader& reader_;
    int64_t length_;
    PadPolicy policy_;
    // Sizes are unsigned and the count 64-bit, so every chunk moves it on.
    int64_t consumed_ = 4;
    bool mayBePadded_ = false;
};

}  // namespace flickwright

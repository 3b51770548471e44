/*
 * Reads backdrops, cel sets and sounds out of their chunked big-endian files into pixels of one
 * index per byte, colours, offsets and sample data. Each public reader puts a Reader over the
 * bytes, passes the fixed header and goes through the chunks up to a BODY. Backdrops and cel sets
 * do this with a Walk that shares the Reader; sounds have a loop and padding rule of their own.
 * Chunks that describe the data, such as BMHD or FACE, must come before the BODY they apply to.
 * Damaged input is not reported: it gives zeros, empty vectors or fewer cels.
 */
#include "authoring/resource_reader.h"

#include <algorithm>
#include <optional>

#include "format/planar_encoder.h"
#include "support/limits.h"

namespace flickwright::authoring {

namespace {

// Packs four letters in the order Reader::U32 reads them, so that ids compare as plain numbers:
// "BODY" becomes 0x424F4459. The array of 5 includes the terminating zero.
constexpr uint32_t Id(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

constexpr size_t kColorEntries = 256;
constexpr uint32_t kVoiceHeaderBytes = 20;
constexpr uint32_t kCelPlanes = 5;

// Big-endian reads over the bytes of a file; past its end every byte is 0.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool AtEnd() const { return position_ >= bytes_.size(); }
    uint8_t U8() { return position_ < bytes_.size() ? bytes_[position_++] : (position_++, uint8_t{0}); }
    uint16_t U16() {
        const uint16_t high = U8();
        const uint16_t low = U8();
        return uint16_t(high << 8 | low);
    }
    uint32_t U32() {
        const uint32_t high = U16();
        const uint32_t low = U16();
        return high << 16 | low;
    }
    // Completes an id whose first byte was already taken while looking for a pad.
    uint32_t IdAfter(uint8_t first) {
        const uint32_t second = U8();
        const uint32_t rest = U16();
        return uint32_t{first} << 24 | second << 16 | rest;
    }
    void Skip(uint64_t count) {
        // Stops one past the end, where AtEnd holds, however large the declared size is.
        position_ = static_cast<size_t>(std::min<uint64_t>(position_ + count, bytes_.size() + 1));
    }
    // The bytes of the next `count` that the file holds; what a read past
    // its end would add are zeros, which decode to zero pixels as well.
    std::span<const uint8_t> TakeHeld(uint32_t count) {
        const size_t start = std::min(position_, bytes_.size());
        const size_t held = std::min<size_t>(count, bytes_.size() - start);
        Skip(count);
        return bytes_.subspan(start, held);
    }
    // `count` bytes from here, zeros past the end.
    std::vector<uint8_t> Take(uint32_t count) {
        std::vector<uint8_t> taken(count, 0);
        if (position_ < bytes_.size()) {
            const size_t available = std::min<size_t>(count, bytes_.size() - position_);
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), available, taken.begin());
        }
        Skip(count);
        return taken;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

struct Chunk {
    uint32_t id;
    uint32_t size;
};

// The plugin's chunk walk: bounded by the declared length and the end of the
// file; after an odd chunk read to its end, a 0x00 is its pad.
class Walk {
public:
    Walk(Reader& reader, int64_t length) : reader_(reader), length_(length) {}

    // The caller reads the chunk's data from the shared reader and must then call CountRead or
    // Skip before the next call, or the chunk does not count against the length.
    std::optional<Chunk> Next() {
        while (!reader_.AtEnd() && consumed_ < length_) {
            uint32_t id = 0;
            if (mayBePadded_) {
                mayBePadded_ = false;
                const uint8_t first = reader_.U8();
                // A pad uses up one byte of the length, so both limits are tested again; any other
                // byte is the first letter of the next id.
                if (first == 0) {
                    ++consumed_;
                    continue;
                }
                id = reader_.IdAfter(first);
            } else {
                id = reader_.U32();
            }
            const uint32_t size = reader_.U32();
            return Chunk{id, size};
        }
        return std::nullopt;
    }
    // Counts the declared size plus 8 bytes of id and size, whatever the caller really read. A
    // chunk of 5 bytes adds 13, and a zero pad after it 1 more.
    void CountRead(const Chunk& chunk, bool readToItsEnd = false) {
        consumed_ += int64_t{chunk.size} + 8;
        mayBePadded_ = readToItsEnd && chunk.size % 2 != 0;
    }
    void Skip(const Chunk& chunk) {
        reader_.Skip(chunk.size);
        CountRead(chunk, true);
    }

private:
    Reader& reader_;
    int64_t length_;
    // The form type, read before the walk starts, already belongs to the declared length.
    int64_t consumed_ = 4;
    bool mayBePadded_ = false;
};

// One ByteRun1 row: runs that pass its end are cut, their bytes still taken.
void UnpackRow(std::span<const uint8_t> source, size_t& at, std::span<uint8_t> row) {
    size_t filled = 0;
    while (filled < row.size() && at < source.size()) {
        const auto control = static_cast<int8_t>(source[at++]);
        // A control of 2 copies the next 3 bytes, -2 (0xFE) repeats the next byte 3 times, and
        // -128 does nothing.
        if (control >= 0) {
            for (int i = 0; i <= control && at < source.size(); ++i, ++at) {
                if (filled < row.size()) row[filled] = source[at];
                // Counting goes on past the row's end, so that the rest of the run is consumed and
                // the next row starts at a control byte.
                ++filled;
            }
        } else if (control != -128) {
            const uint8_t value = at < source.size() ? source[at] : 0;
            ++at;
            for (int i = 0; i < 1 - control; ++i, ++filled) {
                if (filled < row.size()) row[filled] = value;
            }
        }
    }
}

std::vector<uint8_t> LoadPixels(Reader& reader, uint32_t size, uint32_t width, uint32_t height, uint32_t planes,
                                uint32_t masking, uint32_t compression) {
    // Taken before the area test, so that a refused picture still leaves the reader behind its
    // BODY, where the next cel is looked for.
    const std::span<const uint8_t> body = reader.TakeHeld(size);
    if (!PictureAreaFits(width, height)) return {};
    return DecodeBody(body, width, height, planes, masking, compression);
}

}  // namespace

std::vector<uint8_t> DecodeBody(std::span<const uint8_t> body, uint32_t width, uint32_t height, uint32_t planes,
                                uint32_t masking, uint32_t compression) {
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    const size_t rowBytes = format::PlaneRowBytes(width);
    if (rowBytes == 0) return pixels;
    std::vector<uint8_t> row(rowBytes);
    size_t at = 0;
    // With masking 1 a mask row follows the colour planes of each line; it is unpacked to keep
    // `at` in step but sets no pixel bits.
    const uint32_t rowsPerLine = planes + (masking == 1 ? 1 : 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t plane = 0; plane < rowsPerLine; ++plane) {
            // Without this, a body that ends early would repeat the bits of the row before.
            std::fill(row.begin(), row.end(), 0);
            if (compression == 0) {
                for (size_t i = 0; i < rowBytes && at < body.size(); ++i) row[i] = body[at++];
                if (at >= body.size()) at = body.size();
            } else {
                UnpackRow(body, at, row);
            }
            // Planes from the ninth on are also passed over, since an index has only 8 bits.
            if (plane >= planes || plane >= 8) continue;
            for (uint32_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. Plane 0 gives
                // the lowest bit of the index, plane 3 the value 8.
                if ((row[x / 8] >> (7 - x % 8) & 1) != 0) pixels[size_t{y} * width + x] |= uint8_t(1u << plane);
            }
        }
    }
    return pixels;
}

BackdropContents ReadBackdropContents(std::span<const uint8_t> bytes) {
    BackdropContents backdrop;
    Reader reader(bytes);
    reader.U32();
    const uint32_t formLength = reader.U32();
    reader.U32();
    if (formLength <= 4) return backdrop;
    Walk walk(reader, formLength);
    uint32_t planes = 0;
    uint32_t masking = 0;
    uint32_t compression = 0;
    while (const std::optional<Chunk> chunk = walk.Next()) {
        if (chunk->id == Id("BODY")) {
            // With no BMHD before it, width and height are still 0 and the pixels come out empty.
            backdrop.pixels =
                LoadPixels(reader, chunk->size, backdrop.width, backdrop.height, planes, masking, compression);
            return backdrop;
        }
        if (chunk->id == Id("CMAP")) {
            const uint32_t entries = chunk->size / 3;
            // A later CMAP replaces an earlier one instead of adding to it.
            backdrop.colors.clear();
            for (uint32_t i = 0; i < std::min<uint32_t>(entries, kColorEntries); ++i) {
                const uint8_t red = reader.U8();
                const uint8_t green = reader.U8();
                backdrop.colors.push_back({red, green, reader.U8()});
            }
            if (entries > kColorEntries) reader.Skip(uint64_t{entries - kColorEntries} * 3);
            // A pad is looked for only when whole entries used up the chunk: a size of 9 is 3
            // entries and may have one.
            walk.CountRead(*chunk, chunk->size % 3 == 0);
        } else if (chunk->id == Id("BMHD")) {
            backdrop.width = reader.U16();
            backdrop.height = reader.U16();
            reader.U32();  // x, y
            planes = reader.U8();
            masking = reader.U8();
            compression = reader.U8();
            reader.Skip(9);  // pad1, transparent colour, aspect, page size
            walk.CountRead(*chunk);
        } else {
            walk.Skip(*chunk);
        }
    }
    return backdrop;
}

CelSetContents ReadCelSetContents(std::span<const uint8_t> bytes) {
    CelSetContents set;
    Reader reader(bytes);
    reader.U32();
    // Read as signed, so a count with its top bit set gives no cels.
    const auto celCount = static_cast<int32_t>(reader.U32());
    reader.U32();
    reader.U32();
    const auto sectionLength = static_cast<int32_t>(reader.U32());
    reader.U32();
    if (sectionLength > 4) {
        Walk walk(reader, sectionLength);
        while (const std::optional<Chunk> chunk = walk.Next()) {
            if (chunk->id == Id("CMAP")) {
                // The end of the file also bounds the loop, as the declared size alone could ask
                // for some two thousand million entries.
                for (uint32_t entry = 0; entry < chunk->size / 2 && !reader.AtEnd(); ++entry) {
                    const uint8_t first = reader.U8();
                    // Two bytes make a 12-bit colour and the top four bits are dropped: 0xFF 0x80
                    // gives 0xF80.
                    set.colors.push_back(uint16_t((first & 0x0F) << 8 | reader.U8()));
                }
                walk.CountRead(*chunk);
            } else {
                walk.Skip(*chunk);
            }
        }
    }
    bool bodyMayBePadded = false;
    for (int32_t index = 0; index < celCount && set.cels.size() < kMaxCelsPerSet; ++index) {
        std::optional<uint8_t> first;
        // The byte after an odd BODY is either its pad or the start of the next cel's id; a
        // non-zero byte is kept for IdAfter.
        if (bodyMayBePadded && !reader.AtEnd()) {
            const uint8_t byte = reader.U8();
            if (byte != 0) first = byte;
        }
        if (!first && reader.AtEnd()) break;
        // Added before its chunks are read, so a cel without a BODY keeps its place in the set
        // with empty pixels.
        CelContents& cel = set.cels.emplace_back();
        if (first) {
            reader.IdAfter(*first);
        } else {
            reader.U32();
        }
        const auto formLength = static_cast<int32_t>(reader.U32());
        reader.U32();
        bodyMayBePadded = false;
        Walk walk(reader, formLength);
        while (const std::optional<Chunk> chunk = walk.Next()) {
            if (chunk->id == Id("BODY")) {
                cel.pixels = LoadPixels(reader, chunk->size, cel.width, cel.height, kCelPlanes, 0, 1);
                bodyMayBePadded = chunk->size % 2 != 0;
                // The rest of the form is not skipped: the next cel is read from right behind this
                // BODY.
                break;
            }
            if (chunk->id == Id("FACE")) {
                cel.width = reader.U16();
                cel.height = reader.U16();
                reader.U32();
                // Offsets can be negative: 0xFFFF becomes -1.
                cel.xOffset = static_cast<int16_t>(reader.U16());
                cel.yOffset = static_cast<int16_t>(reader.U16());
                walk.CountRead(*chunk);
            } else {
                walk.Skip(*chunk);
            }
        }
    }
    return set;
}

SoundContents ReadSoundContents(std::span<const uint8_t> bytes) {
    SoundContents sound;
    Reader reader(bytes);
    reader.U32();
    const uint32_t length = reader.U32();
    // Rounds an odd length up to even and drops the top bit, so 7 becomes 8.
    const uint32_t formSize = (length + (length & 1u)) & 0x7FFFFFFFu;
    reader.U32();
    if (formSize <= 4) return sound;
    uint64_t consumed = 4;
    while (!reader.AtEnd() && consumed < formSize) {
        const uint32_t id = reader.U32();
        const uint32_t declared = reader.U32();
        // The pad is part of the chunk size here, so a BODY declared as 5 bytes gives 6 bytes of
        // data.
        const uint32_t chunkSize = (declared & 0x7FFFFFFFu) + (declared & 1u);
        if (id == Id("BODY")) {
            // Take fills up with zeros what the file does not hold, so a cut-off sound keeps its
            // declared length, up to the cap.
            sound.data = reader.Take(std::min<uint32_t>(chunkSize, static_cast<uint32_t>(kMaxAllocationBytes)));
            return sound;
        }
        // A VHDR too short for its 20 bytes is skipped whole and leaves the rate as it was.
        if (id == Id("VHDR") && (declared & 0x7FFFFFFFu) >= kVoiceHeaderBytes) {
            reader.Skip(12);
            sound.rate = reader.U16();
            reader.Skip(6);
            if (chunkSize > kVoiceHeaderBytes) reader.Skip(chunkSize - kVoiceHeaderBytes);
        } else {
            reader.Skip(chunkSize);
        }
        // Summed in 64 bits, so that large declared sizes cannot wrap the count and keep the loop
        // going.
        consumed += 8 + uint64_t{chunkSize};
    }
    return sound;
}

}  // namespace flickwright::authoring

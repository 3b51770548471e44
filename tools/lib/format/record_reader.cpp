/*
 * Splits a movie into records with their offsets, sizes and decoded fields, and lists the files it
 * refers to by path. ReadMovieRecords checks the magic and then walks from tag to tag: a Cursor
 * decodes the fields, while the table of payload sizes, not the cursor, says where the next record
 * starts. After a "y" record, file records also carry a whole file, whose length is worked out
 * from its own header. The walk ends at "z", at a bad tag, at the end of the file or at a record
 * that runs past it. LinkedReferences needs only the finished result.
 */
#include "format/record_reader.h"

#include <utility>

namespace flickwright::format {

namespace {

constexpr size_t kMagicBytes = 12;
constexpr size_t kHeaderRecordBytes = 33;
constexpr uint8_t kPadByte = 0x00;

// Payload bytes by tag, "a" to "z"; file records count their two fields.
constexpr std::array<size_t, 26> kPayloadBytes = {
    288, 288, 10, 42, 12, 4, 8, 10, 2, 288, 40, 64, 10,  // a to m
    0,   0,   0,  0,  0,  0, 0, 0,  26, 2,   32, 0,  0,  // n to z
};

// Bytes past the end of the file read as zeros, as the host gives them to
// the plugin.
class Cursor {
public:
    Cursor(std::span<const uint8_t> bytes, size_t position) : bytes_(bytes), position_(position) {}

    uint8_t U8() {
        // Past the end the value is 0 but the position still advances, so the later fields of a
        // cut record keep their offsets.
        const uint8_t value = position_ < bytes_.size() ? bytes_[position_] : 0;
        ++position_;
        return value;
    }
    uint16_t U16() {
        const uint16_t high = U8();
        const uint16_t low = U8();
        return static_cast<uint16_t>(high << 8 | low);
    }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        const uint32_t high = U16();
        const uint32_t low = U16();
        return high << 16 | low;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    void Skip(size_t count) { position_ += count; }
    TextField Field(size_t width) {
        TextField field;
        // Only a NUL within the width sets this. The loop consumes all `width` bytes even after
        // that NUL, so the next field starts in the right place, and the bytes behind the NUL are
        // dropped. A field cut by the end of the file counts as terminated, because the zeros read
        // there look like NULs.
        field.terminated = false;
        for (size_t i = 0; i < width; ++i) {
            const char c = static_cast<char>(U8());
            if (c == '\0') field.terminated = true;
            if (!field.terminated) field.text.push_back(c);
        }
        return field;
    }
    size_t position() const { return position_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_;
};

// Called for "a", "b" and "j" only, so what is left is a sound.
ResourceKind KindOfFileRecord(char tag) {
    if (tag == 'a') return ResourceKind::kBackdrop;
    if (tag == 'b') return ResourceKind::kCelSet;
    return ResourceKind::kSound;
}

// A FORM: its 8-byte head and the length that head declares.
size_t FormExtent(std::span<const uint8_t> bytes, size_t start) {
    Cursor cursor(bytes, start);
    cursor.Skip(4);
    // The declared length leaves out the head: 100 gives an extent of 108. A pad byte is not part
    // of the extent.
    return 8 + size_t{cursor.U32()};
}

// A set file: its 24-byte header, the colour section whose length it
// declares (counting the header word after the length field, so the section
// ends 20 bytes plus that length in), then as many cel FORMs as it counts.
// A cel FORM whose length is 4 or less is its 12-byte head alone; a 0x00
// after a cel of odd length is its pad. The cels stop at the end of the
// file, as the plugin's loader does.
size_t SetExtent(std::span<const uint8_t> bytes, size_t start) {
    Cursor header(bytes, start);
    header.Skip(4);
    const int32_t celCount = header.S32();
    header.Skip(8);
    const int32_t sectionLength = header.S32();
    // A length of 68 is the counted header word and 64 bytes of colours, so the cels start 88
    // bytes in. A length of 4 or less, negative ones included, leaves the bare 24-byte header and
    // never reaches the cast to size_t.
    size_t end = start + (sectionLength > 4 ? 20 + static_cast<size_t>(sectionLength) : 24);
    // A negative count gives no cels. The bound on `end` also keeps the read of bytes[end] below
    // inside the file.
    for (int32_t cel = 0; cel < celCount && end < bytes.size(); ++cel) {
        // The byte alone decides, not the parity of the length: a FORM begins with "F", so a zero
        // cannot be its start. A pad after the last cel is not counted here; ReadMovieRecords
        // steps over it.
        if (cel > 0 && bytes[end] == kPadByte) ++end;
        Cursor form(bytes, end);
        form.Skip(4);
        const int32_t formLength = form.S32();
        end += formLength > 4 ? 8 + static_cast<size_t>(formLength) : 12;
    }
    return end - start;
}

// Expects the cursor on the first payload byte. It may stop before the payload's end, as "d" does
// after 38 of its 42 bytes, since the caller moves on by kPayloadBytes. The reads must keep the
// order of the stored fields.
RecordFields ReadFields(char tag, Cursor& cursor) {
    switch (tag) {
        case 'a':
        case 'b':
        case 'j': {
            FileRecordFields fields{.kind = KindOfFileRecord(tag)};
            fields.path = cursor.Field(kPathFieldWidth);
            fields.name = cursor.Field(kNameFieldWidth);
            return fields;
        }
        case 'c': {
            cursor.Skip(8);
            return FrameSelectFields{.frame = cursor.U16()};
        }
        case 'd': {
            cursor.Skip(32);
            CelSetSelectFields fields;
            fields.set = cursor.U16();
            fields.originX = cursor.S16();
            fields.originY = cursor.S16();
            return fields;
        }
        case 'e': {
            CelPlacementFields fields;
            fields.cel = cursor.U16();
            fields.x = cursor.S16();
            fields.y = cursor.S16();
            fields.layer = cursor.U16();
            return fields;
        }
        case 'f': return BackdropSelectFields{.backdrop = cursor.U16()};
        case 'g': {
            ScrollStartFields fields;
            fields.speed = cursor.S16();
            fields.maxSpeed = cursor.S16();
            fields.acceleration = cursor.S16();
            fields.axis = cursor.U16();
            return fields;
        }
        case 'h': {
            SoundTriggerFields fields;
            fields.sample = cursor.U16();
            cursor.Skip(2);
            fields.volume = cursor.U16();
            fields.period = cursor.U16();
            fields.channelMask = cursor.U16();
            return fields;
        }
        case 'i': return DurationFields{.ticks = cursor.U16()};
        case 'k': {
            ColorCyclingFields fields;
            // Read row by row, as MovieWriter::ColorCycling writes them: all four low words come
            // before the first high word.
            for (CycleSlot& slot : fields.slots) slot.low = cursor.U16();
            for (CycleSlot& slot : fields.slots) slot.high = cursor.U16();
            for (CycleSlot& slot : fields.slots) slot.unused = cursor.U16();
            for (CycleSlot& slot : fields.slots) slot.reverse = cursor.U16();
            for (CycleSlot& slot : fields.slots) slot.mode = cursor.U16();
            return fields;
        }
        case 'l': {
            PaletteFields fields;
            for (uint16_t& word : fields.colorWords) word = cursor.U16();
            return fields;
        }
        case 'w': return FrameCountFields{.frames = cursor.U16()};
        // Tags whose payload is not kept, such as "m", and those without one, such as "y"; the
        // size table still moves the walk past them.
        default: return NoFields{};
    }
}

std::string MagicOf(std::span<const uint8_t> movie) {
    // A start that is too short or unknown gives an empty string, on which ReadMovieRecords
    // returns without any records.
    if (movie.size() < kMagicBytes) return {};
    const std::string start(reinterpret_cast<const char*>(movie.data()), kMagicBytes);
    return start == kFlickwrightMagic || start == kVignettiserMagic ? start : std::string();
}

}  // namespace

std::string_view ResourceKindName(ResourceKind kind) {
    switch (kind) {
        case ResourceKind::kBackdrop: return "backdrop";
        case ResourceKind::kCelSet: return "cel set";
        case ResourceKind::kSound: return "sound";
    }
    // Reached only by a value outside the enumerators.
    return "resource";
}

MovieRecords ReadMovieRecords(std::span<const uint8_t> movie) {
    MovieRecords result;
    result.magic = MagicOf(movie);
    if (result.magic.empty()) return result;
    // Listed before the length is tested, so a file of 12 to 32 bytes still reports its header
    // record, with the full size of 33.
    result.records.push_back({.tag = 'x', .offset = 0, .size = kHeaderRecordBytes});
    if (movie.size() < kHeaderRecordBytes) {
        result.end = RecordsEnd::kCutShort;
        return result;
    }
    size_t position = kHeaderRecordBytes;
    bool embedded = false;
    bool padMayFollow = false;
    while (true) {
        if (position >= movie.size()) {
            result.end = RecordsEnd::kEndOfFile;
            result.endOffset = movie.size();
            return result;
        }
        const char tag = static_cast<char>(movie[position]);
        // The exchange clears the flag whatever the byte is, so at most one zero is stepped over,
        // and only directly after an embedded backdrop or cel set. A zero anywhere else in place
        // of a tag is a bad tag.
        if (std::exchange(padMayFollow, false) && movie[position] == kPadByte) {
            ++position;
            continue;
        }
        if (tag < 'a' || tag > 'z') {
            result.end = RecordsEnd::kBadTag;
            result.endOffset = position;
            return result;
        }
        Cursor cursor(movie, position + 1);
        MovieRecord record{.tag = tag, .offset = position, .fields = ReadFields(tag, cursor)};
        // A "c" at offset 33 takes 1 + 10 bytes, so the next tag is looked for at 44.
        size_t end = position + 1 + kPayloadBytes[static_cast<size_t>(tag - 'a')];
        if (auto* file = std::get_if<FileRecordFields>(&record.fields); file != nullptr && embedded) {
            const size_t extent = tag == 'b' ? SetExtent(movie, end) : FormExtent(movie, end);
            // The range starts behind the two fields, and its extent comes from the file's own
            // header, so it may reach past the end of the movie.
            file->embedded = ByteRange{end, extent};
            end += extent;
            padMayFollow = tag != 'j';
        }
        record.size = end - position;
        result.records.push_back(std::move(record));
        // Tested after the push: a cut record stays in the list as the last one, its missing bytes
        // read as zeros, and endOffset names its start. A record that ends exactly at the end of
        // the file is whole.
        if (end > movie.size()) {
            result.end = RecordsEnd::kCutShort;
            result.endOffset = position;
            return result;
        }
        position = end;
        // Stays set for the rest of the walk, so file records before the first "y" are linked and
        // those after it are embedded.
        if (tag == 'y') embedded = true;
        if (tag == 'z') {
            result.end = RecordsEnd::kEndRecord;
            result.endOffset = position;
            return result;
        }
    }
}

std::vector<LinkedReference> LinkedReferences(const MovieRecords& records) {
    std::vector<LinkedReference> references;
    // One counter per kind, indexed by the enumerator's value, which must therefore stay below 3.
    std::array<uint32_t, 3> counts{};
    for (const MovieRecord& record : records.records) {
        const auto* file = std::get_if<FileRecordFields>(&record.fields);
        if (file == nullptr) continue;
        // Counted before the embedded test because embedded files take numbers too: backdrops that
        // are linked, embedded and linked give references numbered 0 and 2.
        const uint32_t number = counts[static_cast<size_t>(file->kind)]++;
        if (file->embedded) continue;
        references.push_back({.kind = file->kind,
                              .number = number,
                              .amigaPath = file->path,
                              .name = file->name,
                              .offset = record.offset});
    }
    return references;
}

}  // namespace flickwright::format

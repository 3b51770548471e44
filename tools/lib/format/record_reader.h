// Reading a movie file's records from its bytes, the mirror of MovieWriter:
// every record with its tag, where it starts and the fields of its payload.
// The programs use it to learn what a movie refers to without opening it
// through the plugin, and the authoring tool to take movies apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "format/movie_writer.h"

namespace flickwright::format {

enum class ResourceKind { kBackdrop, kCelSet, kSound };

// "backdrop", "cel set" or "sound".
std::string_view ResourceKindName(ResourceKind kind);

// A path or file name field: the text before its first NUL. A field without
// a NUL anywhere holds its whole width and is not terminated; the plugin
// refuses such a reference.
struct TextField {
    std::string text;
    bool terminated = true;
};

// A stretch of the movie file.
struct ByteRange {
    size_t offset = 0;
    size_t size = 0;
};

// "a", "b", "j". After the "y" record the referenced file follows the
// fields inside the movie file itself; `embedded` says where, as the
// embedded file's own headers give its length.
struct FileRecordFields {
    ResourceKind kind = ResourceKind::kBackdrop;
    TextField path;
    TextField name;
    std::optional<ByteRange> embedded;
};
struct FrameSelectFields {  // "c"
    uint16_t frame = 0;
};
struct CelSetSelectFields {  // "d"
    uint16_t set = 0;
    int16_t originX = 0;
    int16_t originY = 0;
};
struct CelPlacementFields {  // "e"
    uint16_t cel = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t layer = 0;
};
struct BackdropSelectFields {  // "f"
    uint16_t backdrop = 0;
};
struct ScrollStartFields {  // "g"
    int16_t speed = 0;
    int16_t maxSpeed = 0;
    int16_t acceleration = 0;
    uint16_t axis = 0;
};
struct SoundTriggerFields {  // "h"
    uint16_t sample = 0;
    uint16_t volume = 0;
    uint16_t period = 0;
    uint16_t channelMask = 0;
};
struct DurationFields {  // "i"
    uint16_t ticks = 0;
};
struct ColorCyclingFields {  // "k"
    std::array<CycleSlot, 4> slots{};
};
struct PaletteFields {  // "l"
    std::array<uint16_t, 32> colorWords{};
};
struct FrameCountFields {  // "w"
    uint16_t frames = 0;
};
// The header "x" and the records whose payload nobody interprets ("m" to
// "v"), the "y" that starts the embedded files and the "z" that ends them.
struct NoFields {};

using RecordFields =
    std::variant<NoFields, FileRecordFields, FrameSelectFields, CelSetSelectFields, CelPlacementFields,
                 BackdropSelectFields, ScrollStartFields, SoundTriggerFields, DurationFields, ColorCyclingFields,
                 PaletteFields, FrameCountFields>;

struct MovieRecord {
    char tag = 0;
    size_t offset = 0;  // of the tag byte
    size_t size = 0;    // tag, payload and any embedded file
    RecordFields fields;
};

// Why reading stopped.
enum class RecordsEnd {
    kEndRecord,  // a "z" record; nothing after it is read
    kEndOfFile,  // the file ended between two records
    kCutShort,   // the last record, or its embedded file, runs past the end
    kBadTag,     // a byte that is no record tag stands where a tag must
    kNotAMovie,  // the file does not start with a magic word
};

struct MovieRecords {
    std::string magic;  // the first 12 bytes, when they are a magic word
    std::vector<MovieRecord> records;  // in file order, the header first
    RecordsEnd end = RecordsEnd::kNotAMovie;
    // Where reading stopped: after the "z", the end of the file, the start
    // of the record that is cut short, the bad tag, or 0.
    size_t endOffset = 0;
};

// Reads the records as the plugin does: fields past the end of the file
// read as zeros, and a 0x00 where a tag would follow an embedded picture or
// set file is that file's pad byte.
MovieRecords ReadMovieRecords(std::span<const uint8_t> movie);

// A file record that names its file by an Amiga path.
struct LinkedReference {
    ResourceKind kind = ResourceKind::kBackdrop;
    // The resource's number among those of its kind, from 0: the number
    // the movie's records select it by.
    uint32_t number = 0;
    TextField amigaPath;
    TextField name;
    size_t offset = 0;  // of the record
};

// The linked references in file order.
std::vector<LinkedReference> LinkedReferences(const MovieRecords& records);

}  // namespace flickwright::format

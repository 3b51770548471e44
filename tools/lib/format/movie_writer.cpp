/*
 * Produces a movie as one growing byte buffer, and places files from Amiga volumes in host
 * directories. A record method appends a tag byte and the fixed payload that belongs to it, with
 * filler where no argument supplies the bytes, and returns the writer for chaining. Only the
 * embedded file records grow beyond that, by the bytes of the file. Call order is not checked: the
 * caller puts EmbeddedFiles() before the embedded records and End() last. Separately,
 * LayOutVolumeTree turns Amiga paths into host paths, and WriteFiles stores such a list on disk.
 */
#include "format/movie_writer.h"

#include <fstream>
#include <stdexcept>

namespace flickwright::format {

namespace {

// Payload bytes of the records that carry nothing a reader keeps.
size_t IgnoredPayloadBytes(char tag) {
    switch (tag) {
        case 'm': return 10;
        case 'v': return 26;
        case 'x': return 32;
        // The tags "n" to "u" are records of one byte, the tag alone; Ignored() lets no other tag
        // reach this case.
        default: return 0;
    }
}

// The header record is the "x" tag followed by a 32-byte payload whose first
// 11 bytes complete the magic word.
constexpr size_t kHeaderRecordBytes = 33;

}  // namespace

MovieWriter::MovieWriter(std::string_view magic) {
    out_.Text(magic);
    // A 12-byte magic leaves 21 bytes to fill. The test keeps the unsigned subtraction from
    // wrapping when the magic is longer than the record; such a magic is written whole.
    if (out_.size() < kHeaderRecordBytes) Filler(kHeaderRecordBytes - out_.size());
}

void MovieWriter::Filler(size_t count) {
    for (size_t i = 0; i < count; ++i) out_.U8(kFillerByte);
}

MovieWriter& MovieWriter::Linked(char tag, std::string_view path, std::string_view name) {
    Tag(tag);
    out_.Field(path, kPathFieldWidth).Field(name, kNameFieldWidth);
    return *this;
}

MovieWriter& MovieWriter::Embedded(char tag, std::span<const uint8_t> file) {
    Tag(tag);
    // The 288 filler bytes hold the place of the two fields, so the file starts 289 bytes after
    // the tag's offset. No pad byte is added after a file of odd length.
    Filler(kPathFieldWidth + kNameFieldWidth);
    out_.Bytes(file);
    return *this;
}

MovieWriter& MovieWriter::LinkedBackdrop(std::string_view path, std::string_view name) { return Linked('a', path, name); }
MovieWriter& MovieWriter::LinkedCelSet(std::string_view path, std::string_view name) { return Linked('b', path, name); }
MovieWriter& MovieWriter::LinkedSound(std::string_view path, std::string_view name) { return Linked('j', path, name); }
MovieWriter& MovieWriter::EmbeddedBackdrop(std::span<const uint8_t> file) { return Embedded('a', file); }
MovieWriter& MovieWriter::EmbeddedCelSet(std::span<const uint8_t> file) { return Embedded('b', file); }
MovieWriter& MovieWriter::EmbeddedSound(std::span<const uint8_t> file) { return Embedded('j', file); }

MovieWriter& MovieWriter::FrameSelect(uint16_t frame) {
    Tag('c');
    Filler(8);
    out_.U16(frame);
    return *this;
}

MovieWriter& MovieWriter::CelSetSelect(uint16_t set, int16_t originX, int16_t originY) {
    Tag('d');
    // The set number lies 32 bytes into the payload, which comes to 32 + 6 + 4 = 42 bytes.
    Filler(32);
    out_.U16(set).S16(originX).S16(originY);
    Filler(4);
    return *this;
}

MovieWriter& MovieWriter::PlaceCel(uint16_t cel, int16_t x, int16_t y, uint16_t layer) {
    Tag('e');
    out_.U16(cel).S16(x).S16(y).U16(layer);
    Filler(4);
    return *this;
}

MovieWriter& MovieWriter::BackdropSelect(uint16_t backdrop) {
    Tag('f');
    out_.U16(backdrop);
    Filler(2);
    return *this;
}

MovieWriter& MovieWriter::ScrollStart(int16_t speed, int16_t maxSpeed, int16_t acceleration, uint16_t axis) {
    Tag('g');
    out_.S16(speed).S16(maxSpeed).S16(acceleration).U16(axis);
    return *this;
}

MovieWriter& MovieWriter::SoundTrigger(uint16_t sample, uint16_t volume, uint16_t period, uint16_t channelMask) {
    Tag('h');
    out_.U16(sample);
    // These two bytes part the sample from the volume; without them the three words that follow
    // would be read from the wrong offsets.
    Filler(2);
    out_.U16(volume).U16(period).U16(channelMask);
    return *this;
}

MovieWriter& MovieWriter::Duration(uint16_t ticks) {
    Tag('i');
    out_.U16(ticks);
    return *this;
}

MovieWriter& MovieWriter::ColorCycling(const std::array<CycleSlot, 4>& slots) {
    Tag('k');
    // The payload is stored row by row, not slot by slot: four low words, then four high words and
    // so on, 5 × 4 × 2 = 40 bytes.
    for (const CycleSlot& slot : slots) out_.U16(slot.low);
    for (const CycleSlot& slot : slots) out_.U16(slot.high);
    for (const CycleSlot& slot : slots) out_.U16(slot.unused);
    for (const CycleSlot& slot : slots) out_.U16(slot.reverse);
    for (const CycleSlot& slot : slots) out_.U16(slot.mode);
    return *this;
}

MovieWriter& MovieWriter::Palette(const std::array<uint16_t, 32>& colorWords) {
    Tag('l');
    for (uint16_t word : colorWords) out_.U16(word);
    return *this;
}

MovieWriter& MovieWriter::FrameCount(uint16_t frames) {
    Tag('w');
    out_.U16(frames);
    return *this;
}

MovieWriter& MovieWriter::EmbeddedFiles() {
    Tag('y');
    return *this;
}

MovieWriter& MovieWriter::End() {
    Tag('z');
    return *this;
}

MovieWriter& MovieWriter::Ignored(char tag) {
    // Refused before the tag is written, so the buffer is unchanged after the throw.
    if (tag != 'm' && tag != 'v' && tag != 'x' && (tag < 'n' || tag > 'u')) {
        throw std::invalid_argument("not a record without data");
    }
    Tag(tag);
    Filler(IgnoredPayloadBytes(tag));
    return *this;
}

// With the directory "out", the path "Art:sky/day" and the name "dusk" the result is
// "out/sky/day/dusk"; the path "Art:" gives "out/dusk".
std::string HostPathOf(std::string_view directory, const VolumeFile& file) {
    std::string path(directory);
    const auto append = [&path](std::string_view component) {
        // An empty directory gets no slash, which would make the path absolute, and one that
        // already ends in a slash gets no second.
        if (!path.empty() && path.back() != '/') path += '/';
        path += component;
    };
    const size_t colon = file.amigaPath.find(':');
    if (colon != std::string::npos && colon + 1 < file.amigaPath.size()) {
        append(std::string_view(file.amigaPath).substr(colon + 1));
    }
    append(file.name);
    return path;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> LayOutVolumeTree(
    const std::map<std::string, std::string>& directoryOfVolume, std::span<const VolumeFile> files) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> laidOut;
    for (const VolumeFile& file : files) {
        // Without a colon find() gives npos, so the whole path serves as the volume name, and
        // HostPathOf then adds no subdirectory.
        const std::string volume = file.amigaPath.substr(0, file.amigaPath.find(':'));
        const auto directory = directoryOfVolume.find(volume);
        // One unknown volume ends the whole layout, so the caller gets no partial list.
        if (directory == directoryOfVolume.end()) throw std::invalid_argument("no directory for volume " + volume);
        laidOut.emplace_back(HostPathOf(directory->second, file), file.bytes);
    }
    return laidOut;
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // A bare file name has an empty parent path, which names no directory to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    // Files are written in list order: a repeated path ends up with the later contents, and a
    // throw leaves the earlier files on disk.
    for (const auto& [path, bytes] : files) WriteFile(path, bytes);
}

}  // namespace flickwright::format

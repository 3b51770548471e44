// Building movie files record by record, and laying out the volume trees
// that their linked records refer to.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/byte_writer.h"

namespace flickwright::format {

inline constexpr std::string_view kFlickwrightMagic = "xFlickwright";
inline constexpr std::string_view kVignettiserMagic = "xVignettiser";

// The widths of the path and file name fields of the file records.
inline constexpr size_t kPathFieldWidth = 256;
inline constexpr size_t kNameFieldWidth = 32;

// The backdrop number that selects no picture.
inline constexpr uint16_t kNoBackdropPicture = 0xFFFF;

// A cycling slot's modes: 1 starts its range, 2 (and 0) stop it, and any
// other leaves it as it is.
inline constexpr uint16_t kCycleStart = 1;
inline constexpr uint16_t kCycleStop = 2;

// One column of a colour-cycling record: the values for one slot.
struct CycleSlot {
    uint16_t low = 0;
    uint16_t high = 0;
    uint16_t unused = 0;  // the third row, which readers drop
    uint16_t reverse = 0;
    uint16_t mode = 0;
};

// Writes a movie: the header record first, then the records in the order of
// the calls. Bytes that readers do not interpret are filled with
// kFillerByte, so a reader that takes them for data shows it.
class MovieWriter {
public:
    static constexpr uint8_t kFillerByte = 0xA5;

    // Starts with the 12-byte magic (normally one of the two words above)
    // and the rest of the 33-byte header record.
    explicit MovieWriter(std::string_view magic = kFlickwrightMagic);

    // Linked file records ("a", "b", "j"): path and file name in their fields.
    MovieWriter& LinkedBackdrop(std::string_view path, std::string_view name);
    MovieWriter& LinkedCelSet(std::string_view path, std::string_view name);
    MovieWriter& LinkedSound(std::string_view path, std::string_view name);
    // The same records followed by a whole file, after EmbeddedFiles().
    MovieWriter& EmbeddedBackdrop(std::span<const uint8_t> file);
    MovieWriter& EmbeddedCelSet(std::span<const uint8_t> file);
    MovieWriter& EmbeddedSound(std::span<const uint8_t> file);

    MovieWriter& FrameSelect(uint16_t frame);                                      // "c"
    MovieWriter& CelSetSelect(uint16_t set, int16_t originX, int16_t originY);    // "d"
    MovieWriter& PlaceCel(uint16_t cel, int16_t x, int16_t y, uint16_t layer);     // "e"
    MovieWriter& BackdropSelect(uint16_t backdrop);                                // "f"
    MovieWriter& ScrollStart(int16_t speed, int16_t maxSpeed, int16_t acceleration, uint16_t axis);  // "g"
    MovieWriter& SoundTrigger(uint16_t sample, uint16_t volume, uint16_t period, uint16_t channelMask);  // "h"
    MovieWriter& Duration(uint16_t ticks);                                         // "i"
    MovieWriter& ColorCycling(const std::array<CycleSlot, 4>& slots);            // "k"
    MovieWriter& Palette(const std::array<uint16_t, 32>& colorWords);            // "l"
    MovieWriter& FrameCount(uint16_t frames);                                      // "w"
    MovieWriter& EmbeddedFiles();                                                  // "y"
    MovieWriter& End();                                                            // "z"
    // "m", "v", "x" with their passed-over payloads, "n" to "u" with none.
    MovieWriter& Ignored(char tag);

    size_t size() const { return out_.size(); }
    std::vector<uint8_t> Take() { return out_.Take(); }

protected:
    // The bytes so far, for a writer built on this one.
    ByteWriter& out() { return out_; }

private:
    MovieWriter& Linked(char tag, std::string_view path, std::string_view name);
    MovieWriter& Embedded(char tag, std::span<const uint8_t> file);
    void Tag(char tag) { out_.U8(static_cast<uint8_t>(tag)); }
    void Filler(size_t count);

    ByteWriter out_;
};

// A file on an Amiga volume, as a linked record names it.
struct VolumeFile {
    std::string amigaPath;  // "Volume:dir/dir"
    std::string name;
    std::vector<uint8_t> bytes;
};

// Where a host whose paths are separated by "/" finds `file` once
// `directory` stands for its volume: the directory, the rest of the Amiga
// path after its colon (when there is one), then the name.
std::string HostPathOf(std::string_view directory, const VolumeFile& file);

// The host paths and contents of `files`, each volume placed in the
// directory that `directoryOfVolume` gives for it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LayOutVolumeTree(
    const std::map<std::string, std::string>& directoryOfVolume, std::span<const VolumeFile> files);

// Writes laid-out files to disk, making their directories.
void WriteFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace flickwright::format

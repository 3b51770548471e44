/*
 * Builds small picture, set, sound and movie files in memory from hand-written bytes or simple
 * arithmetic, so a test can work out the expected pixels and samples itself. Colour indices are
 * packed into planes, wrapped as an ILBM file and handed with sound bytes to a MovieWriter. The
 * writer keeps a current position: resources go in first, records after a FrameSelect belong to
 * that frame, and End comes before Take. No state is shared between calls, so equal arguments give
 * equal bytes.
 */
#include "test_movie_helpers.h"

#include <array>

#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace fwtest {

namespace format = flickwright::format;

// The body stays the same whatever size is asked for. At width 16 a one-plane row takes 2 bytes,
// so its 4 unpacked bytes fill 16 × 2; a larger size makes the header promise more pixels than the
// body holds.
flickwright::format::IlbmPicture TinyPicture(uint16_t width, uint16_t height) {
    format::IlbmPicture picture;
    picture.header.width = width;
    picture.header.height = height;
    picture.header.planes = 1;
    // 1 means ByteRun1, so the body is given already packed: control byte 0x01 copies the next two
    // bytes, and 0xFF, which is -1 signed, repeats the next byte twice.
    picture.header.compression = 1;
    picture.colorMap = std::vector<uint8_t>{0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0};
    // Row 0: two literal bytes; row 1: 0x0F repeated twice.
    picture.body = std::vector<uint8_t>{0x01, 0xAA, 0x55, 0xFF, 0x0F};
    return picture;
}

std::vector<uint8_t> TinyPictureFile(format::Padding padding) { return format::WriteIlbm(TinyPicture(), padding); }

std::vector<uint8_t> TinySetFile(format::Padding padding) {
    format::SetFile set;
    set.colors = {0x0000, 0x0FFF};
    set.cels.push_back({.width = 3, .height = 2, .xOffset = 1, .yOffset = -2, .indices = {1, 2, 3, 4, 5, 6}});
    set.cels.push_back({.width = 2, .height = 1, .xOffset = -5, .yOffset = 7, .indices = {31, 30}});
    set.padding = padding;
    return format::WriteSet(set);
}

std::vector<uint8_t> TinySoundFile() {
    format::SoundFile sound;
    sound.body = {1, 2, 3, 4, 5};
    return format::WriteSound(sound);
}

std::vector<uint8_t> PatternIndices(size_t count, unsigned step, unsigned modulus) {
    std::vector<uint8_t> indices(count);
    // With step 7 and modulus 32 this gives 1, 8, 15, 22, 29, 4. The modulus must not be zero, and
    // above 256 the cast would cut indices short.
    for (size_t i = 0; i < count; ++i) indices[i] = static_cast<uint8_t>((i * step + 1) % modulus);
    return indices;
}

format::CelImage PatternCel(uint16_t width, uint16_t height, unsigned step) {
    // Widening first keeps the product out of int, which 65535 × 65535 would overflow.
    return {.width = width, .height = height, .indices = PatternIndices(size_t{width} * height, step, 32)};
}

uint32_t PictureColor(int index) {
    const auto i = static_cast<uint32_t>(index);
    // For 0 to 31 each channel fits its byte, so none carries into its neighbour: index 5 gives
    // 0x2885FA. From 32 on, 8i would spill out of the red byte.
    return (8 * i) << 16 | (0x80 + i) << 8 | (0xFF - i);
}

namespace {

// A picture of PictureColour's 32 colours with the given colour indices.
std::vector<uint8_t> PictureOf(const std::vector<uint8_t>& indices, uint16_t width, uint16_t height) {
    std::vector<uint8_t> colorMap;
    for (int i = 0; i < 32; ++i) {
        const uint32_t color = PictureColor(i);
        colorMap.push_back(static_cast<uint8_t>(color >> 16));
        colorMap.push_back(static_cast<uint8_t>(color >> 8));
        colorMap.push_back(static_cast<uint8_t>(color));
    }
    format::IlbmPicture picture;
    picture.header.width = width;
    picture.header.height = height;
    picture.header.planes = 5;
    // Must name the same packing as the EncodePlanarBody call below, or a reader would unpack the
    // body wrongly.
    picture.header.compression = 1;
    picture.colorMap = colorMap;
    picture.body = format::EncodePlanarBody(indices, width, height, 5,
                                            {.compression = format::BodyCompression::kByteRun1});
    return format::WriteIlbm(picture, format::Padding::kNone);
}

// A picture whose pixel i has index i mod 32.
std::vector<uint8_t> CountingPictureFile(uint16_t width, uint16_t height) {
    std::vector<uint8_t> indices(size_t{width} * height);
    // At 9 × 5 the count passes 31 at row 3, column 5 (pixel 32), which starts again at index 0.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 32);
    return PictureOf(indices, width, height);
}

}  // namespace

std::vector<uint8_t> PictureFile() { return CountingPictureFile(kPictureWidth, kPictureHeight); }

std::vector<uint8_t> CelSetFile() {
    format::SetFile set;
    set.colors = {0x0000, 0x0FFF};
    set.cels.push_back({.width = 4, .height = 3, .indices = {20, 21, 0, 22, 23, 0, 24, 25, 26, 27, 28, 26}});
    set.cels.push_back({.width = 3, .height = 2, .xOffset = 1, .indices = {30, 0, 29, 31, 31, 0}});
    set.cels.push_back({.width = 3, .height = 2, .indices = {17, 18, 19, 5, 5, 5}});
    set.padding = format::Padding::kNone;
    return format::WriteSet(set);
}

// The inner cast wraps modulo 256 before the sign is applied: index 17 gives 122, index 18 gives
// 129, read as -127.
int8_t SoundByte(size_t index) { return static_cast<int8_t>(static_cast<uint8_t>(7 * index + 3)); }

std::vector<uint8_t> SoundFile(size_t length) {
    format::SoundFile sound;
    for (size_t i = 0; i < length; ++i) sound.body.push_back(static_cast<uint8_t>(SoundByte(i)));
    return format::WriteSound(sound);
}

namespace {

// The frames of the player's test movie, after its resources.
std::vector<uint8_t> PlayerTestFrames(format::MovieWriter& movie) {
    // The caller has already written the frame count and one picture and one sound, which the
    // zeros select. The last SoundTrigger argument is a channel mask. Frame 2 has no records
    // because duration and backdrop carry over.
    movie.FrameSelect(1)
        .Duration(6)
        .BackdropSelect(0)
        .SoundTrigger(0, 64, 161, 0x1)
        .FrameSelect(2)
        .End();
    return movie.Take();
}

}  // namespace

std::vector<uint8_t> PlayerTestMovie() {
    format::MovieWriter movie;
    movie.FrameCount(2).EmbeddedFiles().EmbeddedBackdrop(PictureFile()).EmbeddedSound(SoundFile(1000));
    return PlayerTestFrames(movie);
}

std::vector<format::VolumeFile> PlayerTestLinkedFiles() {
    // LinkedPlayerTestMovie picks these by position, so the picture must stay first.
    return {{"Work:pictures", "backdrop.ilbm", PictureFile()}, {"Work:", "sound.8svx", SoundFile(1000)}};
}

std::vector<uint8_t> LinkedPlayerTestMovie() {
    // Taking paths and names from this list keeps the movie's links in step with the files a test
    // lays out.
    const std::vector<format::VolumeFile> files = PlayerTestLinkedFiles();
    const format::VolumeFile& picture = files[0];
    const format::VolumeFile& sound = files[1];
    format::MovieWriter movie;
    movie.FrameCount(2).LinkedBackdrop(picture.amigaPath, picture.name).LinkedSound(sound.amigaPath, sound.name);
    return PlayerTestFrames(movie);
}

std::vector<uint8_t> ExportTestMovie(uint16_t lastFrameTicks) {
    // Slots left zeroed are unused. Mode 1 starts colours 8 to 15 cycling, mode 2 halts them.
    std::array<format::CycleSlot, 4> start{};
    start[0] = {.low = 8, .high = 15, .mode = 1};
    std::array<format::CycleSlot, 4> stop{};
    stop[0] = {.low = 8, .high = 15, .mode = 2};
    format::MovieWriter movie;
    // At period 161 (about 22030 Hz) the 8000 bytes last some 363 ms, so channel 0 is still
    // sounding when frame 3 starts channel 1 at 320 ms.
    movie.FrameCount(3)
        .EmbeddedFiles()
        .EmbeddedBackdrop(CountingPictureFile(9, 5))
        .EmbeddedSound(SoundFile(8000))
        .FrameSelect(1)
        .Duration(10)
        .BackdropSelect(0)
        .SoundTrigger(0, 64, 161, 0x1)
        .FrameSelect(2)
        .Duration(6)
        .ColorCycling(start)
        .FrameSelect(3)
        .Duration(lastFrameTicks)
        .ColorCycling(stop)
        .SoundTrigger(0, 40, 200, 0x2)
        .End();
    return movie.Take();
}

std::vector<uint8_t> WindowTestMovie(uint16_t frames) {
    constexpr uint16_t kWidth = 64;
    constexpr uint16_t kHeight = 48;
    std::vector<uint8_t> indices(size_t{kWidth} * kHeight);
    for (size_t y = 0; y < kHeight; ++y) {
        // Pixel (10, 20) gets 50 mod 32 = 18. The pattern repeats every 32 pixels across and 16
        // down, and both sides are whole multiples of that.
        for (size_t x = 0; x < kWidth; ++x) indices[y * kWidth + x] = static_cast<uint8_t>((x + 2 * y) % 32);
    }
    format::MovieWriter movie;
    movie.FrameCount(frames)
        .EmbeddedFiles()
        .EmbeddedBackdrop(PictureOf(indices, kWidth, kHeight))
        .EmbeddedSound(SoundFile(4000))
        .FrameSelect(1)
        .Duration(6)
        .BackdropSelect(0)
        .ScrollStart(1, 1, 0, 0);
    // Visits frames 1, 11, 21 and so on; the first pass adds to the frame 1 set up above. At
    // period 300 the sound lasts about 338 ms, well inside the 1200 ms between triggers.
    for (uint16_t frame = 1; frame <= frames; frame = static_cast<uint16_t>(frame + 10)) {
        movie.FrameSelect(frame).SoundTrigger(0, 64, 300, 0x3);
    }
    return movie.End().Take();
}

std::vector<uint8_t> AspectTestMovie(uint8_t xAspect, uint8_t yAspect) {
    constexpr uint16_t kWidth = 9;
    constexpr uint16_t kHeight = 5;
    // The pixels use indices up to 31 but the map ends at 15. Giving it all 32 colours would
    // remove the shortage this movie exists to show.
    constexpr size_t kColorBytes = 16 * 3;
    std::vector<uint8_t> indices(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 32);
    format::IlbmPicture picture;
    // Compression is left unnamed both here and in the EncodePlanarBody call; change the two
    // together.
    picture.header = {.width = kWidth, .height = kHeight, .planes = 5, .xAspect = xAspect, .yAspect = yAspect};
    picture.colorMap = std::vector<uint8_t>(kColorBytes, 0x80);
    picture.body = format::EncodePlanarBody(indices, kWidth, kHeight, 5);
    format::MovieWriter movie;
    movie.FrameCount(1)
        .EmbeddedFiles()
        .EmbeddedBackdrop(format::WriteIlbm(picture, format::Padding::kNone))
        .FrameSelect(1)
        .Duration(6)
        .BackdropSelect(0);
    return movie.End().Take();
}

}  // namespace fwtest

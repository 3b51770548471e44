// Writes the seed corpora of the fuzz targets with the format writers:
// each resource kind in its padded and unpadded forms, decoder inputs of
// every shape, and movies that use every record kind, linked and embedded.
//
//   fw_make_seeds DIRECTORY      (normally fuzz/corpus)
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "seed_resources.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"

namespace {

using namespace flickwright::format;
using namespace fwfuzz;
namespace fs = std::filesystem;

// Directories that already exist are no error, so a second run over the same corpus works; one
// that can't be created throws, and main doesn't catch it.
void Save(const fs::path& directory, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(directory);
    WriteFile(directory / name, bytes);
}

// Decoder inputs: six shape bytes, then the BODY.
std::vector<uint8_t> DecoderInput(uint16_t width, uint8_t height, uint8_t planes, uint8_t masking,
                                  BodyCompression compression) {
    std::vector<uint8_t> indices(size_t{width} * height);
    // Keeps every index below 2^planes, the limit the decoder target checks. As 5 is odd, the
    // steps reach every value given enough pixels: with 5 planes they go 0, 5, ... 30, then 35 %
    // 32 = 3.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 5) % (1u << planes));
    // The order must match what fuzz_planar_decoder reads, width high byte first. It reduces each
    // value by a modulo, such as width % 700 and height % 64, so only shapes below those limits
    // decode as written here.
    std::vector<uint8_t> input = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), height, planes,
                                  masking, static_cast<uint8_t>(compression)};
    // The mask plane goes in only for masking 1, so that the BODY agrees with the masking byte
    // before it.
    const std::vector<uint8_t> body =
        EncodePlanarBody(indices, width, height, planes, {.withMask = masking == 1, .compression = compression});
    input.insert(input.end(), body.begin(), body.end());
    return input;
}

// Frame records that touch every kind: palette, backdrop, scroll, cels,
// sounds, cycling, durations.
void AddFrames(MovieWriter& movie) {
    std::array<uint16_t, 32> palette{};
    // Entries 0 to 15 are greys from 0x000 to 0xFFF; beyond that the mask cuts the carry, so entry
    // 16 is 0x1110 & 0x0FFF = 0x110.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint16_t>(i * 0x111 & 0x0FFF);
    std::array<CycleSlot, 4> cycles{};
    cycles[0] = {.low = 2, .high = 6, .reverse = 0, .mode = 1};
    cycles[1] = {.low = 8, .high = 12, .reverse = 1, .mode = 1};
    // Index 0 is selected for backdrop, cel set and sound, so the caller must add one of each
    // first. No end record is written here: LinkedMovie adds one and EmbeddedMovie doesn't.
    movie.FrameCount(4)
        .FrameSelect(1)
        .Palette(palette)
        .BackdropSelect(0)
        .Duration(6)
        .ScrollStart(3, 9, 1, 0)
        .CelSetSelect(0, 2, 1)
        .PlaceCel(1, 1, 1, 0)
        .PlaceCel(2, -2, 3, 15)
        .SoundTrigger(0, 64, 428, 0x05)
        .ColorCycling(cycles)
        .FrameSelect(2)
        .Duration(7)
        .FrameSelect(3)
        .BackdropSelect(kNoBackdropPicture)
        .Duration(10)
        .SoundTrigger(0, 200, 214, 0x0A)
        .FrameSelect(4)
        .ScrollStart(-2, -4, -1, 1)
        .Ignored('m')
        .Ignored('v')
        .Ignored('n');
}

std::vector<uint8_t> LinkedMovie(std::string_view magic) {
    MovieWriter movie(magic);
    // AddLinkedTree stores its files under these same names, which lets fuzz_movie find them
    // through its requester's answer.
    movie.LinkedBackdrop(kSeedVolumePath, kSeedPictureName)
        .LinkedCelSet(kSeedVolumePath, kSeedCelSetName)
        .LinkedSound(kSeedVolumePath, kSeedSoundName);
    AddFrames(movie);
    return movie.End().Take();
}

// Padding changes only the backdrop and the cel set; both forms carry the same sound.
std::vector<uint8_t> EmbeddedMovie(Padding padding) {
    MovieWriter movie;
    movie.EmbeddedFiles()
        .EmbeddedBackdrop(fwfuzz::SeedPicture(padding))
        .EmbeddedCelSet(fwfuzz::SeedCelSet(padding))
        .EmbeddedSound(fwfuzz::SeedSound(Padding::kStandard));  // an 8SVX reader always takes the pad
    AddFrames(movie);
    return movie.Take();  // no "z": the file ends the records
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // The form is part of each file name, so the second pass doesn't overwrite the first.
    for (const Padding padding : {Padding::kStandard, Padding::kNone}) {
        const std::string form = padding == Padding::kStandard ? "padded" : "unpadded";
        Save(root / "fuzz_backdrop", form + ".iff", fwfuzz::SeedPicture(padding));
        Save(root / "fuzz_cel_set", form + ".set", fwfuzz::SeedCelSet(padding));
        Save(root / "fuzz_sound", form + ".8svx", fwfuzz::SeedSound(padding));
        for (const char* target : {"fuzz_movie", "fuzz_record_reader", "fuzz_unpack"}) {
            Save(root / target, "embedded_" + form + ".flick", EmbeddedMovie(padding));
        }
    }
    // fuzz_unpack opens its movies without linked files, so it gets only the embedded ones.
    for (const char* target : {"fuzz_movie", "fuzz_record_reader"}) {
        Save(root / target, "linked.flick", LinkedMovie(kFlickwrightMagic));
        Save(root / target, "linked_other_magic.flick", LinkedMovie(kVignettiserMagic));
    }
    // Names give the compression, then width x height x planes. Widths 17, 40 and 7 end partway
    // through a 16-bit word, while 64 fills its words exactly.
    Save(root / "fuzz_planar_decoder", "raw_17x5x5.bin", DecoderInput(17, 5, 5, 0, BodyCompression::kNone));
    Save(root / "fuzz_planar_decoder", "packed_40x6x8_mask.bin", DecoderInput(40, 6, 8, 1, BodyCompression::kByteRun1));
    Save(root / "fuzz_planar_decoder", "packed_7x3x2.bin", DecoderInput(7, 3, 2, 0, BodyCompression::kByteRun1));
    Save(root / "fuzz_planar_decoder", "raw_64x2x1_mask.bin", DecoderInput(64, 2, 1, 1, BodyCompression::kNone));
    return 0;
}

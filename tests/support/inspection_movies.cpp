#include "inspection_movies.h"

#include "format/byte_writer.h"
#include "format/ilbm_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"

namespace fwtest {

namespace format = flickwright::format;

namespace {

// The offset the file of an embedded record starts at when the record is
// written next: after its tag and its path and name fields.
uint64_t NextEmbeddedOffset(const format::MovieWriter& movie) {
    return movie.size() + 1 + format::kPathFieldWidth + format::kNameFieldWidth;
}

std::vector<uint8_t> ColorMap(uint32_t colors) {
    std::vector<uint8_t> map;
    for (uint32_t i = 0; i < colors; ++i) {
        map.push_back(static_cast<uint8_t>(i));
        map.push_back(static_cast<uint8_t>(2 * i));
        map.push_back(static_cast<uint8_t>(3 * i));
    }
    return map;
}

std::vector<uint8_t> Sound(uint16_t rate, size_t length) {
    format::SoundFile sound;
    sound.header.samplesPerSec = rate;
    sound.body.assign(length, 0x11);
    return format::WriteSound(sound);
}

// A backdrop whose FORM holds only its type: it loads as an empty picture
// and costs a movie 301 bytes.
std::vector<uint8_t> EmptyPicture() {
    format::ByteWriter out;
    out.Text("FORM").U32(4).Text("ILBM");
    return out.Take();
}

// One frame and one embedded file: a backdrop ('a') or a cel set ('b').
std::vector<uint8_t> OneFileMovie(char tag, std::span<const uint8_t> file) {
    format::MovieWriter movie;
    movie.FrameCount(1).EmbeddedFiles();
    if (tag == 'a') {
        movie.EmbeddedBackdrop(file);
    } else {
        movie.EmbeddedCelSet(file);
    }
    return movie.End().Take();
}

}  // namespace

std::vector<uint8_t> PlainPicture(uint16_t width, uint16_t height, uint8_t planes, uint32_t colors,
                                  std::span<const uint8_t> indices) {
    format::IlbmPicture picture;
    picture.header.width = width;
    picture.header.height = height;
    picture.header.planes = planes;
    picture.colorMap = ColorMap(colors);
    picture.body = format::EncodePlanarBody(indices, width, height, planes);
    return format::WriteIlbm(picture);
}

std::array<uint16_t, 32> GreyPalette() {
    std::array<uint16_t, 32> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        const auto level = static_cast<uint16_t>(i / 2);
        words[i] = static_cast<uint16_t>(level << 8 | level << 4 | level);
    }
    return words;
}

MixedMovie MakeMixedMovie() {
    MixedMovie mixed;
    format::IlbmPicture sky;
    sky.header.width = 16;
    sky.header.height = 8;
    sky.header.planes = 5;
    sky.header.compression = 1;
    sky.colorMap = ColorMap(32);
    std::vector<uint8_t> skyIndices(16 * 8);
    for (size_t i = 0; i < skyIndices.size(); ++i) skyIndices[i] = static_cast<uint8_t>(i % 32);
    sky.body = format::EncodePlanarBody(skyIndices, 16, 8, 5, {.compression = format::BodyCompression::kByteRun1});
    mixed.volumeFiles.push_back({"Work:pics", "Sky", format::WriteIlbm(sky)});
    mixed.volumeFiles.push_back({"Work:", "Bell", Sound(11025, 301)});

    format::IlbmPicture high;
    high.header.width = 8;
    high.header.height = 2;
    high.header.planes = 6;
    high.header.masking = 2;
    high.header.xAspect = 20;
    high.header.yAspect = 22;
    high.colorMap = ColorMap(64);
    high.body = format::EncodePlanarBody(kHighBackdropIndices, 8, 2, 6);

    format::SetFile set;
    set.colors = {0x0000, 0x0FFF};
    set.cels.push_back({.width = 4, .height = 3, .indices = std::vector<uint8_t>(12, 7)});
    set.cels.push_back({.width = 8, .height = 2, .indices = std::vector<uint8_t>(16, 9)});

    format::MovieWriter movie;
    movie.FrameCount(5).LinkedBackdrop("Work:pics", "Sky").LinkedSound("Work:", "Bell").EmbeddedFiles();
    mixed.embeddedBackdropOffset = NextEmbeddedOffset(movie);
    movie.EmbeddedBackdrop(format::WriteIlbm(high));
    mixed.embeddedCelSetOffset = NextEmbeddedOffset(movie);
    movie.EmbeddedCelSet(format::WriteSet(set));
    mixed.embeddedSoundOffset = NextEmbeddedOffset(movie);
    movie.EmbeddedSound(Sound(8287, 100));

    format::CycleSlot cycle{.low = 20, .high = 45, .mode = 1};
    movie.FrameSelect(1)
        .Duration(6)
        .BackdropSelect(0)
        .CelSetSelect(0, 0, 0)
        .PlaceCel(1, 0, 0, 0)   // frame 1, layer 0
        .PlaceCel(2, 0, 0, 5)   // the next placement goes to frame 2
        .SoundTrigger(0, 64, 428, 0x1)
        .SoundTrigger(1, 32, 214, 0x2)
        .SoundTrigger(0, 0, 999, 0x4)
        .FrameSelect(2)
        .Palette(GreyPalette())
        .ColorCycling({cycle, {}, {}, {}})
        .SoundTrigger(0, 40, 300, 0x4)
        .FrameSelect(3)
        .BackdropSelect(format::kNoBackdropPicture)
        .FrameSelect(4)
        .BackdropSelect(1)
        .Duration(10)
        .End();
    mixed.bytes = movie.Take();
    return mixed;
}

std::vector<uint8_t> CutShortMovie() {
    format::MovieWriter movie;
    movie.FrameCount(3);
    return movie.Take();
}

std::vector<uint8_t> PictureMovie(std::span<const uint8_t> picture, bool paletteInFrame3) {
    format::MovieWriter movie;
    movie.FrameCount(3).EmbeddedFiles().EmbeddedBackdrop(picture).FrameSelect(1).Duration(6).BackdropSelect(0);
    if (paletteInFrame3) movie.FrameSelect(3).Palette(GreyPalette());
    return movie.End().Take();
}

std::vector<CapMovie> CapMovies() {
    std::vector<CapMovie> movies;

    // A BODY that says it holds 2 GiB: the decoder's buffer for it is one block.
    format::ByteWriter huge;
    format::BitmapHeader header{.width = 16, .height = 1, .planes = 1};
    const std::vector<uint8_t> bmhd = format::BitmapHeaderBytes(header);
    huge.Text("FORM").U32(4 + 8 + 20 + 8 + 2).Text("ILBM");
    format::AppendChunk(huge, "BMHD", bmhd, format::Padding::kStandard);
    huge.Text("BODY").U32(0x7FFFFFF0).U16(0);
    movies.push_back({"one allocation", OneFileMovie('a', huge.bytes())});

    // 255 planes of 2048 x 2048 pixels make a plane buffer of 127.5 MiB.
    format::IlbmPicture deep;
    deep.header = {.width = 2048, .height = 2048, .planes = 255};
    deep.body = std::vector<uint8_t>{0, 0};
    movies.push_back({"one allocation", OneFileMovie('a', format::WriteIlbm(deep))});

    // 4096 x 2048 pixels are twice the cap, for the picture's pixels and,
    // without a BODY, for the canvas it gives the movie.
    format::IlbmPicture wide;
    wide.header = {.width = 4096, .height = 2048, .planes = 1};
    wide.body = std::vector<uint8_t>{0, 0};
    movies.push_back({"picture area (backdrop or cel)", OneFileMovie('a', format::WriteIlbm(wide))});
    wide.body.reset();
    movies.push_back({"picture area (backdrop or cel)", OneFileMovie('a', format::WriteIlbm(wide))});

    // Every frame table of 65536 entries counts, even once a later one
    // replaces it; twenty of them pass 256 MiB.
    format::MovieWriter tables;
    for (int i = 0; i < 20; ++i) tables.FrameCount(65535);
    movies.push_back({"everything allocated while one movie opens", tables.End().Take()});

    format::MovieWriter backdrops;
    backdrops.FrameCount(1).EmbeddedFiles();
    for (int i = 0; i < 1025; ++i) backdrops.EmbeddedBackdrop(EmptyPicture());
    movies.push_back({"resources of one kind per movie", backdrops.End().Take()});

    format::SetFile set;
    set.cels.assign(1025, {.width = 1, .height = 1, .indices = {1}});
    movies.push_back({"cels per set file", OneFileMovie('b', format::WriteSet(set))});
    // Seventeen placements of a cel that covers a 2 x 2 canvas, all in
    // frame 1 (each selection of the set starts placing at the current
    // frame again): 68 pixels where 16 x 4 may be drawn.
    format::SetFile cover;
    cover.cels.push_back({.width = 2, .height = 2, .indices = {1, 1, 1, 1}});
    format::MovieWriter crowded;
    crowded.FrameCount(1).EmbeddedFiles();
    crowded.EmbeddedBackdrop(PlainPicture(2, 2, 1, 2, std::vector<uint8_t>{0, 1, 1, 0}));
    crowded.EmbeddedCelSet(format::WriteSet(cover)).FrameSelect(1).Duration(6);
    for (int i = 0; i < 17; ++i) crowded.CelSetSelect(0, 0, 0).PlaceCel(1, 0, 0, 0);
    movies.push_back({"cel pixels that one frame draws, each cel clipped to the canvas", crowded.End().Take()});
    return movies;
}

}  // namespace fwtest

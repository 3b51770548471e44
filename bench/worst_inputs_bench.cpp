// The worst inputs: small files that drive each cap and each loop over a
// count taken from a file to its limit, opened and drawn as a host opens and
// draws them, beside a normal movie. Each input is at most 1 MB (movie and
// linked files together); the goal is an open of at most 1 s and a picture
// of at most 50 ms on the machine that runs the suite.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flickwright/plugin_abi.h"
#include "format/faults.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "format/set_writer.h"
#include "format/sound_writer.h"
#include "memory_host.h"
#include "movie/movie.h"
#include "suite.h"
#include "support/limits.h"

namespace fwbench {

namespace {

using flickwright::format::BodyCompression;
using flickwright::format::CelImage;
using flickwright::format::IlbmPicture;
using flickwright::format::MovieWriter;
using flickwright::format::SetFile;

constexpr size_t kLargestInput = 1000000;
constexpr double kOpenLimitNs = 1e9;
constexpr double kPictureLimitNs = 50e6;

// The directory that stands for the volume "Disk:" of the linked inputs.
constexpr const char* kVolumeDirectory = "/worst";

struct WorstInput {
    std::string name;
    std::string why;  // what the input drives to its limit
    std::vector<uint8_t> movie;
    // Files its linked records name, on the volume "Disk:".
    std::vector<std::pair<std::string, std::vector<uint8_t>>> linked;
    bool opens = true;  // false: a cap refuses it, and the open fails
    size_t bytes = 0;   // movie and linked files
};

// A picture of `width` × `height` with `planes` planes and the given BODY
// (none: no BODY chunk).
std::vector<uint8_t> Picture(uint16_t width, uint16_t height, uint8_t planes, BodyCompression compression,
                             std::optional<std::vector<uint8_t>> body) {
    IlbmPicture picture;
    picture.header = {.width = width, .height = height, .planes = planes,
                      .compression = static_cast<uint8_t>(compression)};
    picture.body = std::move(body);
    return flickwright::format::WriteIlbm(picture);
}

// A picture whose every pixel is `index`: ByteRun1 packs each plane row into
// runs of 128 bytes, so the file is small and the decoder writes every pixel.
std::vector<uint8_t> FlatPicture(uint16_t width, uint16_t height, uint8_t planes, uint8_t index) {
    const std::vector<uint8_t> indices(size_t{width} * height, index);
    return Picture(width, height, planes, BodyCompression::kByteRun1,
                   flickwright::format::EncodePlanarBody(indices, width, height, planes,
                                                         {.compression = BodyCompression::kByteRun1}));
}

std::vector<uint8_t> FlatCelSet(uint16_t width, uint16_t height, uint16_t cels = 1) {
    SetFile set;
    for (uint16_t c = 0; c < cels; ++c) {
        set.cels.push_back(CelImage{.width = width, .height = height,
                                    .indices = std::vector<uint8_t>(size_t{width} * height, static_cast<uint8_t>(1 + c % 31))});
    }
    return flickwright::format::WriteSet(set);
}

std::vector<uint8_t> Sound(size_t bytes) {
    flickwright::format::SoundFile sound;
    sound.body.assign(bytes, 0x11);
    return flickwright::format::WriteSound(sound);
}

// The sound of `bytes` bytes whose BODY claims `claimed`; the file ends
// after what it holds.
std::vector<uint8_t> SoundClaiming(uint32_t claimed) {
    flickwright::format::ByteWriter out;
    out.Text("FORM").U32(4 + 28 + 8 + claimed).Text("8SVX");
    out.Text("VHDR").U32(20).Bytes(flickwright::format::VoiceHeaderBytes({}));
    out.Text("BODY").U32(claimed);
    return out.Take();
}

// A picture whose BODY claims `claimed` bytes and holds none.
std::vector<uint8_t> PictureClaiming(uint16_t width, uint16_t height, uint8_t planes, uint32_t claimed) {
    flickwright::format::ByteWriter out;
    out.Text("FORM").U32(4 + 28 + 8 + claimed).Text("ILBM");
    out.Text("BMHD").U32(20).Bytes(flickwright::format::BitmapHeaderBytes(
        {.width = width, .height = height, .planes = planes, .compression = 1}));
    out.Text("BODY").U32(claimed);
    return out.Take();
}

// `count` placements of cel `cel` of set 0 on the frame selected last, each
// after its own set record (a placement moves the next one to the following
// frame; a set record brings it back).
void PlaceOnOneFrame(MovieWriter& writer, uint32_t count, uint16_t cel, int16_t x, int16_t y) {
    for (uint32_t i = 0; i < count; ++i) writer.CelSetSelect(0, 0, 0).PlaceCel(cel, x, y, static_cast<uint16_t>(i % 16));
}

std::vector<WorstInput> MakeWorstInputs() {
    std::vector<WorstInput> inputs;
    const auto add = [&inputs](std::string name, std::string why, MovieWriter& writer, bool opens = true,
                               std::vector<std::pair<std::string, std::vector<uint8_t>>> linked = {}) {
        inputs.push_back({std::move(name), std::move(why), writer.Take(), std::move(linked), opens, 0});
    };

    // A normal movie: 4000 frames of cels over a dozen backdrops, sounds and
    // sets, all embedded.
    {
        WorstInput normal{"NormalMovie", "4000 frames, 36 embedded files", MakeMovie(4000), {}, true, 0};
        inputs.push_back(std::move(normal));
    }

    // The three of the issue. 1024 tall strips of 255 planes with empty
    // BODYs: the decoder used to walk every row of every plane after the
    // data was gone.
    for (const BodyCompression compression : {BodyCompression::kByteRun1, BodyCompression::kNone}) {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
        const std::vector<uint8_t> picture = Picture(1, 65535, 255, compression, std::vector<uint8_t>{});
        for (int i = 0; i < 1024; ++i) writer.EmbeddedBackdrop(picture);
        writer.BackdropSelect(1023).End();
        add(std::string("1024x1x65535x255EmptyBody/") + (compression == BodyCompression::kNone ? "raw" : "ByteRun1"),
            "planes x height rows after the data (resource cap)", writer);
    }
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
        const std::vector<uint8_t> picture = Picture(16, 65535, 255, BodyCompression::kByteRun1, std::vector<uint8_t>{});
        for (int i = 0; i < 250; ++i) writer.EmbeddedBackdrop(picture);
        writer.BackdropSelect(249).End();
        add("250x16x65535x255EmptyBody", "pictures up to the budget, rows after the data", writer);
    }
    // A 2048 × 2048 cel placed 10 000 times on one frame: refused by the
    // cel drawing cap. Beside it the most a frame may draw: 16 placements
    // of that cel on a 2048 × 2048 canvas.
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).Duration(65535).EmbeddedFiles().EmbeddedCelSet(FlatCelSet(2048, 2048));
        PlaceOnOneFrame(writer, 10000, 1, 0, 0);
        writer.End();
        add("Cel2048x2048Placed10000Times", "cel drawing cap, refused", writer, false);
    }
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles().EmbeddedBackdrop(FlatPicture(2048, 2048, 5, 3));
        writer.EmbeddedCelSet(FlatCelSet(2048, 2048)).BackdropSelect(0);
        PlaceOnOneFrame(writer, 16, 1, 0, 0);
        writer.End();
        add("Cel2048x2048Placed16TimesOn2048x2048", "cel drawing cap, at the cap on the largest canvas", writer);
    }
    // As many placements as 1 MB holds, of a 1 × 1 cel on one frame: the
    // cost of a placement that draws little.
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles().EmbeddedCelSet(FlatCelSet(1, 1));
        PlaceOnOneFrame(writer, 17000, 1, 5, 5);
        writer.End();
        add("Cel1x1Placed17000Times", "placements of one frame", writer);
    }

    // The picture area cap: the largest picture, every pixel written, and
    // as many of them as 1 MB holds.
    for (const int count : {1, 15}) {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
        for (int i = 0; i < count; ++i) writer.EmbeddedBackdrop(FlatPicture(2048, 2048, 8, static_cast<uint8_t>(i + 1)));
        writer.BackdropSelect(0).End();
        add(std::to_string(count) + "x2048x2048x8", "picture area cap, every pixel decoded", writer);
    }
    // The largest block: a BODY that claims 64 MiB and holds nothing, for
    // the largest picture and for a sound.
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles().EmbeddedBackdrop(PictureClaiming(2048, 2048, 8, 1u << 26));
        add("PictureBodyClaims64MiB", "block cap, a BODY the file does not hold", writer);
    }
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles().EmbeddedSound(SoundClaiming((1u << 26) - 2));
        writer.SoundTrigger(0, 64, 428, 15);
        add("SoundBodyClaims64MiB", "block cap, a sound the file does not hold", writer);
    }
    // The same claims made by a linked picture, opened 1024 times: each Read
    // asks the host for the claimed bytes.
    for (const uint32_t claimed : {uint32_t{1} << 26, uint32_t{1} << 24, uint32_t{1} << 20}) {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1);
        for (int i = 0; i < 1024; ++i) writer.LinkedBackdrop("Disk:", "claim.pic");
        writer.End();
        add("1024LinkedBodiesClaim" + std::to_string(claimed >> 20) + "MiB",
            "block cap times the resource cap, through linked files", writer, true,
            {{"claim.pic", PictureClaiming(1, 1, 8, claimed)}});
    }
    // The budget: frame-count records of 65535 frames, each table dropped by
    // the next, as many as the budget holds with the rest of the open (the
    // last table's lookup index, the canvas), and one more.
    const uint64_t largestTable = sizeof(flickwright::MovieFrame) * uint64_t{65536};
    const auto fitting = static_cast<int>((flickwright::kMovieBudgetBytes - (uint64_t{1} << 20)) / largestTable);
    for (const int tables : {fitting, fitting + 1}) {
        MovieWriter writer;
        for (int i = 0; i < tables; ++i) writer.FrameCount(65535);
        writer.End();
        add(std::to_string(tables) + "FrameTablesOf65535", tables == fitting ? "budget, just within" : "budget, refused",
            writer, tables == fitting);
    }
    // The longest movie: 65535 frames, each with a duration and a cel.
    {
        MovieWriter writer;
        writer.FrameCount(65535).EmbeddedFiles().EmbeddedCelSet(FlatCelSet(16, 16)).CelSetSelect(0, 0, 0);
        for (uint32_t f = 1; f <= 65535; ++f) writer.PlaceCel(1, static_cast<int16_t>(f % 300), 10, 0);
        writer.End();
        add("65535FramesEachWithACel", "frame count, one placement per frame", writer);
    }
    // Records that pick a resource by its number, each picking the last of
    // 1024, as many as 1 MB holds: backdrops ("f", 5 bytes), sounds ("h",
    // 11 bytes), cel sets ("d", 43 bytes) and cels of a set of 1024 ("e",
    // 13 bytes, one per frame).
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
        const std::vector<uint8_t> picture = Picture(1, 1, 1, BodyCompression::kNone, std::nullopt);
        for (int i = 0; i < 1024; ++i) writer.EmbeddedBackdrop(picture);
        while (writer.size() < kLargestInput - 100) writer.BackdropSelect(1023);
        writer.End();
        add("1024BackdropsPickedByNumber", "backdrop numbers (resource cap)", writer);
    }
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
        const std::vector<uint8_t> sound = Sound(2);
        for (int i = 0; i < 1024; ++i) writer.EmbeddedSound(sound);
        while (writer.size() < kLargestInput - 100) writer.SoundTrigger(1023, 64, 428, 1);
        writer.End();
        add("1024SoundsPickedByNumber", "sound numbers (resource cap)", writer);
    }
    {
        MovieWriter writer;
        writer.FrameCount(1).FrameSelect(1).EmbeddedFiles();
        const std::vector<uint8_t> set = FlatCelSet(1, 1);
        for (int i = 0; i < 1024; ++i) writer.EmbeddedCelSet(set);
        while (writer.size() < kLargestInput - 100) writer.CelSetSelect(1023, 0, 0);
        writer.End();
        add("1024CelSetsPickedByNumber", "cel set numbers (resource cap)", writer);
    }
    {
        MovieWriter writer;
        writer.FrameCount(65535).EmbeddedFiles().EmbeddedCelSet(FlatCelSet(1, 1, 1024)).CelSetSelect(0, 0, 0);
        for (uint32_t f = 1; f <= 65535 && writer.size() < kLargestInput - 100; ++f) writer.PlaceCel(1024, 0, 0, 0);
        writer.End();
        add("1024CelsPickedByNumber", "cel numbers (cels per set cap)", writer);
    }
    // One set file of 1024 cels without pixels, linked 1024 times: a
    // million cels, each appended to its set.
    {
        SetFile set;
        set.cels.assign(1024, CelImage{});
        const flickwright::format::SetFaults withoutPixels{
            .cels = std::vector<flickwright::format::CelFault>(1024, {.withFace = false, .withBody = false})};
        MovieWriter writer;
        writer.FrameCount(1);
        for (int i = 0; i < 1024; ++i) writer.LinkedCelSet("Disk:", "many.set");
        writer.End();
        add("1024LinkedSetsOf1024Cels", "cels per set cap times the resource cap", writer, true,
            {{"many.set", flickwright::format::WriteFaultySet(set, withoutPixels)}});
    }
    // Every resource on its own volume: each reference looks for its volume
    // among those already answered, and the user is asked 3072 times.
    {
        MovieWriter writer;
        writer.FrameCount(1);
        for (int i = 0; i < 1024; ++i) {
            const std::string volume = "V" + std::to_string(i);
            writer.LinkedBackdrop(volume + "a:", "p").LinkedCelSet(volume + "b:", "s").LinkedSound(volume + "c:", "w");
        }
        writer.End();
        add("3072LinkedFilesOnTheirOwnVolumes", "volumes (three resource caps)", writer, true,
            {{"p", Picture(1, 1, 1, BodyCompression::kNone, std::nullopt)}, {"s", FlatCelSet(1, 1)}, {"w", Sound(2)}});
    }
    return inputs;
}

std::string MoviePath(const WorstInput& input) { return "worst-" + input.name + ".flw"; }

// Opens the input as a host does; the volume of linked inputs stands for
// kVolumeDirectory.
Movie* OpenInput(const WorstInput& input, StreamInfo& stream) {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    PluginInfo info{};
    InitPlugin(&info, host.table());
    host.SetDefaultAnswer(std::string(kVolumeDirectory));
    stream = {};
    return OpenVideo(MoviePath(input).c_str(), &stream);
}

void OpenBenchmark(benchmark::State& state, const WorstInput* input) {
    fwtest::MemoryHost::Instance().SetCallLogging(false);
    for (auto _ : state) {
        StreamInfo stream;
        Movie* movie = OpenInput(*input, stream);
        if ((movie != nullptr) != input->opens) {
            state.SkipWithError(input->opens ? "the movie did not open" : "the movie opened");
            CloseVideo(movie);
            return;
        }
        CloseVideo(movie);
    }
    state.counters["input_bytes"] = static_cast<double>(input->bytes);
}

// One picture at the movie's start, where the inputs put their work.
void PictureBenchmark(benchmark::State& state, const WorstInput* input) {
    fwtest::MemoryHost::Instance().SetCallLogging(false);
    StreamInfo stream;
    Movie* movie = OpenInput(*input, stream);
    if (movie == nullptr) {
        state.SkipWithError("the movie did not open");
        return;
    }
    std::vector<uint32_t> picture(size_t{stream.width} * stream.height);
    void* planes[1] = {picture.data()};
    int32_t pitches[1] = {0};
    VideoFrameInfo info{planes, pitches, 0, 0, 0.0, 0.0};
    double time = 0.0;
    for (auto _ : state) {
        DecodeVideoFrame(movie, &time, &info);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    CloseVideo(movie);
    state.counters["canvas_pixels"] = static_cast<double>(picture.size());
}

void CheckOrExit(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "worst-input benchmarks: %s\n", what.c_str());
    std::exit(2);
}

}  // namespace

void RegisterWorstInputBenchmarks() {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    // The inputs live as long as the suite: the benchmarks point at them.
    static std::vector<WorstInput> inputs = MakeWorstInputs();
    for (WorstInput& input : inputs) {
        input.bytes = input.movie.size();
        for (const auto& [name, bytes] : input.linked) {
            input.bytes += bytes.size();
            host.AddFile(std::string(kVolumeDirectory) + "/" + name, bytes);
        }
        if (input.name != "NormalMovie") {
            CheckOrExit(input.bytes <= kLargestInput, input.name + " is larger than 1 MB");
        }
        host.AddFile(MoviePath(input), input.movie);
        // Each input opens, or is refused, as it is meant to before it is timed.
        StreamInfo stream;
        Movie* movie = OpenInput(input, stream);
        CheckOrExit((movie != nullptr) == input.opens,
                    input.name + (input.opens ? " does not open" : " opens, though a cap should refuse it"));
        CloseVideo(movie);

        const WorstInput* pointer = &input;
        Configure(benchmark::RegisterBenchmark(("WorstOpen/" + input.name).c_str(), OpenBenchmark, pointer))
            ->UseRealTime();
        AddGoal({"open " + input.name + " (ns)", "WorstOpen/" + input.name, "", kOpenLimitNs});
        if (input.opens) {
            Configure(benchmark::RegisterBenchmark(("WorstPicture/" + input.name).c_str(), PictureBenchmark, pointer))
                ->UseRealTime();
            AddGoal({"picture " + input.name + " (ns)", "WorstPicture/" + input.name, "", kPictureLimitNs});
        }
    }
}

}  // namespace fwbench

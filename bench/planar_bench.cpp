// DecodePlanarBody beside libavcodec's ILBM decoder on the same pictures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "libav_ilbm.h"
#include "memory_host.h"
#include "resources/planar_decoder.h"
#include "suite.h"
#include "format/ilbm_writer.h"
#include "format/planar_encoder.h"

namespace fwbench {

namespace {

using flickwright::format::BodyCompression;

struct PictureCase {
    uint16_t width;
    uint16_t height;
    uint8_t planes;
    BodyCompression compression;
};

// A picture that packs the way painted art does: flat areas and gradients
// (long runs) in the left half, dithered detail (literals) in the right.
std::vector<uint8_t> MakeIndices(const PictureCase& picture) {
    const uint32_t colours = 1u << picture.planes;
    std::vector<uint8_t> indices(size_t{picture.width} * picture.height);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t flat = (x / 24 + y / 16) % colours;
            const uint32_t detail = (x + y + (noise >> 28)) % colours;
            indices[size_t{y} * picture.width + x] = static_cast<uint8_t>(x < picture.width / 2u ? flat : detail);
        }
    }
    return indices;
}

std::string CaseName(const PictureCase& picture) {
    return std::to_string(picture.width) + "x" + std::to_string(picture.height) + "x" +
           std::to_string(picture.planes) + (picture.compression == BodyCompression::kByteRun1 ? "/ByteRun1" : "/raw");
}

// One picture, its BODY in the in-memory host and its whole file for the
// reference decoder.
struct PictureFixture {
    PictureCase picture;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> file;
    std::string path;
    uint32_t bodySize = 0;
    std::unique_ptr<LibavIlbmDecoder> reference;
};

std::unique_ptr<PictureFixture> MakeFixture(const PictureCase& picture) {
    auto fixture = std::make_unique<PictureFixture>();
    fixture->picture = picture;
    fixture->indices = MakeIndices(picture);
    flickwright::format::BodyOptions options;
    options.compression = picture.compression;
    std::vector<uint8_t> body =
        flickwright::format::EncodePlanarBody(fixture->indices, picture.width, picture.height, picture.planes, options);
    flickwright::format::IlbmPicture ilbm;
    ilbm.header.width = picture.width;
    ilbm.header.height = picture.height;
    ilbm.header.pageWidth = static_cast<int16_t>(picture.width);
    ilbm.header.pageHeight = static_cast<int16_t>(picture.height);
    ilbm.header.planes = picture.planes;
    ilbm.header.compression = static_cast<uint8_t>(picture.compression);
    std::vector<uint8_t> colorMap;
    for (uint32_t i = 0; i < (1u << picture.planes); ++i) {
        colorMap.insert(colorMap.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0x80});
    }
    ilbm.colorMap = colorMap;
    ilbm.body = body;
    fixture->file = flickwright::format::WriteIlbm(ilbm);
    fixture->path = "picture-" + CaseName(picture);
    fixture->bodySize = static_cast<uint32_t>(body.size());
    fwtest::MemoryHost::Instance().AddFile(fixture->path, std::move(body));
    fixture->reference = std::make_unique<LibavIlbmDecoder>(fixture->file);
    return fixture;
}

// One decode as a loader makes it: a zeroed destination, the file at the
// BODY, the decoder.
bool DecodeOnce(const PictureFixture& fixture, FwFileHandle file, uint32_t size, std::vector<uint8_t>& pixels) {
    std::memset(pixels.data(), 0, pixels.size());
    flickwright::HostSeek(file, 0, FW_SEEK_START);
    return flickwright::DecodePlanarBody(file, size, pixels.data(), fixture.picture.width, fixture.picture.height,
                                         fixture.picture.planes, 0, static_cast<int32_t>(fixture.picture.compression)) ==
           1;
}

void CheckOrExit(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "planar benchmarks: %s\n", what.c_str());
    std::exit(2);
}

}  // namespace

void RegisterPlanarBenchmarks() {
    fwtest::MemoryHost::Instance().SetCallLogging(false);
    flickwright::KeepHostApi(fwtest::MemoryHost::Instance().table());
    const PictureCase cases[] = {
        {352, 240, 5, BodyCompression::kByteRun1},
        {352, 240, 5, BodyCompression::kNone},
        {640, 480, 8, BodyCompression::kByteRun1},
        {640, 480, 8, BodyCompression::kNone},
    };
    for (const PictureCase& picture : cases) {
        std::shared_ptr<PictureFixture> fixture = MakeFixture(picture);
        const std::string name = CaseName(picture);
        const uint32_t bodySize = fixture->bodySize;

        // Both decoders must give the picture's own indices before either
        // is timed.
        const FwFileHandle file = flickwright::OpenFile(fixture->path.c_str(), 0, 0);
        std::vector<uint8_t> pixels(fixture->indices.size());
        CheckOrExit(DecodeOnce(*fixture, file, bodySize, pixels) && pixels == fixture->indices,
                    "DecodePlanarBody differs from the picture on " + name);
        fixture->reference->Decode();
        CheckOrExit(fixture->reference->Indices() == fixture->indices, "libavcodec differs from the picture on " + name);

        Configure(benchmark::RegisterBenchmark(("DecodePlanarBody/" + name).c_str(),
                                               [fixture, file, bodySize](benchmark::State& state) {
                                                   std::vector<uint8_t> out(fixture->indices.size());
                                                   for (auto _ : state) {
                                                       DecodeOnce(*fixture, file, bodySize, out);
                                                       benchmark::DoNotOptimize(out.data());
                                                       benchmark::ClobberMemory();
                                                   }
                                               }));
        Configure(benchmark::RegisterBenchmark(("LibavIlbm/" + name).c_str(), [fixture](benchmark::State& state) {
            for (auto _ : state) {
                fixture->reference->Decode();
                benchmark::ClobberMemory();
            }
        }));
        AddGoal({"DecodePlanarBody " + name + " / libavcodec", "DecodePlanarBody/" + name, "LibavIlbm/" + name, 0.5});
    }
}

}  // namespace fwbench

// DecodePlanarBody beside libavcodec's ILBM decoder on the same pictures,
// with its work buffers kept as an open keeps them, into a destination in
// the cache and into fresh pages as a loader's new pixels are.
#include <sys/mman.h>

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
    const uint32_t colors = 1u << picture.planes;
    std::vector<uint8_t> indices(size_t{picture.width} * picture.height);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t flat = (x / 24 + y / 16) % colors;
            const uint32_t detail = (x + y + (noise >> 28)) % colors;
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

// One decode as a loader makes it after the open's first picture: the file
// at the BODY, the work buffers kept from the picture before, into a
// destination the caller zeroed.
bool DecodeInto(const PictureFixture& fixture, flickwright::PlanarWork& work, FwFileHandle file, uint32_t size,
                uint8_t* pixels) {
    flickwright::HostSeek(file, 0, FW_SEEK_START);
    return flickwright::DecodePlanarBody(work, nullptr, file, size, pixels, fixture.picture.width,
                                         fixture.picture.height, fixture.picture.planes, 0,
                                         static_cast<int32_t>(fixture.picture.compression)) == 1;
}

bool DecodeOnce(const PictureFixture& fixture, flickwright::PlanarWork& work, FwFileHandle file, uint32_t size,
                std::vector<uint8_t>& pixels) {
    std::memset(pixels.data(), 0, pixels.size());
    return DecodeInto(fixture, work, file, size, pixels.data());
}

// Fresh pages for destinations, as a loader's newly allocated pixels are:
// each decode takes the next picture's worth of a large anonymous mapping,
// whose pages the kernel hands out zeroed on first touch; a used-up mapping
// is replaced outside the timing.
class FreshPages {
public:
    explicit FreshPages(size_t bytesPerPicture)
        : stride_((bytesPerPicture + kPage - 1) / kPage * kPage), pictures_(kArenaBytes / stride_) {
        Map();
    }
    ~FreshPages() { munmap(arena_, kArenaBytes); }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    uint8_t* Next(benchmark::State& state) {
        if (used_ == pictures_) {
            state.PauseTiming();
            munmap(arena_, kArenaBytes);
            Map();
            state.ResumeTiming();
        }
        return static_cast<uint8_t*>(arena_) + stride_ * used_++;
    }

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kArenaBytes = size_t{256} << 20;

    void Map() {
        arena_ = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (arena_ == MAP_FAILED) {
            std::perror("planar benchmarks: mmap");
            std::exit(2);
        }
        used_ = 0;
    }

    size_t stride_;
    size_t pictures_;
    void* arena_ = nullptr;
    size_t used_ = 0;
};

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
        flickwright::PlanarWork checkWork{};
        CheckOrExit(DecodeOnce(*fixture, checkWork, file, bodySize, pixels) && pixels == fixture->indices,
                    "DecodePlanarBody differs from the picture on " + name);
        CheckOrExit(DecodeOnce(*fixture, checkWork, file, bodySize, pixels) && pixels == fixture->indices,
                    "DecodePlanarBody with kept work buffers differs from the picture on " + name);
        flickwright::ReleasePlanarWork(checkWork);
        fixture->reference->Decode();
        CheckOrExit(fixture->reference->Indices() == fixture->indices, "libavcodec differs from the picture on " + name);

        // Other benchmarks install other hosts, so each one here installs
        // the in-memory host that holds its file.
        Configure(benchmark::RegisterBenchmark(
            ("DecodePlanarBody/" + name).c_str(), [fixture, file, bodySize](benchmark::State& state) {
                flickwright::KeepHostApi(fwtest::MemoryHost::Instance().table());
                std::vector<uint8_t> out(fixture->indices.size());
                flickwright::PlanarWork work{};
                for (auto _ : state) {
                    DecodeOnce(*fixture, work, file, bodySize, out);
                    benchmark::DoNotOptimize(out.data());
                    benchmark::ClobberMemory();
                }
                flickwright::ReleasePlanarWork(work);
            }));
        Configure(benchmark::RegisterBenchmark(
            ("DecodePlanarBodyFreshPages/" + name).c_str(), [fixture, file, bodySize](benchmark::State& state) {
                flickwright::KeepHostApi(fwtest::MemoryHost::Instance().table());
                FreshPages pages(fixture->indices.size());
                flickwright::PlanarWork work{};
                for (auto _ : state) {
                    uint8_t* out = pages.Next(state);
                    DecodeInto(*fixture, work, file, bodySize, out);
                    benchmark::DoNotOptimize(out);
                    benchmark::ClobberMemory();
                }
                flickwright::ReleasePlanarWork(work);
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

// Opening a movie of 200 raw 640 × 480 × 8 backdrops from real files, through
// the POSIX host as the player opens movies, beside the decode of the same
// 200 pictures from memory: what an open adds to the decoding is reading
// the files and storing the pixels.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flickwright/plugin_abi.h"
#include "format/ilbm_writer.h"
#include "format/movie_writer.h"
#include "format/planar_encoder.h"
#include "host/host_services.h"
#include "memory_host.h"
#include "posix_host/posix_host.h"
#include "resources/planar_decoder.h"
#include "suite.h"

namespace fwbench {

namespace {

constexpr int kPictures = 200;
constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr uint8_t kPlanes = 8;

// Painted art: flat areas in the left half, dithered detail in the right,
// a little different in every picture.
std::vector<uint8_t> Indices(int number) {
    std::vector<uint8_t> indices(size_t{kWidth} * kHeight);
    uint32_t noise = 12345u + static_cast<uint32_t>(number);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t flat = (x / 24 + y / 16 + static_cast<uint32_t>(number)) % 256;
            const uint32_t detail = (x + y + (noise >> 28)) % 256;
            indices[size_t{y} * kWidth + x] = static_cast<uint8_t>(x < kWidth / 2u ? flat : detail);
        }
    }
    return indices;
}

struct Fixture {
    std::filesystem::path directory;  // the volume "Pics:" and the movie
    std::string moviePath;
    std::vector<std::vector<uint8_t>> bodies;  // each picture's BODY, for the in-memory decode
    std::vector<FwFileHandle> bodyFiles;        // the BODYs in the in-memory host
};

Fixture* fixture = nullptr;

void RemoveFixture() {
    std::error_code ignored;
    if (fixture != nullptr) std::filesystem::remove_all(fixture->directory, ignored);
}

std::string PictureName(int number) { return "picture" + std::to_string(number) + ".ilbm"; }

Fixture& MakeFixture() {
    static Fixture made;
    std::string pattern = (std::filesystem::temp_directory_path() / "flickwright-open-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("open benchmarks: temporary directory");
        std::exit(2);
    }
    made.directory = pattern;
    fixture = &made;
    std::atexit(RemoveFixture);

    flickwright::format::MovieWriter writer;
    writer.FrameCount(1).FrameSelect(1);
    fwtest::MemoryHost& memory = fwtest::MemoryHost::Instance();
    for (int i = 0; i < kPictures; ++i) {
        flickwright::format::IlbmPicture picture;
        picture.header = {.width = kWidth, .height = kHeight, .planes = kPlanes, .pageWidth = kWidth,
                          .pageHeight = kHeight};
        picture.colorMap = std::vector<uint8_t>(3 * 256, 0x40);
        picture.body = flickwright::format::EncodePlanarBody(Indices(i), kWidth, kHeight, kPlanes);
        flickwright::format::WriteFile(made.directory / PictureName(i), flickwright::format::WriteIlbm(picture));
        writer.LinkedBackdrop("Pics:", PictureName(i));
        const std::string bodyPath = "open-bench-body-" + std::to_string(i);
        memory.AddFile(bodyPath, *picture.body);
        made.bodies.push_back(std::move(*picture.body));
        made.bodyFiles.push_back(flickwright::OpenFile(bodyPath.c_str(), 0, 0));
    }
    writer.BackdropSelect(kPictures - 1).End();
    made.moviePath = (made.directory / "backdrops.flw").string();
    flickwright::format::WriteFile(made.moviePath, writer.Take());
    return made;
}

// The player's host over real files; the volume stands for the fixture's
// directory.
void UsePosixHost(const Fixture& f) {
    PluginInfo info{};
    InitPlugin(&info, flickwright::posix_host::PosixHostTable());
    flickwright::posix_host::AddNamedFile(f.moviePath);
    const std::string directory = f.directory.string();
    flickwright::posix_host::InstallDirectoryRequester([directory](const char*, char* buffer, int32_t capacity) {
        if (directory.size() + 1 > static_cast<size_t>(capacity)) return 0;
        std::memcpy(buffer, directory.c_str(), directory.size() + 1);
        return 1;
    });
}

void OpenFromFilesBenchmark(benchmark::State& state, Fixture* f) {
    UsePosixHost(*f);
    for (auto _ : state) {
        StreamInfo stream{};
        Movie* movie = OpenVideo(f->moviePath.c_str(), &stream);
        if (movie == nullptr) {
            state.SkipWithError("the movie did not open");
            return;
        }
        CloseVideo(movie);
    }
}

// The 200 BODYs decoded from memory one after the other, with the work
// buffers kept from picture to picture and a destination in the cache, as
// DecodePlanarBody/640x480x8/raw times one of them.
void DecodeFromMemoryBenchmark(benchmark::State& state, Fixture* f) {
    flickwright::KeepHostApi(fwtest::MemoryHost::Instance().table());
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight);
    flickwright::PlanarWork work{};
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            std::memset(pixels.data(), 0, pixels.size());
            flickwright::HostSeek(f->bodyFiles[i], 0, FW_SEEK_START);
            flickwright::DecodePlanarBody(work, nullptr, f->bodyFiles[i], static_cast<uint32_t>(f->bodies[i].size()),
                                          pixels.data(), kWidth, kHeight, kPlanes, 0, 0);
            benchmark::DoNotOptimize(pixels.data());
            benchmark::ClobberMemory();
        }
    }
    flickwright::ReleasePlanarWork(work);
}

}  // namespace

void RegisterOpenFromFilesBenchmarks() {
    Fixture& f = MakeFixture();
    UsePosixHost(f);
    StreamInfo stream{};
    Movie* movie = OpenVideo(f.moviePath.c_str(), &stream);
    if (movie == nullptr || stream.width != kWidth || stream.height != kHeight) {
        std::fprintf(stderr, "open benchmarks: the movie of %d backdrops does not open\n", kPictures);
        std::exit(2);
    }
    CloseVideo(movie);

    const std::string name = std::to_string(kPictures) + "x640x480x8raw";
    Configure(benchmark::RegisterBenchmark(("OpenVideoFromFiles/" + name).c_str(), OpenFromFilesBenchmark, &f))
        ->UseRealTime();
    Configure(benchmark::RegisterBenchmark(("DecodePlanarBodyFromMemory/" + name).c_str(), DecodeFromMemoryBenchmark,
                                           &f));
    AddGoal({"OpenVideo " + name + " from files / their decode from memory", "OpenVideoFromFiles/" + name,
             "DecodePlanarBodyFromMemory/" + name, 2.0});
}

}  // namespace fwbench

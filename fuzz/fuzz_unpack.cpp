// flickmake unpack on arbitrary bytes, as it meets a movie: only a movie
// that the plugin opens is taken apart (here through the in-memory host,
// without linked files). What it describes must build again: a fault there
// is a fault of unpack, and stops the run.
#include <cstdio>
#include <cstdlib>

#include "authoring/description.h"
#include "authoring/movie_builder.h"
#include "authoring/movie_unpacker.h"
#include "authoring/source_files.h"
#include "flickwright/plugin_abi.h"
#include "fuzz_target.h"

namespace {

namespace authoring = flickwright::authoring;

bool OpensAsAMovie(const uint8_t* data, size_t size) {
    fwfuzz::HostWithInput(data, size);
    StreamInfo stream{};
    Movie* movie = OpenVideo(fwfuzz::kInputPath, &stream);
    const bool opened = movie != nullptr;
    if (opened) CloseVideo(movie);
    fwfuzz::CheckNothingLeft();
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!OpensAsAMovie(data, size)) return 0;
    authoring::UnpackedMovie unpacked;
    try {
        unpacked = authoring::UnpackMovie({data, size}, "fuzz.flick",
                                          [](const flickwright::format::LinkedReference&, std::vector<uint8_t>&,
                                             std::string& error) {
                                              error = "no linked files here";
                                              return false;
                                          });
    } catch (const authoring::AuthoringError&) {
        return 0;
    }
    authoring::MemorySourceFiles files;
    for (const authoring::UnpackedFile& file : unpacked.files) files.Add(file.path, file.bytes);
    authoring::Warnings warnings;
    try {
        const authoring::Description description = authoring::ReadDescription(unpacked.description, "fuzz.toml", warnings);
        authoring::BuildMovie(description, files, authoring::ResourceLayout::kEmbedded, warnings);
    } catch (const authoring::AuthoringError& error) {
        std::fprintf(stderr, "an unpacked movie does not build: %s\n", error.what());
        std::abort();
    }
    return 0;
}

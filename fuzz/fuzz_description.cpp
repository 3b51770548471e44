// The description reader on arbitrary text, and the movie builder on every
// description that reads, with a tiny picture and sound as its only files.
// Faults must come out as AuthoringError; anything else stops the run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "authoring/description.h"
#include "authoring/movie_builder.h"
#include "authoring/png_io.h"
#include "authoring/sound_io.h"
#include "authoring/source_files.h"

namespace {

namespace authoring = flickwright::authoring;

// Building walks every frame of every range; long movies are the reader's
// business here, and their building is the same code run longer.
constexpr uint32_t kLongestMovieBuilt = 256;

const authoring::MemorySourceFiles& Files() {
    static const authoring::MemorySourceFiles files = [] {
        authoring::MemorySourceFiles made;
        made.Add("a.png", authoring::WritePng({.width = 2,
                                               .height = 2,
                                               .indexed = true,
                                               .indices = {0, 1, 2, 40},
                                               .palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}}));
        made.Add("b.png", authoring::WritePng({.width = 2, .height = 1, .rgba = {255, 0, 0, 255, 10, 200, 30, 0}}));
        const std::vector<uint8_t> samples = {0, 10, 20, 30, 246, 236};
        made.Add("s.wav", authoring::WriteEightBitWav(samples, 8000));
        return made;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    authoring::Warnings warnings;
    try {
        const authoring::Description description = authoring::ReadDescription(text, "fuzz.toml", warnings);
        if (description.frameCount <= kLongestMovieBuilt) {
            for (const auto layout : {authoring::ResourceLayout::kEmbedded, authoring::ResourceLayout::kLinked}) {
                authoring::BuildMovie(description, Files(), layout, warnings);
            }
        }
    } catch (const authoring::AuthoringError&) {}
    return 0;
}

// Writes the movie that the player's end-to-end test dumps, or with
// `window FRAMES` the movie that the window tests play.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "test_movie_helpers.h"
#include "format/movie_writer.h"

int main(int argc, char** argv) {
    const bool window = argc == 4 && std::string_view(argv[2]) == "window";
    if (argc != 2 && !window) {
        std::fputs("usage: write_test_movie FILE [window FRAMES]\n", stderr);
        return 2;
    }
    try {
        const auto frames = window ? static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10)) : uint16_t{0};
        flickwright::format::WriteFile(argv[1], window ? fwtest::WindowTestMovie(frames) : fwtest::PlayerTestMovie());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_test_movie: %s\n", error.what());
        return 1;
    }
    return 0;
}

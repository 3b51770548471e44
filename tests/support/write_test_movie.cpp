// Writes the movies that the player's end-to-end tests play: with one
// argument the movie with its resources embedded; with a directory as the
// second, the movie that links them from volume "Work:", and the linked
// files in that directory; with `window FRAMES`, the movie that the window
// tests play.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "test_movie_helpers.h"
#include "format/movie_writer.h"

int main(int argc, char** argv) {
    const bool window = argc == 4 && std::string_view(argv[2]) == "window";
    if (argc != 2 && argc != 3 && !window) {
        std::fputs("usage: write_test_movie FILE [WORK_DIRECTORY | window FRAMES]\n", stderr);
        return 2;
    }
    namespace format = flickwright::format;
    try {
        if (window) {
            format::WriteFile(argv[1], fwtest::WindowTestMovie(static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10))));
        } else if (argc == 2) {
            format::WriteFile(argv[1], fwtest::PlayerTestMovie());
        } else {
            format::WriteFile(argv[1], fwtest::LinkedPlayerTestMovie());
            format::WriteFiles(format::LayOutVolumeTree({{"Work", argv[2]}}, fwtest::PlayerTestLinkedFiles()));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_test_movie: %s\n", error.what());
        return 1;
    }
    return 0;
}

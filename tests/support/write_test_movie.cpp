// Writes the movie that the player's end-to-end test dumps; with "export"
// after the file name the one the export tests write out, with
// "long-export" the same with a last frame of 65535 ticks (about 22 minutes).
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "test_movie_helpers.h"
#include "format/movie_writer.h"

int main(int argc, char** argv) {
    const char* kind = argc == 3 ? argv[2] : "player";
    std::vector<uint8_t> movie;
    if (std::strcmp(kind, "player") == 0) movie = fwtest::PlayerTestMovie();
    if (std::strcmp(kind, "export") == 0) movie = fwtest::ExportTestMovie();
    if (std::strcmp(kind, "long-export") == 0) movie = fwtest::ExportTestMovie(65535);
    if (argc < 2 || argc > 3 || movie.empty()) {
        std::fputs("usage: write_test_movie FILE [player|export|long-export]\n", stderr);
        return 2;
    }
    try {
        flickwright::format::WriteFile(argv[1], movie);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_test_movie: %s\n", error.what());
        return 1;
    }
    return 0;
}

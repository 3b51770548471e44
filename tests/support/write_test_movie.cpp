// Writes the movie that the player's end-to-end test dumps.
#include <cstdio>
#include <exception>

#include "test_movie_helpers.h"
#include "format/movie_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_test_movie FILE\n", stderr);
        return 2;
    }
    try {
        flickwright::format::WriteFile(argv[1], fwtest::PlayerTestMovie());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_test_movie: %s\n", error.what());
        return 1;
    }
    return 0;
}

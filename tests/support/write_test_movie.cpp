// Writes the movie that the player's end-to-end tests dump: with one
// argument the movie with its resources embedded; with a directory as the
// second, the movie that links them from volume "Work:", and the linked
// files in that directory.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "test_movie_helpers.h"
#include "format/movie_writer.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: write_test_movie FILE [WORK_DIRECTORY]\n", stderr);
        return 2;
    }
    namespace format = flickwright::format;
    try {
        if (argc == 2) {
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

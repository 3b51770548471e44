// Writes movies whose backdrops are linked files, for the player's tests of
// what a movie may make the host open:
//   write_linked_movie MOVIE PATH NAME   a movie showing the backdrop that
//                                        the Amiga path PATH and NAME link
//   write_linked_movie --picture FILE    the 8 x 4 test picture
// PATH and NAME are taken byte for byte, so a test can give Latin-1 names
// and control characters.
#include <cstdio>
#include <exception>
#include <string_view>

#include "format/movie_writer.h"
#include "test_movie_helpers.h"

namespace {

std::vector<uint8_t> LinkedMovie(std::string_view path, std::string_view name) {
    flickwright::format::MovieWriter movie;
    movie.FrameCount(1).LinkedBackdrop(path, name).FrameSelect(1).Duration(6).BackdropSelect(0).End();
    return movie.Take();
}

}  // namespace

int main(int argc, char** argv) {
    const bool picture = argc == 3 && std::string_view(argv[1]) == "--picture";
    if (!picture && argc != 4) {
        std::fputs("usage: write_linked_movie MOVIE PATH NAME | --picture FILE\n", stderr);
        return 2;
    }
    try {
        if (picture) {
            flickwright::format::WriteFile(argv[2], fwtest::PictureFile());
        } else {
            flickwright::format::WriteFile(argv[1], LinkedMovie(argv[2], argv[3]));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_linked_movie: %s\n", error.what());
        return 1;
    }
    return 0;
}

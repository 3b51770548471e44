// Writes the movies that the player's tests play:
//   write_test_movie FILE                 the movie the end-to-end tests dump
//   write_test_movie FILE linked DIR      the same, linking its picture and
//                                         sound from volume "Work:", whose
//                                         files go into DIR
//   write_test_movie FILE export          the movie the export tests write out
//   write_test_movie FILE long-export     the same with a last frame of 65535
//                                         ticks (about 22 minutes)
//   write_test_movie FILE window FRAMES   the movie the window tests play
//   write_test_movie FILE aspect X Y      a picture whose pixels are X:Y
#include <cstdio>
#include <cstdlib>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_movie_helpers.h"
#include "format/movie_writer.h"

int main(int argc, char** argv) {
    namespace format = flickwright::format;
    const std::string_view kind = argc >= 3 ? argv[2] : "player";
    const bool linked = kind == "linked" && argc == 4;
    std::vector<uint8_t> movie;
    if (kind == "player" && argc == 2) movie = fwtest::PlayerTestMovie();
    if (linked) movie = fwtest::LinkedPlayerTestMovie();
    if (kind == "export" && argc == 3) movie = fwtest::ExportTestMovie();
    if (kind == "long-export" && argc == 3) movie = fwtest::ExportTestMovie(65535);
    if (kind == "window" && argc == 4) {
        movie = fwtest::WindowTestMovie(static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10)));
    }
    if (kind == "aspect" && argc == 5) {
        movie = fwtest::AspectTestMovie(static_cast<uint8_t>(std::strtoul(argv[3], nullptr, 10)),
                                        static_cast<uint8_t>(std::strtoul(argv[4], nullptr, 10)));
    }
    if (movie.empty()) {
        std::fputs("usage: write_test_movie FILE [linked DIR | export | long-export | window FRAMES | aspect X Y]\n",
                   stderr);
        return 2;
    }
    try {
        format::WriteFile(argv[1], movie);
        if (linked) format::WriteFiles(format::LayOutVolumeTree({{"Work", argv[3]}}, fwtest::PlayerTestLinkedFiles()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_test_movie: %s\n", error.what());
        return 1;
    }
    return 0;
}

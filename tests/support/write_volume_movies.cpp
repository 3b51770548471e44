// Writes the movies of the player's volume and error tests into a
// directory, with the disks their linked files live on:
//   linked.flk        backdrops Work:pics/sky and Work:pics/ground, the cel
//                     set 'Ram Disk:ball.set' and the sound Sounds:fx/boing,
//                     on disks/Work, "disks/Ram Disk" and disks/Sounds
//   refused-*.flk     a reference the plugin refuses after two good ones
//   damaged-*.flk     records the plugin stops at, at a byte worked out by
//                     hand in the test
//   control-name.flk  a volume whose name holds terminal escapes
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "format/faults.h"
#include "format/movie_writer.h"
#include "test_movie_helpers.h"

namespace {

namespace format = flickwright::format;

// One frame that shows the first backdrop: what every movie here ends with.
format::MovieWriter& OneFrame(format::MovieWriter& movie) {
    return movie.FrameCount(1).FrameSelect(1).BackdropSelect(0).Duration(6).End();
}

std::vector<uint8_t> Linked() {
    format::MovieWriter movie;
    movie.LinkedBackdrop("Work:pics", "sky")
        .LinkedCelSet("Ram Disk:", "ball.set")
        .LinkedSound("Sounds:fx", "boing")
        .LinkedBackdrop("Work:pics", "ground");
    return OneFrame(movie).Take();
}

// Two references that resolve, then `refused`.
std::vector<uint8_t> Refused(void (*refused)(format::FaultyMovieWriter&)) {
    format::FaultyMovieWriter movie;
    movie.LinkedBackdrop("Work:pics", "sky").LinkedBackdrop("Work:pics", "ground");
    refused(movie);
    return OneFrame(movie).Take();
}

void Write(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes) {
    format::WriteFile(directory + "/" + name, bytes);
}

void WriteAll(const std::string& directory) {
    Write(directory, "linked.flk", Linked());
    Write(directory, "disks/Work/pics/sky", fwtest::PictureFile());
    Write(directory, "disks/Work/pics/ground", fwtest::PictureFile());
    Write(directory, "disks/Ram Disk/ball.set", fwtest::CelSetFile());
    Write(directory, "disks/Sounds/fx/boing", fwtest::SoundFile(100));

    Write(directory, "refused-leaves.flk", Refused([](format::FaultyMovieWriter& m) { m.LinkedBackdrop("Work:..", "x"); }));
    Write(directory, "refused-no-volume.flk", Refused([](format::FaultyMovieWriter& m) { m.LinkedSound("fx", "boing"); }));
    Write(directory, "refused-name.flk",
          Refused([](format::FaultyMovieWriter& m) { m.LinkedCelSet("Ram Disk:", "../ball.set"); }));
    Write(directory, "refused-unterminated.flk", Refused([](format::FaultyMovieWriter& m) {
              const std::vector<uint8_t> path(format::kPathFieldWidth, 'p');
              const std::vector<uint8_t> name = {'s', 'k', 'y'};
              m.FileRecord('a', path, name);
          }));

    // A frame number past the frame count: the plugin stops after the "c"
    // record, 33 + 3 + 11 bytes in.
    format::MovieWriter frame;
    Write(directory, "damaged-frame.flk", frame.FrameCount(2).FrameSelect(5).Duration(6).End().Take());
    // A byte that is no tag, read as the 37th byte.
    format::FaultyMovieWriter tag;
    tag.FrameCount(1);
    Write(directory, "damaged-tag.flk", tag.RawByte('A').FrameCount(2).Take());
    // The same stop before a reference the plugin would refuse: the damage
    // is what stopped it.
    format::MovieWriter early;
    Write(directory, "damaged-before-refused.flk",
          early.FrameCount(2).FrameSelect(5).LinkedBackdrop("Work:..", "x").End().Take());

    format::MovieWriter control;
    control.LinkedBackdrop("W\x1b]0;owned\x07\x1b[2K\rplayed OK\n:", "sky");
    Write(directory, "control-name.flk", OneFrame(control).Take());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_volume_movies DIRECTORY\n", stderr);
        return 2;
    }
    try {
        WriteAll(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_volume_movies: %s\n", error.what());
        return 1;
    }
    return 0;
}

// flickplay demo: the built-in demo movie, played in a window, or, where
// there is no display, exported to demo.mp4 and demo.gif in the current
// directory so that it still shows something.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_identity.h"
#include "flickplay/command.h"
#include "player/sdl_media.h"
#include "player/session.h"

namespace flickwright::flickplay {

namespace {

// Where the demo movie lies from the program: the build puts it in demo/
// beside flickplay, an install in share/flickwright/.
constexpr const char* kDemoPlaces[] = {"/demo/demo.flick", "/../share/flickwright/demo.flick"};
constexpr const char* kExports[] = {"demo.mp4", "demo.gif"};

std::string FindDemoMovie() {
    const std::string directory = player::ProgramDirectory();
    if (directory.empty()) return {};
    for (const char* place : kDemoPlaces) {
        const std::string path = directory + place;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return {};
}

class DemoCommand final : public Command {
public:
    explicit DemoCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand(
              "demo", "Play the built-in demo movie (without a display: export it to demo.mp4 and demo.gif here)")) {}

    int Run() override {
        const std::string movie = FindDemoMovie();
        if (movie.empty()) {
            PrintFailure("the demo movie is not installed beside flickplay");
            return kExitFailed;
        }
        // The window's session is held while play runs, so that SDL is
        // started once.
        player::SdlSession sdl;
        std::string error;
        if (sdl.StartVideo(error)) return RunFlickplay({"play", movie});
        return ExportHere(movie);
    }

private:
    // Files already here are kept: each export is made only when its name
    // is free.
    static int ExportHere(const std::string& movie) {
        PrintNote("no display: exporting the demo movie instead");
        for (const char* name : kExports) {
            if (files::IdentityOf(name)) {
                PrintNote(std::string(name) + " is already here; left as it is");
                continue;
            }
            const int status = RunFlickplay({"export", movie, "-o", name, "--quiet"});
            if (status != kExitOpened) return status;
            const char* here = getcwd(nullptr, 0);
            PrintNote("wrote " + (here != nullptr ? std::string(here) + "/" : std::string()) + name);
            std::free(const_cast<char*>(here));
        }
        return kExitOpened;
    }
};

}  // namespace

std::unique_ptr<Command> AddDemoCommand(CLI::App& flickplay) { return std::make_unique<DemoCommand>(flickplay); }

}  // namespace flickwright::flickplay

/*
 * Gives flickplay's subcommands the steps they share around one movie: registering its options,
 * opening it, settling the shape of its pixels and keeping outputs off the files it read. A
 * command calls OpenMovie first, because FilesRead lists files the host has opened and
 * InspectAndWarn uses the answers the session gave. FilesRead then feeds RefuseOutputsOverInputs,
 * and the inspection feeds ChosenAspect. The functions keep no state of their own; it travels in
 * the session and in the values the caller passes on.
 */
#include "flickplay/command.h"

#include <iostream>

#include "inspect/inspection.h"
#include "posix_host/posix_host.h"

namespace flickwright::flickplay {

void AddMovieOptions(CLI::App& command, MovieOptions& options) {
    command.add_option("MOVIE", options.movie, "The movie file")->required();
    command.add_option("--plugin", options.plugin,
                       "The plugin module (default: flickwright.vxm next to flickplay, else ../lib/flickwright/ "
                       "from it)");
    command_line::AddVolumeOption(command, options.volumes);
}

void AddVolumeSearchOptions(CLI::App& command, MovieOptions& options) {
    command.add_flag("--no-prompt", options.noPrompt,
                     "Never ask for a volume's directory (by default a volume without --volume is looked for as a "
                     "directory of its name beside the movie, in any letter case, then asked for at a terminal)");
}

posix_host::VolumeSources VolumeSourcesOf(const MovieOptions& options) {
    // The search beside the movie stays on either way; --no-prompt drops only the question to the
    // user.
    return options.noPrompt ? posix_host::VolumeSources::kBesideMovie : posix_host::VolumeSources::kBesideMovieAndUser;
}

posix_host::VolumeDialog TerminalDialog() { return posix_host::VolumeDialog::Terminal(&PrintNote); }

namespace {

// A cap that the inspection's own open reaches says more than the host can
// see: the module only fails.
std::string DescribeOpenFailure(const player::Session& session, const std::string& movie) {
    std::string hostView = session.DescribeOpenFailure(movie);
    const inspect::Inspection inspection = inspect::InspectMovie(movie, session.GivenAnswers());
    return inspection.limit ? inspection.error : hostView;
}

}  // namespace

Movie* OpenMovie(player::Session& session, const std::string& movie, StreamInfo& stream, std::string& error) {
    // A failed Start reports through error itself; only a failed Open needs the longer description
    // below.
    if (!session.Start(error)) return nullptr;
    Movie* opened = session.Open(movie, stream);
    if (opened == nullptr) error = DescribeOpenFailure(session, movie);
    return opened;
}

inspect::Inspection InspectAndWarn(const player::Session& session, const std::string& movie) {
    inspect::Inspection inspection = inspect::InspectMovie(movie, session.GivenAnswers());
    PrintWarnings(inspect::DescribeWarnings(inspection));
    return inspection;
}

AspectChoice ParseAspectChoice(const std::string& text) {
    // Only the flag is set here, because the shape is unknown until the movie has been inspected;
    // ChosenAspect fills it in.
    if (text == "picture") return {.picture = true};
    if (const std::optional<player::PixelAspect> aspect = player::ParsePixelAspect(text)) return {.given = *aspect};
    throw UsageError{"--aspect takes square, picture or W:H (whole numbers from 1 to " +
                     std::to_string(player::kMaxAspectTerm) + ", neither more than " +
                     std::to_string(player::kMaxAspectRatio) + " times the other), not \"" + text + "\""};
}

player::PixelAspect ChosenAspect(const AspectChoice& choice, const inspect::Inspection& inspection) {
    if (!choice.picture) return choice.given;
    const std::optional<inspect::PixelAspect> picture = inspect::FirstBackdropAspect(inspection);
    if (!picture) return {};
    // A shape outside the bounds falls back to the default just as a missing one does: a backdrop
    // of 10:1 is past the ratio of four and comes out square.
    return player::BoundedPixelAspect(picture->x, picture->y).value_or(player::PixelAspect{});
}

void ProtectFile(std::vector<ProtectedFile>& protectedFiles, const std::string& path, const std::string& what) {
    if (path.empty()) return;
    // A path without an identity names no existing file, so there is nothing to protect and it is
    // left out silently.
    if (const auto identity = files::IdentityOf(path)) protectedFiles.push_back({*identity, what});
}

std::vector<ProtectedFile> FilesRead(const player::Session& session, const std::string& movie) {
    std::vector<ProtectedFile> protectedFiles;
    // The plugin and the movie go in first because RefuseOutputsOverInputs names the first match:
    // a file that is also among the opened ones is reported by its more exact description.
    ProtectFile(protectedFiles, session.pluginPath(), "the plugin");
    ProtectFile(protectedFiles, movie, "the movie itself");
    for (const files::FileIdentity& identity : posix_host::OpenedFiles()) {
        protectedFiles.push_back({identity, "a file the movie reads"});
    }
    return protectedFiles;
}

void RefuseOutputsOverInputs(std::span<const std::string> outputs, std::span<const ProtectedFile> inputs) {
    for (const std::string& output : outputs) {
        for (const ProtectedFile& input : inputs) {
            // Each input is tested alone, as a span of one, so that the message can say which file
            // was hit.
            if (!output.empty() && files::WouldOverwrite(output, {&input.identity, 1})) {
                throw UsageError{"output \"" + output + "\" is " + input.what + "; refusing to overwrite it"};
            }
        }
    }
}

void PrintNote(const std::string& message) { std::cerr << "flickplay: " << message << '\n'; }

void PrintFailure(const std::string& message) { PrintNote(message); }

void PrintWarnings(const std::vector<std::string>& warnings) {
    // std::cout is buffered and std::cerr is not, so without the flush a warning could appear
    // ahead of earlier output.
    std::cout.flush();
    for (const std::string& warning : warnings) PrintNote("warning: " + warning);
}

}  // namespace flickwright::flickplay

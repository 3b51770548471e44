/*
 * Finds the plugin, loads it and owns the movie it opens. Start loads the module, hooks the
 * plugin's directory requests to volumes_ and initialises it; after that Open may be called
 * repeatedly, each call replacing the movie held in movie_. The destructor undoes this in reverse,
 * using movie_ and started_ to tell how far the session got.
 */
#include "player/session.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "player/open_failure.h"
#include "posix_host/posix_host.h"

namespace flickwright::player {

namespace host = posix_host;

namespace {

constexpr char kPluginFile[] = "flickwright.vxm";
constexpr char kInstalledPluginFromProgram[] = "../lib/flickwright/flickwright.vxm";

}  // namespace

std::string ProgramDirectory() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    const std::string self(buffer.data(), static_cast<size_t>(length));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string DefaultPluginPath() {
    const std::string directory = ProgramDirectory();
    if (directory.empty()) return kPluginFile;
    const std::string beside = directory + "/" + kPluginFile;
    const std::string installed = directory + "/" + kInstalledPluginFromProgram;
    // The installed path wins only when it exists and the one beside the program does not; with
    // neither present, the path beside the program is returned.
    return access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed : beside;
}

Session::Session(std::string pluginPath, host::VolumeAnswers answers, host::VolumeSources sources,
                 host::VolumeDialog dialog)
    : pluginPath_(pluginPath.empty() ? DefaultPluginPath() : std::move(pluginPath)),
      volumes_(std::move(answers), sources, std::move(dialog)) {}

Session::~Session() {
    // The movie must close before the plugin, and both while module_ is still loaded, which holds
    // because members are destroyed after this body.
    if (movie_ != nullptr) plugin().closeVideo(movie_);
    if (started_) plugin().closePlugin();
    // The installed callback captures `this`, so it must not outlive the session.
    host::InstallDirectoryRequester(nullptr);
}

bool Session::Start(std::string& error) {
    if (!module_.Load(pluginPath_, error)) return false;
    host::InstallDirectoryRequester([this](const char* prompt, char* buffer, int32_t capacity) {
        return volumes_.Answer(prompt, buffer, capacity);
    });
    PluginInfo info{};
    plugin().initPlugin(&info, host::PosixHostTable());
    started_ = true;
    return true;
}

Movie* Session::Open(const std::string& movie, StreamInfo& stream) {
    if (movie_ != nullptr) plugin().closeVideo(movie_);
    host::ClearFailure();
    host::AddNamedFile(movie);
    volumes_.SetMovie(movie);
    movie_ = plugin().openVideo(movie.c_str(), &stream);
    return movie_;
}

std::string Session::DescribeOpenFailure(const std::string& movie) const {
    return player::DescribeOpenFailure(movie, volumes_);
}

}  // namespace flickwright::player

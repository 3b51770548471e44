#include "player/session.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "posix_host/posix_host.h"

namespace flickwright::player {

namespace host = posix_host;

std::string DefaultPluginPath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return "flickwright.vxm";
    const std::string self(buffer.data(), static_cast<size_t>(length));
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/flickwright.vxm";
}

Session::Session(std::string pluginPath, host::VolumeAnswers answers)
    : pluginPath_(pluginPath.empty() ? DefaultPluginPath() : std::move(pluginPath)), answers_(std::move(answers)) {}

Session::~Session() {
    if (movie_ != nullptr) plugin().closeVideo(movie_);
    if (started_) plugin().closePlugin();
    host::InstallDirectoryRequester(nullptr);
}

bool Session::Start(std::string& error) {
    if (!module_.Load(pluginPath_, error)) return false;
    host::InstallDirectoryRequester([this](const char* prompt, char* buffer, int32_t capacity) {
        return answers_.Answer(prompt, buffer, capacity);
    });
    PluginInfo info{};
    plugin().initPlugin(&info, host::PosixHostTable());
    started_ = true;
    return true;
}

Movie* Session::Open(const std::string& movie, StreamInfo& stream) {
    host::ClearFailure();
    movie_ = plugin().openVideo(movie.c_str(), &stream);
    return movie_;
}

std::string Session::DescribeOpenFailure(const std::string& movie) const {
    const host::HostFailure& failure = host::FirstFailure();
    if (failure.kind == host::HostFailure::Kind::kRequestCancelled) {
        const std::string volume = "\"" + failure.subject + ":\"";
        // The requester only declines a volume it has an answer for when
        // that answer does not fit the plugin's buffer.
        if (answers_.Knows(failure.subject)) {
            return "the directory given for Amiga volume " + volume + " does not fit in " +
                   std::to_string(FW_PATH_CAPACITY - 1) + " bytes";
        }
        return "no directory for Amiga volume " + volume + " (give --volume " + failure.subject + "=DIR)";
    }
    if (failure.kind != host::HostFailure::Kind::kNone) return host::DescribeFailure(failure);
    // The plugin may give up before the host saw anything fail; a movie the
    // host cannot open is still the likeliest reason to name.
    if (!host::CanOpen(movie)) return host::DescribeFailure(host::FirstFailure());
    return "\"" + movie + "\" did not open as a movie";
}

}  // namespace flickwright::player

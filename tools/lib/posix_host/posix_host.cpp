#include "posix_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "files/beneath.h"
#include "files/printable_text.h"

namespace flickwright::posix_host {

namespace {

// Bytes fetched at once for ReadByte, which the plugin calls for every
// header field.
constexpr size_t kWindowBytes = 4096;

// One open file. Its size is taken when it is opened: the plugin only reads,
// and a file that changes underneath a movie is not one it can play anyway.
struct PosixFile {
    int descriptor = -1;
    int64_t size = 0;
    int64_t position = 0;
    int64_t furthest = 0;
    // A read error counts as the end of the file from then on.
    bool failed = false;
    int64_t windowStart = 0;
    size_t windowLength = 0;
    std::array<uint8_t, kWindowBytes> window{};
};

struct HostState {
    HostApi api{};
    std::array<FwHostFunction, FW_FILE_SERVICE_SLOTS> fileServices{};
    std::array<FwHostFunction, FW_STRING_SERVICE_SLOTS> stringServices{};
    std::array<FwHostFunction, FW_REQUESTER_SERVICE_SLOTS> requesterServices{};
    // Handle h is files[h - 1]. Handles are never reused, so a stale handle
    // cannot reach a file opened later.
    std::vector<std::unique_ptr<PosixFile>> files;
    DirectoryRequester requester;
    // The directories the requester answered with, and the files the program
    // named: all that Open may reach.
    std::vector<std::string> volumeDirectories;
    std::vector<std::string> namedFiles;
    HostFailure failure;
    // The first handle opened since ClearFailure, and its reading once closed.
    FwFileHandle firstHandle = 1;
    std::optional<FileReading> firstClosed;
    std::vector<files::FileIdentity> opened;
};

HostState& State() {
    static HostState state;
    return state;
}

void NoteFailure(HostFailure::Kind kind, std::string subject, size_t hostPart, std::string reason) {
    HostFailure& failure = State().failure;
    if (failure.kind != HostFailure::Kind::kNone) return;
    failure = {kind, std::move(subject), hostPart, std::move(reason)};
}

void RecordOpened(const files::FileIdentity& identity) {
    std::vector<files::FileIdentity>& opened = State().opened;
    if (std::find(opened.begin(), opened.end(), identity) == opened.end()) opened.push_back(identity);
}

PosixFile* Lookup(FwFileHandle file) {
    std::vector<std::unique_ptr<PosixFile>>& files = State().files;
    if (file == 0 || file > files.size()) return nullptr;
    return files[file - 1].get();
}

bool IsNamedFile(const std::string& path) {
    const std::vector<std::string>& named = State().namedFiles;
    return std::find(named.begin(), named.end(), path) != named.end();
}

// The longest directory answered for a volume that `path` lies in, or null.
const std::string* VolumeDirectoryOf(const std::string& path) {
    const std::string* longest = nullptr;
    for (const std::string& directory : State().volumeDirectories) {
        const bool within = path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
                            (directory.back() == '/' || path[directory.size()] == '/');
        if (within && (longest == nullptr || directory.size() > longest->size())) longest = &directory;
    }
    return longest;
}

// A file opened beneath a volume's directory, or why not.
files::BeneathFile OpenInVolume(const std::string& directory, std::string_view relative) {
    const int root = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        files::BeneathFile failed;
        failed.missing = errno == ENOENT;
        failed.reason = std::strerror(errno);
        return failed;
    }
    files::BeneathFile file = files::OpenBeneath(root, relative);
    close(root);
    return file;
}

// A file the program named, exactly as it was given.
int OpenNamedFile(const std::string& path, std::string& reason) {
    // Non-blocking, so that opening a FIFO cannot wait for a writer.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        reason = S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
        return -1;
    }
    return descriptor;
}

// Reads up to `count` bytes at `offset`, retrying short reads; the bytes
// delivered, or -1 after an error.
int64_t ReadAt(int descriptor, uint8_t* buffer, size_t count, int64_t offset) {
    size_t delivered = 0;
    while (delivered < count) {
        const ssize_t got = pread(descriptor, buffer + delivered, count - delivered,
                                  static_cast<off_t>(offset + static_cast<int64_t>(delivered)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        delivered += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(delivered);
}

// Moves the position by `count`, saturating instead of wrapping.
void Advance(PosixFile& state, int64_t count) {
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    state.position = state.position > kMax - count ? kMax : state.position + count;
    state.furthest = std::max(state.furthest, state.position);
}

bool WithinWindow(const PosixFile& state) {
    return state.position >= state.windowStart &&
           state.position - state.windowStart < static_cast<int64_t>(state.windowLength);
}

// The descriptor for `path` under the rules of the table's Open; -1 with
// the failure noted.
int OpenDescriptor(const std::string& path) {
    std::string reason;
    if (IsNamedFile(path)) {
        const int descriptor = OpenNamedFile(path, reason);
        if (descriptor < 0) NoteFailure(HostFailure::Kind::kOpen, path, path.size(), reason);
        return descriptor;
    }
    if (const std::string* directory = VolumeDirectoryOf(path)) {
        const files::BeneathFile file = OpenInVolume(*directory, std::string_view(path).substr(directory->size()));
        if (file.descriptor < 0) NoteFailure(HostFailure::Kind::kOpen, path, directory->size(), file.reason);
        return file.descriptor;
    }
    // An emptied or cut join ends up here, as does any path a movie could
    // make without a volume's directory in front.
    NoteFailure(HostFailure::Kind::kOpen, path, 0, "it lies in no directory given for an Amiga volume");
    return -1;
}

FwFileHandle Open(const char* path, int32_t, uintptr_t) {
    if (path == nullptr) return 0;
    const int descriptor = OpenDescriptor(path);
    if (descriptor < 0) return 0;
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        NoteFailure(HostFailure::Kind::kOpen, path, 0, std::strerror(errno));
        close(descriptor);
        return 0;
    }
    RecordOpened({status.st_dev, status.st_ino});
    auto state = std::make_unique<PosixFile>();
    state->descriptor = descriptor;
    state->size = static_cast<int64_t>(status.st_size);
    State().files.push_back(std::move(state));
    return State().files.size();
}

// The tag list only carries the plugin's open argument, which this host
// has no use for.
FwFileHandle OpenTagged(const char* path, int32_t mode, const uintptr_t*) { return Open(path, mode, 0); }

void Close(FwFileHandle file) {
    PosixFile* state = Lookup(file);
    if (state == nullptr) return;
    if (file == State().firstHandle) State().firstClosed = FileReading{state->furthest, state->size};
    close(state->descriptor);
    State().files[file - 1].reset();
}

void Seek(FwFileHandle file, int64_t offset, int32_t origin) {
    PosixFile* state = Lookup(file);
    if (state == nullptr) return;
    int64_t base = 0;
    switch (origin) {
        case FW_SEEK_CURRENT: base = state->position; break;
        case FW_SEEK_START: base = 0; break;
        case FW_SEEK_END: base = state->size; break;
        default: return;
    }
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    if (offset > 0 && base > kMax - offset) {
        state->position = kMax;
    } else {
        state->position = std::max<int64_t>(0, base + offset);
    }
}

void Read(FwFileHandle file, void* buffer, uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    PosixFile* state = Lookup(file);
    int64_t delivered = 0;
    if (state != nullptr && !state->failed && state->position < state->size) {
        const int64_t wanted = std::min<int64_t>(count, state->size - state->position);
        delivered = ReadAt(state->descriptor, bytes, static_cast<size_t>(wanted), state->position);
        if (delivered < 0) {
            state->failed = true;
            delivered = 0;
        }
    }
    // What lies past the end of the file is left as it was: the plugin
    // clears its own buffers, and filling a BODY that claims 64 MiB of a
    // small file would cost a second for every picture that claims it.
    if (state != nullptr) Advance(*state, count);
}

int32_t ReadByte(FwFileHandle file) {
    PosixFile* state = Lookup(file);
    if (state == nullptr) return 0;
    int32_t byte = 0;
    if (!state->failed && state->position < state->size) {
        if (!WithinWindow(*state)) {
            const int64_t got = ReadAt(state->descriptor, state->window.data(), kWindowBytes, state->position);
            state->windowStart = state->position;
            state->windowLength = got < 0 ? 0 : static_cast<size_t>(got);
            if (got < 0) state->failed = true;
        }
        if (WithinWindow(*state)) byte = state->window[static_cast<size_t>(state->position - state->windowStart)];
    }
    Advance(*state, 1);
    return byte;
}

int32_t AtEnd(FwFileHandle file) {
    const PosixFile* state = Lookup(file);
    if (state == nullptr) return 1;
    return state->failed || state->position >= state->size ? 1 : 0;
}

void JoinPath(char* buffer, const char* component, int32_t capacity) {
    if (buffer == nullptr || component == nullptr || capacity <= 0) return;
    const size_t room = static_cast<size_t>(capacity);
    const size_t length = strnlen(buffer, room);
    // An empty buffer holds no directory, and the component alone would be
    // looked up wherever the program runs.
    if (length == 0) {
        NoteFailure(HostFailure::Kind::kNoDirectory, component, 0, "there is no directory to append it to");
        return;
    }
    const bool needsSlash = buffer[length - 1] != '/';
    const size_t componentLength = std::strlen(component);
    // A path that does not fit is dropped whole: a cut path could name
    // another file.
    if (length == room || length + (needsSlash ? 1 : 0) + componentLength + 1 > room) {
        NoteFailure(HostFailure::Kind::kPathTooLong, component, 0,
                    "the joined path would be longer than " + std::to_string(room - 1) + " bytes");
        buffer[0] = '\0';
        return;
    }
    char* end = buffer + length;
    if (needsSlash) *end++ = '/';
    std::memcpy(end, component, componentLength + 1);
}

int32_t CompareStrings(const char* first, const char* second) {
    if (first == nullptr || second == nullptr) return first == second ? 0 : 1;
    return CompareIgnoringCase(first, second);
}

// The directory the requester wrote into `buffer`; empty when it names
// none (nothing, or no terminator within the capacity).
std::string AnsweredDirectory(const char* buffer, int32_t capacity) {
    const size_t length = strnlen(buffer, static_cast<size_t>(capacity));
    return length == static_cast<size_t>(capacity) ? std::string() : std::string(buffer, length);
}

int32_t RequestDirectory(const char* prompt, char* buffer, int32_t capacity, uintptr_t) {
    HostState& state = State();
    const bool asked = prompt != nullptr && buffer != nullptr && capacity > 0 && state.requester;
    const std::string directory = asked && state.requester(prompt, buffer, capacity) != 0
                                      ? AnsweredDirectory(buffer, capacity)
                                      : std::string();
    if (directory.empty()) {
        if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
        NoteFailure(HostFailure::Kind::kRequestCancelled, VolumeNameFromPrompt(prompt == nullptr ? "" : prompt), 0,
                    "the directory request was cancelled");
        return 0;
    }
    std::vector<std::string>& directories = state.volumeDirectories;
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
        directories.push_back(directory);
    }
    return 1;
}

template <typename Function>
FwHostFunction Slot(Function function) {
    return reinterpret_cast<FwHostFunction>(function);
}

}  // namespace

HostApi* PosixHostTable() {
    HostState& state = State();
    if (state.api.apiVersion == 0) {
        state.fileServices[FW_FILE_OPEN] = Slot(&Open);
        state.fileServices[FW_FILE_OPEN_TAGGED] = Slot(&OpenTagged);
        state.fileServices[FW_FILE_CLOSE] = Slot(&Close);
        state.fileServices[FW_FILE_SEEK] = Slot(&Seek);
        state.fileServices[FW_FILE_READ] = Slot(&Read);
        state.fileServices[FW_FILE_READ_BYTE] = Slot(&ReadByte);
        state.fileServices[FW_FILE_AT_END] = Slot(&AtEnd);
        state.fileServices[FW_FILE_JOIN_PATH] = Slot(&JoinPath);
        state.stringServices[FW_STRING_COMPARE] = Slot(&CompareStrings);
        state.requesterServices[FW_REQUESTER_DIRECTORY] = Slot(&RequestDirectory);
        state.api.apiVersion = 5;
        state.api.fileServices = reinterpret_cast<uintptr_t>(state.fileServices.data());
        state.api.stringServices = reinterpret_cast<uintptr_t>(state.stringServices.data());
        state.api.requesterServices = reinterpret_cast<uintptr_t>(state.requesterServices.data());
    }
    return &state.api;
}

DirectoryRequester InstallDirectoryRequester(DirectoryRequester requester) {
    return std::exchange(State().requester, std::move(requester));
}

void AddNamedFile(const std::string& path) {
    if (!IsNamedFile(path)) State().namedFiles.push_back(path);
}

const HostFailure& FirstFailure() { return State().failure; }

void ClearFailure() {
    HostState& state = State();
    state.failure = {};
    state.firstHandle = state.files.size() + 1;
    state.firstClosed.reset();
}

std::optional<FileReading> FirstFileReading() {
    const HostState& state = State();
    if (state.firstClosed) return state.firstClosed;
    if (const PosixFile* file = Lookup(state.firstHandle)) return FileReading{file->furthest, file->size};
    return std::nullopt;
}

std::string DescribeFailure(const HostFailure& failure) {
    const std::string_view subject = failure.subject;
    const size_t hostPart = std::min(failure.hostPart, subject.size());
    const std::string quoted = "\"" + files::PrintablePath(subject.substr(0, hostPart)) +
                               files::PrintableText(subject.substr(hostPart)) + "\"";
    switch (failure.kind) {
        case HostFailure::Kind::kNone: return {};
        case HostFailure::Kind::kOpen: return "cannot open " + quoted + ": " + failure.reason;
        case HostFailure::Kind::kRequestCancelled:
            return "no directory for Amiga volume \"" + files::PrintableText(failure.subject) +
                   ":\": " + failure.reason;
        case HostFailure::Kind::kPathTooLong:
        case HostFailure::Kind::kNoDirectory: return "cannot append " + quoted + " to a path: " + failure.reason;
    }
    return {};
}

std::string ResolvePath(const std::string& path) {
    const std::string* directory = IsNamedFile(path) ? nullptr : VolumeDirectoryOf(path);
    if (directory == nullptr) return path;
    const files::BeneathFile file = OpenInVolume(*directory, std::string_view(path).substr(directory->size()));
    if (file.descriptor < 0) return path;
    close(file.descriptor);
    return *directory + (directory->back() == '/' ? "" : "/") + file.matched;
}

bool IsMissingBeneath(const std::string& directory, std::string_view relative) {
    const files::BeneathFile file = OpenInVolume(directory, relative);
    if (file.descriptor >= 0) close(file.descriptor);
    return file.descriptor < 0 && file.missing;
}

bool CanOpen(const std::string& path) {
    const FwFileHandle file = Open(path.c_str(), 0, 0);
    Close(file);
    return file != 0;
}

std::string VolumeNameFromPrompt(std::string_view prompt) {
    const size_t open = prompt.find('"');
    const size_t close = prompt.rfind('"');
    if (open == std::string_view::npos || close == open) return {};
    std::string_view name = prompt.substr(open + 1, close - open - 1);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    return std::string(name);
}

size_t OpenFileCount() {
    const std::vector<std::unique_ptr<PosixFile>>& files = State().files;
    return static_cast<size_t>(std::count_if(files.begin(), files.end(), [](const auto& file) { return file != nullptr; }));
}

const std::vector<files::FileIdentity>& OpenedFiles() { return State().opened; }

}  // namespace flickwright::posix_host

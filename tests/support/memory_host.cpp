/*
 * Serves a plugin's file, string and requester calls from memory and records them. The constructor
 * puts static functions into the service tables; each one finds its state through Instance(),
 * since the calls carry no context. An open shares a stored file's bytes with a new entry in
 * handles_, and later calls go through Lookup, which counts uses of bad handles. A test calls
 * Reset, adds files and answers, hands table() to the plugin, and afterwards reads the log and
 * counters.
 */
#include "memory_host.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace fwtest {

MemoryHost& MemoryHost::Instance() {
    static MemoryHost host;
    return host;
}

MemoryHost::MemoryHost() {
    // The slots hold one generic function type, so a caller must cast each entry back to its real
    // signature before calling it. Slots not assigned here stay null from their initialisers.
    fileServices_[FW_FILE_OPEN] = reinterpret_cast<FwHostFunction>(&Open);
    fileServices_[FW_FILE_OPEN_TAGGED] = reinterpret_cast<FwHostFunction>(&OpenTagged);
    fileServices_[FW_FILE_CLOSE] = reinterpret_cast<FwHostFunction>(&Close);
    fileServices_[FW_FILE_SEEK] = reinterpret_cast<FwHostFunction>(&Seek);
    fileServices_[FW_FILE_READ] = reinterpret_cast<FwHostFunction>(&Read);
    fileServices_[FW_FILE_READ_BYTE] = reinterpret_cast<FwHostFunction>(&ReadByte);
    fileServices_[FW_FILE_AT_END] = reinterpret_cast<FwHostFunction>(&AtEnd);
    fileServices_[FW_FILE_JOIN_PATH] = reinterpret_cast<FwHostFunction>(&JoinPath);
    stringServices_[FW_STRING_COMPARE] = reinterpret_cast<FwHostFunction>(&CompareStrings);
    requesterServices_[FW_REQUESTER_DIRECTORY] = reinterpret_cast<FwHostFunction>(&RequestDirectory);
    // The table stores the addresses of this object's own arrays, so the host must stay where it
    // is; the static in Instance() ensures that.
    api_.fileServices = reinterpret_cast<uintptr_t>(fileServices_);
    api_.stringServices = reinterpret_cast<uintptr_t>(stringServices_);
    api_.requesterServices = reinterpret_cast<uintptr_t>(requesterServices_);
    Reset();
}

void MemoryHost::Reset() {
    api_.apiVersion = 5;
    files_.clear();
    // Handle numbers start at 1 again after this, so a handle kept from before a Reset may name a
    // newly opened file.
    handles_.clear();
    failingOpens_.clear();
    answers_.clear();
    defaultAnswer_.reset();
    prompts_.clear();
    calls_.clear();
    badHandleUses_ = 0;
    compareIgnoresCase_ = true;
    callLogging_ = true;
}

void MemoryHost::AddFile(const std::string& path, std::vector<uint8_t> bytes) {
    // Replacing a path installs a new buffer. Handles already open on the old one share ownership
    // of it and go on reading the old bytes.
    files_[path] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

void MemoryHost::AddFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    for (const auto& [path, bytes] : files) AddFile(path, bytes);
}

std::vector<HostCall> MemoryHost::CallsOf(HostOperation operation) const {
    std::vector<HostCall> selected;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(selected),
                 [operation](const HostCall& call) { return call.operation == operation; });
    return selected;
}

size_t MemoryHost::openHandles() const {
    // Closed entries stay in the vector, so its size counts all successful opens since Reset and
    // the flag has to be checked.
    return static_cast<size_t>(
        std::count_if(handles_.begin(), handles_.end(), [](const OpenFileState& state) { return state.open; }));
}

int64_t MemoryHost::PositionOf(FwFileHandle file) const {
    if (file == 0 || file > handles_.size()) return -1;
    return handles_[file - 1].position;
}

std::vector<std::string> MemoryHost::openedPaths() const {
    std::vector<std::string> paths;
    for (const OpenFileState& state : handles_) paths.push_back(state.path);
    return paths;
}

MemoryHost::OpenFileState* MemoryHost::Lookup(FwFileHandle file) {
    // Entries are not erased on close and numbers are not reused before Reset, which is how a
    // second close or a late read is recognised. The returned pointer is valid only until the next
    // open, which may move the vector's storage.
    if (file == 0 || file > handles_.size() || !handles_[file - 1].open) {
        ++badHandleUses_;
        return nullptr;
    }
    return &handles_[file - 1];
}

FwFileHandle MemoryHost::OpenPath(const char* path, HostOperation operation, uintptr_t value) {
    const std::string name = path == nullptr ? std::string() : std::string(path);
    // Logged before the lookup, so failed opens appear in the call log too, while openedPaths()
    // lists successful ones only.
    Log({.operation = operation, .text = name, .value = value});
    const auto found = files_.find(name);
    if (found == files_.end()) return 0;
    if (std::find(failingOpens_.begin(), failingOpens_.end(), name) != failingOpens_.end()) return 0;
    handles_.push_back({.path = name, .bytes = found->second});
    // The size after the push is the handle: the first open gives 1, which leaves 0 free to mean
    // failure.
    return handles_.size();
}

FwFileHandle MemoryHost::Open(const char* path, int32_t, uintptr_t) {
    return Instance().OpenPath(path, HostOperation::kOpen, 0);
}

FwFileHandle MemoryHost::OpenTagged(const char* path, int32_t, const uintptr_t* tags) {
    uintptr_t value = 0;
    // Tags come in pairs of key and value, ended by a key of 0. If the argument tag occurs twice,
    // the later value is the one logged.
    for (const uintptr_t* tag = tags; tag != nullptr && tag[0] != 0; tag += 2) {
        if (tag[0] == FW_OPEN_TAG_ARGUMENT) value = tag[1];
    }
    return Instance().OpenPath(path, HostOperation::kOpenTagged, value);
}

void MemoryHost::Close(FwFileHandle file) {
    MemoryHost& host = Instance();
    host.Log({.operation = HostOperation::kClose, .file = file});
    if (OpenFileState* state = host.Lookup(file)) state->open = false;
}

void MemoryHost::Seek(FwFileHandle file, int64_t offset, int32_t origin) {
    MemoryHost& host = Instance();
    OpenFileState* state = host.Lookup(file);
    host.Log({.operation = HostOperation::kSeek,
              .file = file,
              .offset = offset,
              .origin = origin,
              .position = state ? state->position : -1});
    if (state == nullptr) return;
    const int64_t size = static_cast<int64_t>(state->bytes->size());
    // An origin other than start or end counts from the current position. In a file of 10 bytes,
    // offset -3 from the end gives 7, and -5 from the start is held at 0. The base is not
    // negative, so only a positive offset could overflow.
    const int64_t base = origin == FW_SEEK_START ? 0 : origin == FW_SEEK_END ? size : state->position;
    // Positions saturate rather than wrap; a hostile offset cannot make one negative.
    if (offset > 0 && base > INT64_MAX - offset) {
        state->position = INT64_MAX;
    } else {
        state->position = std::max<int64_t>(0, base + offset);
    }
}

void MemoryHost::Read(FwFileHandle file, void* buffer, uint32_t count) {
    MemoryHost& host = Instance();
    OpenFileState* state = host.Lookup(file);
    host.Log({.operation = HostOperation::kRead, .file = file, .count = count, .position = state ? state->position : -1});
    if (state == nullptr) return;
    const int64_t size = static_cast<int64_t>(state->bytes->size());
    const int64_t available = std::max<int64_t>(0, size - state->position);
    const int64_t delivered = std::min<int64_t>(available, count);
    if (delivered > 0) std::memcpy(buffer, state->bytes->data() + state->position, static_cast<size_t>(delivered));
    // The position moves by the full count even when fewer bytes were delivered. With 10 bytes,
    // position 8 and count 4, two bytes are copied, the rest of the buffer is left untouched and
    // the position becomes 12.
    if (state->position < INT64_MAX - count) state->position += count;
}

int32_t MemoryHost::ReadByte(FwFileHandle file) {
    MemoryHost& host = Instance();
    OpenFileState* state = host.Lookup(file);
    host.Log({.operation = HostOperation::kReadByte, .file = file, .position = state ? state->position : -1});
    if (state == nullptr) return 0;
    const int64_t size = static_cast<int64_t>(state->bytes->size());
    // Past the end the result is 0, the same as for a stored zero byte; only AtEnd tells the two
    // apart.
    const int32_t byte = state->position < size ? (*state->bytes)[static_cast<size_t>(state->position)] : 0;
    if (state->position < INT64_MAX) ++state->position;
    return byte;
}

int32_t MemoryHost::AtEnd(FwFileHandle file) {
    MemoryHost& host = Instance();
    OpenFileState* state = host.Lookup(file);
    host.Log({.operation = HostOperation::kAtEnd, .file = file, .position = state ? state->position : -1});
    // A bad handle reports the end, so a loop that reads until the end stops.
    if (state == nullptr) return 1;
    return state->position >= static_cast<int64_t>(state->bytes->size()) ? 1 : 0;
}

void MemoryHost::JoinPath(char* buffer, const char* component, int32_t capacity) {
    Instance().Log({.operation = HostOperation::kJoinPath, .text = component, .count = static_cast<uint32_t>(capacity)});
    std::string joined = buffer;
    // "Work" and "cel" become "Work/cel", which needs a capacity of 9 with the terminator. An
    // empty base or one already ending in a slash gets no extra slash.
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += component;
    // A path that does not fit is dropped whole: a cut path could name another file.
    if (capacity <= 0 || joined.size() + 1 > static_cast<size_t>(capacity)) joined.clear();
    if (capacity > 0) std::memcpy(buffer, joined.c_str(), joined.size() + 1);
}

int32_t MemoryHost::CompareStrings(const char* first, const char* second) {
    MemoryHost& host = Instance();
    // Both operands go into one log entry, joined by a bar.
    host.Log({.operation = HostOperation::kCompareStrings, .text = std::string(first) + "|" + second});
    return host.compareIgnoresCase_ ? strcasecmp(first, second) : std::strcmp(first, second);
}

int32_t MemoryHost::RequestDirectory(const char* prompt, char* buffer, int32_t capacity, uintptr_t zero) {
    MemoryHost& host = Instance();
    host.Log({.operation = HostOperation::kRequestDirectory, .text = prompt, .count = static_cast<uint32_t>(capacity),
              .value = zero});
    host.prompts_.emplace_back(prompt);
    std::optional<std::string> answer = host.defaultAnswer_;
    // A queued answer is used up even if it is a cancel or too long for the buffer, and a queued
    // cancel takes precedence over the default answer.
    if (!host.answers_.empty()) {
        answer = host.answers_.front();
        host.answers_.pop_front();
    }
    // Returning 0 leaves the caller's buffer unchanged.
    if (!answer || capacity <= 0 || answer->size() + 1 > static_cast<size_t>(capacity)) return 0;
    std::memcpy(buffer, answer->c_str(), answer->size() + 1);
    return 1;
}

}  // namespace fwtest

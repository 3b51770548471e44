// An in-memory host for tests and fuzzers: virtual files by name, a scripted
// directory requester and a log of every call the plugin makes.
//
// The host's services are plain C functions without a context argument, so
// there is one host per process: MemoryHost::Instance().
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flickwright/plugin_abi.h"

namespace fwtest {

enum class HostOperation {
    kOpen,
    kOpenTagged,
    kClose,
    kSeek,
    kRead,
    kReadByte,
    kAtEnd,
    kJoinPath,
    kCompareStrings,
    kRequestDirectory,
};

struct HostCall {
    HostOperation operation;
    FwFileHandle file = 0;
    std::string text;       // open: the path; join: the component; request: the prompt
    int64_t offset = 0;     // seek
    int32_t origin = 0;     // seek
    uint32_t count = 0;     // read
    uintptr_t value = 0;    // tagged open: the value under tag 1
    int64_t position = 0;   // file position before the call
};

class MemoryHost {
public:
    static MemoryHost& Instance();

    // Forgets every file, handle, answer and logged call; api version 5.
    void Reset();

    void AddFile(const std::string& path, std::vector<uint8_t> bytes);
    // Files by path, such as a volume tree laid out for the host.
    void AddFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
    void SetApiVersion(uintptr_t version) { api_.apiVersion = version; }
    // Makes opens of `path` fail although the file exists.
    void FailOpen(const std::string& path) { failingOpens_.push_back(path); }
    // Whether CompareStrings ignores ASCII letter case (default: yes).
    void SetCompareIgnoresCase(bool ignore) { compareIgnoresCase_ = ignore; }
    // Whether calls are logged (default: yes). Benchmarks turn it off so
    // that a long run neither grows the log nor times it.
    void SetCallLogging(bool enabled) { callLogging_ = enabled; }

    // The requester answers the queued answers in order; a nullopt answer
    // cancels.
    void QueueAnswer(std::optional<std::string> directory) { answers_.push_back(std::move(directory)); }
    // The answer once the queue is empty (default: cancel).
    void SetDefaultAnswer(std::optional<std::string> directory) { defaultAnswer_ = std::move(directory); }
    const std::vector<std::string>& prompts() const { return prompts_; }

    HostApi* table() { return &api_; }
    const std::vector<HostCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    std::vector<HostCall> CallsOf(HostOperation operation) const;

    // Handles opened and not yet closed.
    size_t openHandles() const;
    // Calls made on a handle that was never opened or was already closed.
    size_t badHandleUses() const { return badHandleUses_; }
    // The position of an open handle.
    int64_t PositionOf(FwFileHandle file) const;
    // Paths of every successful open, in order.
    std::vector<std::string> openedPaths() const;

    // The service functions, as the table holds them.
    static FwFileHandle Open(const char* path, int32_t mode, uintptr_t zero);
    static FwFileHandle OpenTagged(const char* path, int32_t mode, const uintptr_t* tags);
    static void Close(FwFileHandle file);
    static void Seek(FwFileHandle file, int64_t offset, int32_t origin);
    static void Read(FwFileHandle file, void* buffer, uint32_t count);
    static int32_t ReadByte(FwFileHandle file);
    static int32_t AtEnd(FwFileHandle file);
    static void JoinPath(char* buffer, const char* component, int32_t capacity);
    static int32_t CompareStrings(const char* first, const char* second);
    static int32_t RequestDirectory(const char* prompt, char* buffer, int32_t capacity, uintptr_t zero);

private:
    MemoryHost();

    struct OpenFileState {
        std::string path;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        int64_t position = 0;
        bool open = true;
    };

    FwFileHandle OpenPath(const char* path, HostOperation operation, uintptr_t value);
    OpenFileState* Lookup(FwFileHandle file);
    void Log(HostCall call) {
        if (callLogging_) calls_.push_back(std::move(call));
    }

    HostApi api_{};
    FwHostFunction fileServices_[FW_FILE_SERVICE_SLOTS]{};
    FwHostFunction stringServices_[FW_STRING_SERVICE_SLOTS]{};
    FwHostFunction requesterServices_[FW_REQUESTER_SERVICE_SLOTS]{};

    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
    std::vector<OpenFileState> handles_;  // handle h is handles_[h - 1]
    std::vector<std::string> failingOpens_;
    std::deque<std::optional<std::string>> answers_;
    std::optional<std::string> defaultAnswer_;
    std::vector<std::string> prompts_;
    std::vector<HostCall> calls_;
    size_t badHandleUses_ = 0;
    bool compareIgnoresCase_ = true;
    bool callLogging_ = true;
};

}  // namespace fwtest

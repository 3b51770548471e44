/*
 * Routes each host call through one kept table pointer: a wrapper fetches its function from a
 * service array, casts it to its true type and calls it, or falls back when the table, the array
 * or the slot is null. KeepHostApi must run before the wrappers can reach the host. OpenFile sits
 * on top and picks between the two opens by host version and argument.
 */
#include "host/host_services.h"

namespace flickwright {

namespace {

// The one piece of global state of the plugin: the host's table, written by
// InitPlugin before any other call.
HostApi* gHostApi = nullptr;

// The slot number is not checked against the array's length, and Function must be the type the
// host stored there, since calling through another type is undefined.
template <typename Function>
Function ServiceSlot(uintptr_t table, int slot) noexcept {
    if (table == 0) return nullptr;
    const auto* functions = reinterpret_cast<const FwHostFunction*>(table);
    return reinterpret_cast<Function>(functions[slot]);
}

template <typename Function>
Function FileService(int slot) noexcept {
    return gHostApi == nullptr ? nullptr : ServiceSlot<Function>(gHostApi->fileServices, slot);
}

}  // namespace

void KeepHostApi(HostApi* api) noexcept {
    // Keeps the pointer, not a copy, so the host's table must outlive every later call.
    if (api != nullptr) gHostApi = api;
}

#if defined(FW_TEST_HOOKS)
void ForgetHostApi() noexcept { gHostApi = nullptr; }
#endif

uintptr_t HostApiVersion() noexcept { return gHostApi == nullptr ? 0 : gHostApi->apiVersion; }

// Strictly later: version 5 gives false and 6 gives true; without a table the version is 0, so
// false.
bool HostTakesOpenArgument() noexcept { return HostApiVersion() > kHostInterfaceVersion; }

FwFileHandle HostOpen(const char* path, int32_t mode) noexcept {
    const auto open = FileService<FwOpenFunction>(FW_FILE_OPEN);
    return open == nullptr ? 0 : open(path, mode, 0);
}

FwFileHandle HostOpenTagged(const char* path, int32_t mode, uintptr_t value) noexcept {
    const auto open = FileService<FwOpenTaggedFunction>(FW_FILE_OPEN_TAGGED);
    // The tag, its value and the closing 0 live on this stack frame, so the list is valid only
    // during the call.
    const uintptr_t tags[3] = {FW_OPEN_TAG_ARGUMENT, value, 0};
    return open == nullptr ? 0 : open(path, mode, tags);
}

void HostClose(FwFileHandle file) noexcept {
    if (const auto close = FileService<FwCloseFunction>(FW_FILE_CLOSE)) close(file);
}

void HostSeek(FwFileHandle file, int64_t offset, int32_t origin) noexcept {
    if (const auto seek = FileService<FwSeekFunction>(FW_FILE_SEEK)) seek(file, offset, origin);
}

void HostRead(FwFileHandle file, void* buffer, uint32_t count) noexcept {
    if (const auto read = FileService<FwReadFunction>(FW_FILE_READ)) read(file, buffer, count);
}

int32_t HostReadByte(FwFileHandle file) noexcept {
    const auto readByte = FileService<FwReadByteFunction>(FW_FILE_READ_BYTE);
    return readByte == nullptr ? 0 : readByte(file);
}

bool HostAtEnd(FwFileHandle file) noexcept {
    const auto atEnd = FileService<FwAtEndFunction>(FW_FILE_AT_END);
    // A missing service counts as the end, so a loop that reads until the end stops.
    return atEnd == nullptr || atEnd(file) != 0;
}

void HostJoinPath(char* buffer, const char* component, int32_t capacity) noexcept {
    if (const auto join = FileService<FwJoinPathFunction>(FW_FILE_JOIN_PATH)) join(buffer, component, capacity);
}

int32_t HostCompareStrings(const char* first, const char* second) noexcept {
    const auto compare = gHostApi == nullptr
                             ? nullptr
                             : ServiceSlot<FwCompareStringsFunction>(gHostApi->stringServices, FW_STRING_COMPARE);
    // Without a comparison service no two names are taken as the same.
    return compare == nullptr ? 1 : compare(first, second);
}

int32_t HostRequestDirectory(const char* prompt, char* buffer, int32_t capacity) noexcept {
    const auto request =
        gHostApi == nullptr
            ? nullptr
            : ServiceSlot<FwRequestDirectoryFunction>(gHostApi->requesterServices, FW_REQUESTER_DIRECTORY);
    return request == nullptr ? 0 : request(prompt, buffer, capacity, 0);
}

FwFileHandle OpenFile(const char* path, int32_t mode, uintptr_t value) noexcept {
    // An older host's array may end before slot 32, so HostOpenTagged must stay behind the version
    // test.
    if (HostTakesOpenArgument() && value != 0) return HostOpenTagged(path, mode, value);
    return HostOpen(path, mode);
}

}  // namespace flickwright

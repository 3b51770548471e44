#include "resources/reference_resolution.h"

#include <cstring>

#include "host/host_services.h"
#include "movie/movie.h"

namespace flickwright {

namespace {

constexpr char kPromptStart[] = "Please select replacement path for Amiga volume \"";
constexpr char kPromptEnd[] = ":\"!";
constexpr size_t kPromptCapacity = 1024;
constexpr size_t kVolumeNameCapacity = sizeof(VolumeMapping::volumeName);

static_assert(sizeof(kPromptStart) - 1 + (kVolumeNameCapacity - 1) + sizeof(kPromptEnd) <= kPromptCapacity);
static_assert(sizeof(VolumeMapping::directory) == FW_PATH_CAPACITY);

// Whether `text` (of `length` bytes) is exactly `word`.
bool IsExactly(const char* text, size_t length, const char* word) noexcept {
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

// The rest of an Amiga path after the volume must stay inside the directory
// chosen for the volume. In Amiga paths a leading "/" or an empty component
// means the parent directory, and the host may take "..", so all of them are
// refused. One trailing "/" is the usual way to end a directory path.
bool StaysInsideVolume(const char* remainder) noexcept {
    size_t length = std::strlen(remainder);
    if (length == 0) return true;
    if (remainder[0] == '/') return false;
    if (remainder[length - 1] == '/') --length;
    size_t start = 0;
    while (start <= length) {
        const char* end = static_cast<const char*>(std::memchr(remainder + start, '/', length - start));
        const size_t componentEnd = end == nullptr ? length : static_cast<size_t>(end - remainder);
        const size_t componentLength = componentEnd - start;
        if (componentLength == 0 || IsExactly(remainder + start, componentLength, "..")) return false;
        start = componentEnd + 1;
    }
    return true;
}

// A file name names one file in the directory the path leads to.
bool IsPlainFileName(const char* name) noexcept {
    const size_t length = std::strlen(name);
    return length != 0 && std::strchr(name, '/') == nullptr && !IsExactly(name, length, "..") &&
           !IsExactly(name, length, ".");
}

// Copies `text` of `length` bytes into `buffer` of `capacity` bytes with a
// terminator; the caller makes sure it fits.
void CopyText(char* buffer, size_t capacity, const char* text, size_t length) noexcept {
    if (length >= capacity) length = capacity - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

VolumeMapping* FindVolume(const Movie& movie, const char* volumeName) noexcept {
    for (VolumeMapping* mapping = movie.volumeMappings; mapping != nullptr; mapping = mapping->next) {
        if (HostCompareStrings(mapping->volumeName, volumeName) == 0) return mapping;
    }
    return nullptr;
}

// Asks the user which directory stands for the volume and remembers the
// answer for the rest of the movie. Null when the user cancels or the
// mapping cannot be kept; otherwise `pathBuffer` holds the directory.
VolumeMapping* AskForVolume(Movie& movie, const char* volumeName, char* pathBuffer) noexcept {
    char prompt[kPromptCapacity];
    const size_t startLength = sizeof(kPromptStart) - 1;
    const size_t nameLength = std::strlen(volumeName);
    std::memcpy(prompt, kPromptStart, startLength);
    std::memcpy(prompt + startLength, volumeName, nameLength);
    std::memcpy(prompt + startLength + nameLength, kPromptEnd, sizeof(kPromptEnd));

    pathBuffer[0] = '\0';
    if (HostRequestDirectory(prompt, pathBuffer, FW_PATH_CAPACITY) == 0) return nullptr;
    pathBuffer[FW_PATH_CAPACITY - 1] = '\0';

    // Without the mapping the resource could not be loaded and the numbers of
    // the later resources of its kind would no longer match the movie's
    // records, so running out of memory here fails the reference.
    auto* mapping = AllocateRecord<VolumeMapping>(&movie.budget);
    if (mapping == nullptr) return nullptr;
    CopyText(mapping->volumeName, sizeof(mapping->volumeName), volumeName, nameLength);
    CopyText(mapping->directory, sizeof(mapping->directory), pathBuffer, std::strlen(pathBuffer));
    AppendRecord(movie.volumeMappings, mapping);
    return mapping;
}

int32_t LoadReferencedFile(Movie& movie, int32_t kind, FwFileHandle file) noexcept {
    switch (kind) {
        case kReferenceBackdrop: return LoadBackdrop(movie, file);
        case kReferenceCelSet: return LoadCelSet(movie, file);
        case kReferenceSound: return LoadSoundSample(movie, file);
        default: return 1;  // a kind without a loader loads nothing
    }
}

}  // namespace

int32_t ResolveReferencedFile(Movie& movie, int32_t kind, const char* path, const char* name) noexcept {
    // A path without a colon names no volume and so no directory to look in.
    const char* colon = std::strchr(path, ':');
    if (colon == nullptr) return 0;
    const auto volumeLength = static_cast<size_t>(colon - path);
    if (volumeLength >= kVolumeNameCapacity) return 0;
    const char* remainder = colon + 1;
    if (!StaysInsideVolume(remainder) || !IsPlainFileName(name)) return 0;

    char volumeName[kVolumeNameCapacity];
    CopyText(volumeName, sizeof(volumeName), path, volumeLength);

    char fullPath[FW_PATH_CAPACITY];
    if (const VolumeMapping* known = FindVolume(movie, volumeName)) {
        CopyText(fullPath, sizeof(fullPath), known->directory, std::strlen(known->directory));
    } else if (AskForVolume(movie, volumeName, fullPath) == nullptr) {
        return 0;
    }

    // The rest of the Amiga path goes to the host as one component: how to
    // split it at its slashes is the host's business.
    if (*remainder != '\0') HostJoinPath(fullPath, remainder, FW_PATH_CAPACITY);
    HostJoinPath(fullPath, name, FW_PATH_CAPACITY);
    fullPath[FW_PATH_CAPACITY - 1] = '\0';

    const FwFileHandle file = OpenFile(fullPath, 0, 0);
    if (file == 0) return 0;
    const int32_t loaded = LoadReferencedFile(movie, kind, file);
    HostClose(file);
    return loaded == 0 ? 0 : 1;
}

}  // namespace flickwright

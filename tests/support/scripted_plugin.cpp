// A stand-in plugin module for the player's command line tests: it speaks
// the plugin interface but plays a fixed little movie, so the player's
// success paths can be checked without a real movie file.
//
// A "movie" is any file starting with "SCRIPTED". The bytes after it pick
// extra behaviour: 'V' asks for the directory of volume "Work" and opens
// the file "cel" in it; 'M' makes the first NextPacket run out of memory.
// The movie is 4 × 2 pixels and 120 ms long: packet pairs at 0, 40 and 80 ms,
// each picture filled with its time in ms and each audio byte with 0x5A.
#include <cstring>

#include "flickwright/plugin_abi.h"

namespace {

HostApi* gHost = nullptr;

struct ScriptedMovie {
    bool outOfMemory = false;
    uint32_t clockMs = 0;
    int32_t nextStream = 0;
};

constexpr uint32_t kWidth = 4;
constexpr uint32_t kHeight = 2;
constexpr uint32_t kLengthMs = 120;
constexpr uint32_t kStepMs = 40;

template <typename Function>
Function Service(uintptr_t table, int slot) {
    return reinterpret_cast<Function>(reinterpret_cast<const FwHostFunction*>(table)[slot]);
}

FwFileHandle OpenThroughHost(const char* path) {
    return Service<FwOpenFunction>(gHost->fileServices, FW_FILE_OPEN)(path, 0, 0);
}

void CloseThroughHost(FwFileHandle file) { Service<FwCloseFunction>(gHost->fileServices, FW_FILE_CLOSE)(file); }

// Opens "cel" in the directory the user gives for volume "Work".
bool OpenCelOnWork() {
    char path[FW_PATH_CAPACITY] = "";
    const auto request = Service<FwRequestDirectoryFunction>(gHost->requesterServices, FW_REQUESTER_DIRECTORY);
    if (request("Please select replacement path for Amiga volume \"Work:\"!", path, FW_PATH_CAPACITY, 0) == 0) {
        return false;
    }
    Service<FwJoinPathFunction>(gHost->fileServices, FW_FILE_JOIN_PATH)(path, "cel", FW_PATH_CAPACITY);
    const FwFileHandle cel = OpenThroughHost(path);
    CloseThroughHost(cel);
    return cel != 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t InitPlugin(PluginInfo* info, HostApi* api) noexcept {
    if (api != nullptr) gHost = api;
    if (info != nullptr) info->name = "Scripted";
    return 1;
}

__attribute__((visibility("default"))) void ClosePlugin(void) noexcept {}

__attribute__((visibility("default"))) Movie* OpenVideo(const char* fileName, StreamInfo* stream) noexcept {
    if (gHost == nullptr) return nullptr;
    const FwFileHandle file = OpenThroughHost(fileName);
    if (file == 0) return nullptr;
    char head[10] = {};
    Service<FwReadFunction>(gHost->fileServices, FW_FILE_READ)(file, head, sizeof head);
    CloseThroughHost(file);
    if (std::memcmp(head, "SCRIPTED", 8) != 0) return nullptr;
    const bool wantsCel = std::memchr(head + 8, 'V', 2) != nullptr;
    if (wantsCel && !OpenCelOnWork()) return nullptr;
    auto* movie = new ScriptedMovie;
    movie->outOfMemory = std::memchr(head + 8, 'M', 2) != nullptr;
    stream->width = kWidth;
    stream->height = kHeight;
    stream->lengthMs = kLengthMs;
    stream->sampleRate = 22050;
    stream->audioChannels = 2;
    return reinterpret_cast<Movie*>(movie);
}

__attribute__((visibility("default"))) void CloseVideo(Movie* movie) noexcept {
    delete reinterpret_cast<ScriptedMovie*>(movie);
}

__attribute__((visibility("default"))) uint32_t GetVideoFrames(Movie*) noexcept { return kLengthMs / kStepMs; }

__attribute__((visibility("default"))) const char* GetVideoFormat(void*) noexcept { return "Scripted"; }

__attribute__((visibility("default"))) int32_t NextPacket(Movie* handle, PacketInfo* packet) noexcept {
    auto* movie = reinterpret_cast<ScriptedMovie*>(handle);
    if (movie->outOfMemory) return -2;
    if (movie->clockMs >= kLengthMs) return -1;
    auto* time = new uint32_t(movie->clockMs);
    packet->data = time;
    packet->stream = movie->nextStream;
    packet->size = sizeof *time;
    packet->time = movie->clockMs / 1000.0;
    if (movie->nextStream == 1) movie->clockMs += kStepMs;
    movie->nextStream = 1 - movie->nextStream;
    return 0;
}

__attribute__((visibility("default"))) void FreePacket(void* packet) noexcept { delete static_cast<uint32_t*>(packet); }

__attribute__((visibility("default"))) int32_t DecodeVideoFrame(Movie*, void* packet, VideoFrameInfo* frame) noexcept {
    const uint32_t time = *static_cast<uint32_t*>(packet);
    frame->pitches[0] = kWidth * 4;
    auto* pixels = static_cast<uint32_t*>(frame->planes[0]);
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) pixels[i] = time;
    return 0;
}

__attribute__((visibility("default"))) int32_t DecodeAudioFrame(Movie*, void*, AudioFrameInfo* frame) noexcept {
    std::memset(frame->buffer, 0x5A, FW_AUDIO_FRAME_BYTES);
    frame->bytesWritten = FW_AUDIO_FRAME_BYTES;
    frame->filled = 1;
    return 0;
}

__attribute__((visibility("default"))) int32_t SeekVideo(Movie* handle, uint32_t ms) noexcept {
    auto* movie = reinterpret_cast<ScriptedMovie*>(handle);
    movie->clockMs = ms;
    movie->nextStream = 0;
    return 0;
}

__attribute__((visibility("default"))) void FlushAudio(void*) noexcept {}

__attribute__((visibility("default"))) void FlushVideo(void*) noexcept {}

}  // extern "C"

// The thirteen exported entries. Each is a thin trampoline into the plugin's
// C++ code: no exception and no C++ type crosses it. The host's `Movie` is
// an opaque name for the plugin's own record.
#include "flickwright/plugin_abi.h"
#include "host/host_services.h"
#include "movie/movie_reader.h"
#include "movie/teardown.h"
#include "playback/compositor.h"
#include "playback/mixer.h"
#include "playback/packet_clock.h"
#include "plugin/plugin_info.h"

namespace {

// The cast changes only the pointer's type, so a null handle stays null and has to be caught
// before an entry dereferences the result.
flickwright::Movie* Internal(Movie* movie) noexcept { return reinterpret_cast<flickwright::Movie*>(movie); }

Movie* External(flickwright::Movie* movie) noexcept { return reinterpret_cast<Movie*>(movie); }

}  // namespace

extern "C" {

FW_EXPORT int32_t InitPlugin(PluginInfo* info, HostApi* api) noexcept {
    // The host's table is kept even when no info record is passed.
    flickwright::KeepHostApi(api);
    if (info != nullptr) flickwright::FillPluginInfo(*info);
    return 1;
}

FW_EXPORT void ClosePlugin(void) noexcept {}

FW_EXPORT Movie* OpenVideo(const char* fileName, StreamInfo* stream) noexcept {
    if (fileName == nullptr || stream == nullptr) return nullptr;
    return External(flickwright::OpenVideo(fileName, stream));
}

FW_EXPORT void CloseVideo(Movie* movie) noexcept { flickwright::CloseVideo(Internal(movie)); }

FW_EXPORT uint32_t GetVideoFrames(Movie* movie) noexcept {
    // The count is 25 per second of running time: a totalMs of 2000 gives 50.
    return movie == nullptr ? 0 : flickwright::GetVideoFrames(*Internal(movie));
}

// The argument is ignored; the result is a static string that the caller must not free.
FW_EXPORT const char* GetVideoFormat(void*) noexcept { return flickwright::kDisplayName; }

FW_EXPORT int32_t NextPacket(Movie* movie, PacketInfo* packet) noexcept {
    // Null arguments give the same -1 as the end of the movie; a failed packet allocation gives
    // -2.
    if (movie == nullptr || packet == nullptr) return -1;
    return flickwright::NextPacket(*Internal(movie), *packet);
}

// Packets come from the plugin's own allocator in NextPacket, so the host has to hand each one
// back here.
FW_EXPORT void FreePacket(void* packet) noexcept { flickwright::FreePacket(packet); }

FW_EXPORT int32_t DecodeVideoFrame(Movie* movie, void* packet, VideoFrameInfo* frame) noexcept {
    if (movie == nullptr || packet == nullptr || frame == nullptr) return 0;
    return flickwright::DecodeVideoFrame(*Internal(movie), packet, *frame);
}

FW_EXPORT int32_t DecodeAudioFrame(Movie* movie, void* packet, AudioFrameInfo* frame) noexcept {
    if (movie == nullptr || packet == nullptr || frame == nullptr) return 0;
    return flickwright::DecodeAudioFrame(*Internal(movie), packet, *frame);
}

// The result is 0 for a null movie and after a seek alike, so it tells the host nothing.
FW_EXPORT int32_t SeekVideo(Movie* movie, uint32_t ms) noexcept {
    return movie == nullptr ? 0 : flickwright::SeekVideo(*Internal(movie), ms);
}

// Nothing is left to do here after a seek, since SeekVideo itself resets the movie's audio
// channels.
FW_EXPORT void FlushAudio(void*) noexcept {}

FW_EXPORT void FlushVideo(void*) noexcept {}

}  // extern "C"

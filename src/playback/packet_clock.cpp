#include "playback/packet_clock.h"

#include <cstring>

#include "movie/frame_index.h"
#include "support/allocation.h"

namespace flickwright {

uint32_t SecondsToMs(double seconds) noexcept {
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;  // also NaN
    if (ms >= 4294967296.0) return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

bool LoadFramePalette(Movie& movie, const MovieFrame& frame) noexcept {
    if (!CarriesFramePalette(frame)) return false;
    const uint8_t* rgb = frame.paletteRgb;
    for (int i = 0; i < kFramePaletteColors; ++i, rgb += 3) {
        movie.palette[i] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
    }
    return true;
}

// Converted and scaled in double, as the host expects: the count falls one
// short of totalMs / 40 where the quotient lands just below a whole number.
uint32_t GetVideoFrames(const Movie& movie) noexcept {
    return static_cast<uint32_t>(static_cast<double>(movie.totalMs) / 1000.0 * 25.0);
}

int32_t NextPacket(Movie& movie, PacketInfo& info) noexcept {
    void* packet = AllocateZeroed(kPacketBytes);
    if (packet == nullptr) return -2;
    const double time = movie.clockSeconds;
    std::memcpy(packet, &time, sizeof time);
    if (SecondsToMs(time) >= movie.totalMs) {
        ReleaseBlock(packet);
        return -1;
    }
    int32_t stream = 0;
    if (movie.packetPhase == 0) {
        movie.packetPhase = 1;
    } else {
        stream = 1;
        movie.packetPhase = 0;
        // The clock is a running sum of 0.04 s steps; recomputing it from a
        // packet count would change how many packets a movie yields.
        movie.clockSeconds += kPacketStepSeconds;
    }
    info.data = packet;
    info.stream = stream;
    info.size = kPacketBytes;
    info.time = time;
    return 0;
}

void FreePacket(void* packet) noexcept { ReleaseBlock(packet); }

int32_t SeekVideo(Movie& movie, uint32_t ms) noexcept {
    const int32_t target = LookupFrame(movie, ms);
    movie.clockSeconds = static_cast<double>(ms) / 1000.0;
    for (AudioChannel& channel : movie.channels) channel = AudioChannel{};
    const int32_t source = SeekPaletteFrame(movie, target);
    if (source >= 0 && LoadFramePalette(movie, movie.frames[source])) {
        for (CycleRange*& slot : movie.cycleRanges) slot = nullptr;
    }
    return 0;
}

double PacketTime(const void* packet) noexcept {
    double time = 0.0;
    std::memcpy(&time, packet, sizeof time);
    return time;
}

}  // namespace flickwright

#include "playback/packet_clock.h"

#include "support/allocation.h"

namespace flickwright {

// Playback is not written yet; these keep the entries harmless.
uint32_t GetVideoFrames(const Movie&) noexcept { return 0; }
int32_t NextPacket(Movie&, PacketInfo&) noexcept { return -1; }
void FreePacket(void* packet) noexcept { ReleaseBlock(packet); }
int32_t SeekVideo(Movie&, uint32_t) noexcept { return 0; }

}  // namespace flickwright

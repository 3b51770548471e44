// The whole path: arbitrary bytes opened as a movie through the in-memory
// host, with a requester that answers every volume and a tree of linked
// resources, then played for a few hundred packets with a seek on the way.
#include <cstring>

#include "flickwright/plugin_abi.h"
#include "fuzz_target.h"
#include "linked_tree.h"

namespace {

constexpr int kPacketsPlayed = 300;
constexpr int kSeekAtPacket = 120;

void PlayMovie(Movie* movie, const StreamInfo& stream, uint32_t seekMs) {
    std::vector<uint32_t> picture(static_cast<size_t>(stream.width) * stream.height);
    std::vector<uint8_t> sound(FW_AUDIO_FRAME_BYTES);
    void* planes[1] = {picture.data()};
    int32_t pitches[1] = {0};
    for (int packetNumber = 0; packetNumber < kPacketsPlayed; ++packetNumber) {
        if (packetNumber == kSeekAtPacket) SeekVideo(movie, seekMs);
        PacketInfo packet{};
        if (NextPacket(movie, &packet) != 0) break;
        if (packet.stream == 0) {
            VideoFrameInfo frame{};
            frame.planes = planes;
            frame.pitches = pitches;
            DecodeVideoFrame(movie, packet.data, &frame);
        } else {
            AudioFrameInfo frame{};
            frame.buffer = sound.data();
            DecodeAudioFrame(movie, packet.data, &frame);
        }
        FreePacket(packet.data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwtest::MemoryHost& host = fwfuzz::HostWithInput(data, size);
    fwfuzz::AddLinkedTree(host);
    host.SetDefaultAnswer(fwfuzz::kLinkedTreeRoot);
    StreamInfo stream{};
    Movie* movie = OpenVideo(fwfuzz::kInputPath, &stream);
    if (movie != nullptr) {
        // The seek target comes from the input so that runs reach every frame.
        uint32_t seekMs = 0;
        std::memcpy(&seekMs, data + (size >= 4 ? size - 4 : 0), std::min<size_t>(size, 4));
        PlayMovie(movie, stream, seekMs % (stream.lengthMs + 100));
        GetVideoFrames(movie);
        CloseVideo(movie);
    }
    fwfuzz::CheckNothingLeft();
    return 0;
}

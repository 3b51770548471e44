// The whole path: arbitrary bytes opened as a movie through the in-memory
// host, with a requester that answers every volume and a tree of linked
// resources, then played through the host's playback loop for a few hundred
// packets with a seek on the way.
#include <algorithm>
#include <cstring>

#include "flickwright/plugin_abi.h"
#include "fuzz_target.h"
#include "linked_plugin.h"
#include "linked_tree.h"
#include "player/playback_loop.h"

namespace {

namespace player = flickwright::player;

constexpr uint64_t kPacketsPlayed = 300;
constexpr uint64_t kSeekAtPacket = 120;

// Takes every picture and sound and has enough after kPacketsPlayed, so
// that a long movie does not slow the run.
class CappedSink final : public player::Sink {
public:
    bool Open(const player::StreamDescription&) override { return true; }
    player::SinkStatus TakePicture(const player::Picture&) override { return Counted(); }
    player::SinkStatus TakeSound(const player::SoundBuffer&) override { return Counted(); }
    bool Commit() override { return true; }
    void Abandon() override {}

private:
    player::SinkStatus Counted() {
        return ++taken_ >= kPacketsPlayed ? player::SinkStatus::kDone : player::SinkStatus::kContinue;
    }
    uint64_t taken_ = 0;
};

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
        const player::SeekRequest seek{.beforeCall = kSeekAtPacket, .ms = seekMs % (stream.lengthMs + 100)};
        CappedSink sink;
        player::PlayMovie(fwtest::LinkedPlugin(), movie, player::DescribeStream(stream), {&seek, 1}, sink);
        GetVideoFrames(movie);
        CloseVideo(movie);
    }
    fwfuzz::CheckNothingLeft();
    return 0;
}

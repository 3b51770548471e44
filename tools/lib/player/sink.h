// What the playback loop feeds: outputs with a lifetime. A sink is opened
// with the stream's description, given every picture and sound buffer in
// packet order with its time stamp, and then committed (flushed, renamed into
// place) or abandoned (nothing of it left behind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "flickwright/plugin_abi.h"

namespace flickwright::player {

// The stream as the plugin reported it when the movie opened.
struct StreamDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;  // bytes from one row of a picture to the next
    uint32_t frameRate = 25;
    uint32_t sampleRate = FW_AUDIO_SAMPLE_RATE;
    uint32_t channels = FW_AUDIO_CHANNELS;
    uint32_t lengthMs = 0;
    // Pictures the movie gives when played from its start without a seek.
    // It can exceed the plugin's frame count by one: a 400 ms movie gives 11.
    uint64_t videoPackets = 0;
};

// One decoded picture: `height` rows of `width` native 32-bit 0x00RRGGBB
// words, `pitch` bytes apart. It stays valid only during the call.
struct Picture {
    std::span<const uint8_t> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    double time = 0.0;    // the packet's time stamp in seconds
    uint32_t timeMs = 0;  // the same, cut to whole milliseconds as the plugin cuts it
    uint64_t index = 0;   // pictures given before this one
};

// Row `row` of `picture` as outputs write it: `width` words, without what
// lies between the end of a row and the start of the next.
std::span<const uint8_t> PictureRow(const Picture& picture, uint32_t row);

// One decoded sound buffer: interleaved stereo frames of signed 16-bit
// samples at the stream's rate.
struct SoundBuffer {
    std::span<const int16_t> samples;
    double time = 0.0;
    uint32_t timeMs = 0;
    uint64_t index = 0;
};

enum class SinkStatus {
    kContinue,  // keep playing
    kDone,      // the sink has what it wants; playback may stop (a success)
    kFailed,    // the sink cannot go on; its reason is in Error()
};

// What the loop does before its next packet.
struct Direction {
    enum class Kind { kPlay, kSeek, kStop };
    Kind kind = Kind::kPlay;
    uint32_t seekMs = 0;

    static Direction Play() { return {}; }
    static Direction Seek(uint32_t ms) { return {Kind::kSeek, ms}; }
    static Direction Stop() { return {Kind::kStop, 0}; }
};

class Sink {
public:
    virtual ~Sink() = default;

    // False (with Error() set) when the output cannot be made.
    virtual bool Open(const StreamDescription& stream) = 0;
    virtual SinkStatus TakePicture(const Picture& picture) = 0;
    virtual SinkStatus TakeSound(const SoundBuffer& sound) = 0;
    // Finishing takes two steps, so that several outputs of one run are all
    // kept or none is: Finish writes out everything that is still buffered
    // and reports whether every byte arrived (false with Error() set);
    // Commit then puts the finished output in place under its name.
    virtual bool Finish() { return true; }
    virtual bool Commit() = 0;
    // Removes whatever the sink made. Safe to call in any state, and more
    // than once.
    virtual void Abandon() = 0;

    // Steering, for sinks that a person drives (a window): asked before each
    // packet, and when the stream has ended. Outputs that only record take
    // the defaults.
    virtual Direction BeforePacket() { return Direction::Play(); }
    virtual Direction AtEndOfStream() { return Direction::Stop(); }

    // Why the sink failed, one line for a user.
    const std::string& Error() const { return error_; }

protected:
    // Records the reason and returns the failed status, for `return Fail(...)`.
    SinkStatus Fail(std::string reason);
    bool FailOpen(std::string reason);

private:
    std::string error_;
};

// Several outputs fed by one loop. A member that is done stops receiving;
// the group is done when every member is. The first failure fails the group.
class SinkGroup final : public Sink {
public:
    void Add(std::unique_ptr<Sink> sink) { members_.push_back({std::move(sink), false}); }
    bool empty() const { return members_.empty(); }

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer& sound) override;
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;
    Direction BeforePacket() override;
    Direction AtEndOfStream() override;

private:
    struct Member {
        std::unique_ptr<Sink> sink;
        bool done = false;
    };
    template <typename Give>
    SinkStatus Distribute(Give give);

    std::vector<Member> members_;
};

}  // namespace flickwright::player

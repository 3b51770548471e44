// A part of a movie: the pictures and sound of the packets whose time
// stamps, in whole milliseconds, lie in [start, end), with times counted from
// the first of them. The movie is still played from its beginning (the
// packets before the start are decoded and dropped), so that colour cycling
// and sounds are what they are when the whole movie plays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "player/forwarding_sink.h"

namespace flickwright::player {

struct TimeWindow {
    uint32_t startMs = 0;
    std::optional<uint32_t> endMs;  // none: to the end of the movie
};

// Video packets (as many as sound packets) a movie of `lengthMs` gives
// inside `window`.
uint64_t CountWindowPackets(uint32_t lengthMs, const TimeWindow& window);

class TimeWindowSink final : public ForwardingSink {
public:
    TimeWindowSink(std::unique_ptr<Sink> inner, TimeWindow window)
        : ForwardingSink(std::move(inner)), window_(window) {}

    // Tells the inner sink the part's length and packet count; fails when
    // the part holds no packet.
    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer& sound) override;

private:
    enum class Place { kBefore, kInside, kAfter };
    Place Locate(uint32_t timeMs) const;
    // The time of the first packet inside, which the output counts from.
    double Shift(double time);

    // Buffers of one stream are numbered from the first inside.
    struct Counting {
        uint64_t first = 0;
        bool started = false;
    };
    template <typename Buffer>
    SinkStatus PassInside(const Buffer& buffer, Counting& counting, SinkStatus (Sink::*take)(const Buffer&));

    TimeWindow window_;
    std::optional<double> firstTime_;
    Counting pictures_;
    Counting sounds_;
};

}  // namespace flickwright::player

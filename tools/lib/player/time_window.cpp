/*
 * Cuts a stream down to a time window on its way to an inner sink. Open announces the shortened
 * length and packet count, then each picture or sound buffer is placed by its time stamp: dropped
 * before the window, passed on inside it with time and index counted anew, and answered with kDone
 * after it.
 */
#include "player/time_window.h"

#include <algorithm>
#include <string>

#include "player/playback_loop.h"

namespace flickwright::player {

uint64_t CountWindowPackets(uint32_t lengthMs, const TimeWindow& window) {
    const uint32_t end = std::min(lengthMs, window.endMs.value_or(lengthMs));
    // Clamping the start to the end keeps the unsigned difference from wrapping: a start of 500 in
    // a 400 ms movie becomes 400 and counts 0 packets.
    const uint32_t start = std::min(window.startMs, end);
    return CountVideoPackets(end) - CountVideoPackets(start);
}

bool TimeWindowSink::Open(const StreamDescription& stream) {
    StreamDescription part = stream;
    part.videoPackets = CountWindowPackets(stream.lengthMs, window_);
    if (part.videoPackets == 0) {
        return FailOpen("the movie has no picture from " + std::to_string(window_.startMs) + " ms on (it lasts " +
                        std::to_string(stream.lengthMs) + " ms)");
    }
    const uint32_t end = std::min(stream.lengthMs, window_.endMs.value_or(stream.lengthMs));
    part.lengthMs = end - std::min(window_.startMs, end);
    return ForwardingSink::Open(part);
}

TimeWindowSink::Place TimeWindowSink::Locate(uint32_t timeMs) const {
    if (timeMs < window_.startMs) return Place::kBefore;
    if (window_.endMs && timeMs >= *window_.endMs) return Place::kAfter;
    return Place::kInside;
}

double TimeWindowSink::Shift(double time) {
    // Pictures and sound share this origin, set by whichever comes first inside, so their distance
    // in time is kept.
    if (!firstTime_) firstTime_ = time;
    return time - *firstTime_;
}

template <typename Buffer>
SinkStatus TimeWindowSink::PassInside(const Buffer& buffer, Counting& counting,
                                      SinkStatus (Sink::*take)(const Buffer&)) {
    const Place place = Locate(buffer.timeMs);
    if (place == Place::kBefore) return SinkStatus::kContinue;
    if (place == Place::kAfter) return SinkStatus::kDone;
    if (!counting.started) counting.first = buffer.index;
    counting.started = true;
    Buffer shifted = buffer;
    shifted.time = Shift(buffer.time);
    // Cut again from the shifted seconds, so that both times the inner sink sees agree.
    shifted.timeMs = PacketMs(shifted.time);
    shifted.index = buffer.index - counting.first;
    return Pass((inner().*take)(shifted));
}

SinkStatus TimeWindowSink::TakePicture(const Picture& picture) {
    return PassInside(picture, pictures_, &Sink::TakePicture);
}

SinkStatus TimeWindowSink::TakeSound(const SoundBuffer& sound) { return PassInside(sound, sounds_, &Sink::TakeSound); }

}  // namespace flickwright::player

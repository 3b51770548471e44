// The clock of a window's playback. Sound is handed to an output ahead of
// time; the pictures follow the sound the listener has heard so far, so
// that sound and pictures stay together however the device's buffers fill.
// Positions are counted in sound frames (22050 a second), never in the
// movie's milliseconds, so that a seek or a movie that starts again needs
// no arithmetic on time stamps.
#pragma once

#include <cstdint>
#include <span>

namespace flickwright::player {

// Where the sound goes: a device that plays it (and so keeps time), or
// nothing, with the system clock standing in for it.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Frames given to the output so far (since the last Clear).
    virtual uint64_t QueuedFrames() const = 0;
    // Frames the listener has heard, which lags the queue by what the
    // output still holds. It may be negative at the start.
    virtual int64_t HeardFrames() const = 0;
    virtual void Queue(std::span<const int16_t> interleaved) = 0;
    // Drops everything not yet heard, for a seek.
    virtual void Clear() = 0;
    virtual void Pause(bool paused) = 0;
    // True once everything queued has been heard.
    virtual bool Drained() = 0;
    // Loudness applied to sound as it is queued: 0 to 100 percent.
    virtual void SetVolume(int) {}
};

// Stands in for a device when there is none: frames are heard as the
// system clock passes, and never faster than they were queued (a slow
// decode makes a pause, as a device's underrun would).
class SilentOutput final : public SoundOutput {
public:
    // `nowMs` reads a monotonic clock in milliseconds.
    SilentOutput(uint32_t sampleRate, uint64_t (*nowMs)());

    uint64_t QueuedFrames() const override { return queued_; }
    int64_t HeardFrames() const override;
    void Queue(std::span<const int16_t> interleaved) override;
    void Clear() override;
    void Pause(bool paused) override;
    bool Drained() override { return HeardFrames() >= static_cast<int64_t>(queued_); }

private:
    uint64_t ElapsedFrames() const;

    uint32_t sampleRate_;
    uint64_t (*nowMs_)();
    uint64_t queued_ = 0;
    // Frames heard before the current run of the clock, and when it started.
    mutable uint64_t heardBefore_ = 0;
    uint64_t runStartMs_ = 0;
    bool paused_ = true;
};

// The largest distance seen between a picture's sound and the moment it was
// shown, in frames.
struct SyncStats {
    int64_t largestLagFrames = 0;
    void Note(int64_t heard, uint64_t due) {
        const int64_t lag = heard - static_cast<int64_t>(due);
        const int64_t distance = lag < 0 ? -lag : lag;
        if (distance > largestLagFrames) largestLagFrames = distance;
    }
};

}  // namespace flickwright::player

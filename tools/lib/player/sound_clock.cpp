/*
 * Keeps playback time without a device by turning elapsed milliseconds into sound frames. The
 * heard position is heardBefore_ plus the current run's frames, capped at queued_; at 22050 Hz, 40
 * ms add 882.
 */
#include "player/sound_clock.h"

#include <algorithm>

#include "flickwright/plugin_abi.h"

namespace flickwright::player {

SilentOutput::SilentOutput(uint32_t sampleRate, uint64_t (*nowMs)()) : sampleRate_(sampleRate), nowMs_(nowMs) {}

uint64_t SilentOutput::ElapsedFrames() const {
    if (paused_) return 0;
    return (nowMs_() - runStartMs_) * sampleRate_ / 1000;
}

int64_t SilentOutput::HeardFrames() const {
    return static_cast<int64_t>(std::min(queued_, heardBefore_ + ElapsedFrames()));
}

void SilentOutput::Queue(std::span<const int16_t> interleaved) {
    // A queue that ran dry restarts the clock where the sound stopped, as a
    // device plays on from its underrun.
    if (!paused_ && heardBefore_ + ElapsedFrames() > queued_) {
        heardBefore_ = queued_;
        runStartMs_ = nowMs_();
    }
    queued_ += interleaved.size() / FW_AUDIO_CHANNELS;
}

void SilentOutput::Clear() {
    queued_ = static_cast<uint64_t>(HeardFrames());
    heardBefore_ = queued_;
    runStartMs_ = nowMs_();
}

void SilentOutput::Pause(bool paused) {
    if (paused == paused_) return;
    // This must come before paused_ changes: once paused, ElapsedFrames gives 0 and the run's
    // progress would be lost.
    if (paused) heardBefore_ = static_cast<uint64_t>(HeardFrames());
    paused_ = paused;
    runStartMs_ = nowMs_();
}

}  // namespace flickwright::player

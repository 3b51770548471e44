#include "flickplay/export_progress.h"

#include <algorithm>

namespace flickwright::flickplay {

namespace {

// Often enough to look alive, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kRedrawInterval{100};

}  // namespace

bool ProgressSink::Open(const player::StreamDescription& stream) {
    total_ = stream.videoPackets;
    started_ = Clock::now();
    // The first picture draws the line at once.
    drawn_ = started_ - kRedrawInterval;
    return ForwardingSink::Open(stream);
}

player::SinkStatus ProgressSink::TakePicture(const player::Picture& picture) {
    const player::SinkStatus status = ForwardingSink::TakePicture(picture);
    ++done_;
    const Clock::time_point now = Clock::now();
    if (now - drawn_ >= kRedrawInterval) Draw(now);
    return status;
}

void ProgressSink::Draw(Clock::time_point now) {
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    const double left = rate > 0 ? static_cast<double>(total_ - std::min(done_, total_)) / rate : 0.0;
    // The line is padded to the length of the last one, so that a shorter
    // line leaves nothing of it behind.
    const int length = std::fprintf(terminal_, "\rexport: %llu/%llu pictures, %.1f a second, %.0f s left",
                                    static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_),
                                    rate, left);
    const int drawn = length - 1;
    if (drawn < lineLength_) std::fprintf(terminal_, "%*s", lineLength_ - drawn, "");
    lineLength_ = std::max(lineLength_, drawn);
    std::fflush(terminal_);
}

void ProgressSink::Clear() {
    if (lineLength_ == 0) return;
    std::fprintf(terminal_, "\r%*s\r", lineLength_, "");
    std::fflush(terminal_);
    lineLength_ = 0;
}

bool ProgressSink::Finish() {
    Clear();
    return ForwardingSink::Finish();
}

void ProgressSink::Abandon() {
    Clear();
    ForwardingSink::Abandon();
}

}  // namespace flickwright::flickplay

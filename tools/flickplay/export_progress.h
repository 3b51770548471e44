// The progress of an export on a terminal: pictures done of all, the rate
// and the time left, redrawn on one line and cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "player/forwarding_sink.h"

namespace flickwright::flickplay {

class ProgressSink final : public player::ForwardingSink {
public:
    ProgressSink(std::unique_ptr<player::Sink> inner, std::FILE* terminal)
        : ForwardingSink(std::move(inner)), terminal_(terminal) {}
    ~ProgressSink() override { Clear(); }

    bool Open(const player::StreamDescription& stream) override;
    player::SinkStatus TakePicture(const player::Picture& picture) override;
    bool Finish() override;
    void Abandon() override;

private:
    using Clock = std::chrono::steady_clock;
    void Draw(Clock::time_point now);
    void Clear();

    std::FILE* terminal_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    Clock::time_point started_;
    Clock::time_point drawn_;
    int lineLength_ = 0;
};

}  // namespace flickwright::flickplay

// A sink that stands in front of another one and passes everything on, for
// wrappers that change only some of what the inner sink sees.
#pragma once

#include <memory>

#include "player/sink.h"

namespace flickwright::player {

class ForwardingSink : public Sink {
public:
    explicit ForwardingSink(std::unique_ptr<Sink> inner) : inner_(std::move(inner)) {}

    bool Open(const StreamDescription& stream) override { return inner_->Open(stream) || FailOpen(inner_->Error()); }
    SinkStatus TakePicture(const Picture& picture) override { return Pass(inner_->TakePicture(picture)); }
    SinkStatus TakeSound(const SoundBuffer& sound) override { return Pass(inner_->TakeSound(sound)); }
    bool Finish() override { return inner_->Finish() || FailOpen(inner_->Error()); }
    bool Commit() override { return inner_->Commit() || FailOpen(inner_->Error()); }
    void Abandon() override { inner_->Abandon(); }
    Direction BeforePacket() override { return inner_->BeforePacket(); }
    Direction AtEndOfStream() override { return inner_->AtEndOfStream(); }

protected:
    Sink& inner() { return *inner_; }
    // The inner sink's status, with its reason taken over when it failed.
    SinkStatus Pass(SinkStatus status) {
        return status == SinkStatus::kFailed ? Fail(inner_->Error()) : status;
    }

private:
    std::unique_ptr<Sink> inner_;
};

}  // namespace flickwright::player

#include "player/sink.h"

#include <utility>

namespace flickwright::player {

std::span<const uint8_t> PictureRow(const Picture& picture, uint32_t row) {
    return picture.bytes.subspan(size_t{row} * picture.pitch, size_t{picture.width} * 4);
}

SinkStatus Sink::Fail(std::string reason) {
    error_ = std::move(reason);
    return SinkStatus::kFailed;
}

bool Sink::FailOpen(std::string reason) {
    error_ = std::move(reason);
    return false;
}

bool SinkGroup::Open(const StreamDescription& stream) {
    for (Member& member : members_) {
        if (!member.sink->Open(stream)) return FailOpen(member.sink->Error());
    }
    return true;
}

template <typename Give>
SinkStatus SinkGroup::Distribute(Give give) {
    bool allDone = true;
    for (Member& member : members_) {
        if (member.done) continue;
        const SinkStatus status = give(*member.sink);
        if (status == SinkStatus::kFailed) return Fail(member.sink->Error());
        member.done = status == SinkStatus::kDone;
        allDone = allDone && member.done;
    }
    return allDone ? SinkStatus::kDone : SinkStatus::kContinue;
}

SinkStatus SinkGroup::TakePicture(const Picture& picture) {
    return Distribute([&picture](Sink& sink) { return sink.TakePicture(picture); });
}

SinkStatus SinkGroup::TakeSound(const SoundBuffer& sound) {
    return Distribute([&sound](Sink& sink) { return sink.TakeSound(sound); });
}

// Either every member is kept or none is: a member that fails to finish
// takes the others with it, before any of them replaces a file.
bool SinkGroup::Finish() {
    for (Member& member : members_) {
        if (!member.sink->Finish()) {
            const std::string reason = member.sink->Error();
            Abandon();
            return FailOpen(reason);
        }
    }
    return true;
}

// A commit that fails stops the rest, which the caller then abandons:
// what is already in place cannot be taken back, but no more is added.
bool SinkGroup::Commit() {
    for (Member& member : members_) {
        if (!member.sink->Commit()) return FailOpen(member.sink->Error());
    }
    return true;
}

void SinkGroup::Abandon() {
    for (Member& member : members_) member.sink->Abandon();
}

Direction SinkGroup::BeforePacket() {
    for (Member& member : members_) {
        const Direction direction = member.sink->BeforePacket();
        if (direction.kind != Direction::Kind::kPlay) return direction;
    }
    return Direction::Play();
}

Direction SinkGroup::AtEndOfStream() {
    for (Member& member : members_) {
        const Direction direction = member.sink->AtEndOfStream();
        if (direction.kind != Direction::Kind::kStop) return direction;
    }
    return Direction::Stop();
}

}  // namespace flickwright::player

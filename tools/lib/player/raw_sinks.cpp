/*
 * Writes either the pictures or the sound of a movie to one output file and passes over the stream
 * it was not asked for. Open must succeed before any other call except Abandon, which copes
 * without a file.
 */
#include "player/raw_sinks.h"

namespace flickwright::player {

bool RawSink::Open(const StreamDescription&) {
    std::string error;
    output_ = files::OutputFile::Create(path_, existing_, error);
    return output_ != nullptr || FailOpen(error);
}

SinkStatus RawSink::Write(const void* bytes, size_t size) {
    if (output_->Write(bytes, size)) return SinkStatus::kContinue;
    std::string error;
    // Write reports only that it failed; Finish is called to get the reason into error.
    output_->Finish(error);
    return Fail(error);
}

SinkStatus RawSink::TakePicture(const Picture& picture) {
    if (stream_ != RawStream::kPictures) return SinkStatus::kContinue;
    // Row by row, so that a pitch wider than the picture adds no padding to the file.
    for (uint32_t row = 0; row < picture.height; ++row) {
        const std::span<const uint8_t> bytes = PictureRow(picture, row);
        const SinkStatus status = Write(bytes.data(), bytes.size());
        if (status != SinkStatus::kContinue) return status;
    }
    return SinkStatus::kContinue;
}

SinkStatus RawSink::TakeSound(const SoundBuffer& sound) {
    if (stream_ != RawStream::kSound) return SinkStatus::kContinue;
    return Write(sound.samples.data(), sound.samples.size_bytes());
}

bool RawSink::Finish() {
    std::string error;
    return output_->Finish(error) || FailOpen(error);
}

bool RawSink::Commit() {
    std::string error;
    return output_->Commit(error) || FailOpen(error);
}

void RawSink::Abandon() {
    if (output_) output_->Abandon();
}

}  // namespace flickwright::player

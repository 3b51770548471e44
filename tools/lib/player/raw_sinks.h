// The raw outputs of dump: every picture as width × height native 32-bit
// words, or every sound buffer as interleaved 16-bit stereo samples, back to
// back in one file.
#pragma once

#include <memory>
#include <string>

#include "files/output_file.h"
#include "player/sink.h"

namespace flickwright::player {

enum class RawStream { kPictures, kSound };

class RawSink final : public Sink {
public:
    RawSink(std::string path, RawStream stream, files::ExistingFile existing)
        : path_(std::move(path)), stream_(stream), existing_(existing) {}

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer& sound) override;
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;

private:
    SinkStatus Write(const void* bytes, size_t size);

    std::string path_;
    RawStream stream_;
    files::ExistingFile existing_;
    std::unique_ptr<files::OutputFile> output_;
};

}  // namespace flickwright::player

// The sound track as a 16-bit PCM WAV file: through libsndfile to a file,
// or, where the output cannot go back to fill in its header (a pipe,
// standard output), with the header worked out in advance from the number
// of sound packets.
#pragma once

#include <memory>
#include <string>

#include "files/output_file.h"
#include "player/sink.h"

typedef struct sf_private_tag SNDFILE;

namespace flickwright::player {

class WavSink final : public Sink {
public:
    WavSink(std::string path, files::ExistingFile existing) : path_(std::move(path)), existing_(existing) {}
    ~WavSink() override;

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture&) override { return SinkStatus::kContinue; }
    SinkStatus TakeSound(const SoundBuffer& sound) override;
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;

private:
    bool WriteHeader(const StreamDescription& stream);
    void CloseSoundFile();

    std::string path_;
    files::ExistingFile existing_;
    std::unique_ptr<files::OutputFile> output_;
    SNDFILE* soundFile_ = nullptr;  // null when the header was written here
    uint32_t channels_ = 2;
};

}  // namespace flickwright::player

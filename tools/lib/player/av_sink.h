// MP4 and Matroska outputs through FFmpeg's libraries: H.264 pictures and
// AAC sound that every player takes, or (Matroska only) FFV1 RGB pictures
// and 16-bit PCM sound that give back every pixel and sample.
#pragma once

#include <memory>
#include <string>

#include "files/output_file.h"
#include "player/picture_scaling.h"
#include "player/sink.h"

namespace flickwright::player {

enum class AvContainer { kMp4, kMatroska };

struct AvSettings {
    AvContainer container = AvContainer::kMp4;
    bool lossless = false;  // FFV1 and PCM; Matroska only
    uint32_t scale = 1;
    PixelAspect aspect;
};

class AvSink final : public Sink {
public:
    AvSink(std::string path, files::ExistingFile existing, AvSettings settings);
    ~AvSink() override;

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer& sound) override;
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;

    struct Encoding;  // the libraries' state, kept out of this header

private:
    std::string path_;
    files::ExistingFile existing_;
    AvSettings settings_;
    std::unique_ptr<files::OutputFile> output_;
    std::unique_ptr<Encoding> encoding_;
};

}  // namespace flickwright::player

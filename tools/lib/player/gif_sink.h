// Animated GIF through FFmpeg's libraries, without loss: every picture the
// plugin draws fits a 256-colour palette, so each frame carries its exact
// colours. A run of equal pictures becomes one frame shown for the whole
// run, and the animation loops forever. Frames are encoded on several
// threads (player/gif_encoders.h), into the same bytes as on one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "player/gif_encoders.h"
#include "player/indexed_picture.h"
#include "player/picture_scaling.h"
#include "player/sink.h"

namespace flickwright::player {

class GifSink final : public Sink {
public:
    GifSink(std::string path, files::ExistingFile existing, uint32_t scale, PixelAspect aspect,
            GifParallelism parallelism = {});
    ~GifSink() override;

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer&) override { return SinkStatus::kContinue; }
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;

    struct Encoding;  // the libraries' state, kept out of this header

private:
    // Writes the held picture, shown until `endCentiseconds`.
    bool WriteHeld(int64_t endCentiseconds);
    bool AddFrame(GifFrame frame);

    std::string path_;
    files::ExistingFile existing_;
    uint32_t scale_;
    PixelAspect aspect_;
    GifParallelism parallelism_;
    PictureScaler scaler_;
    IndexedPicture indexed_;
    std::unique_ptr<files::OutputFile> output_;
    std::unique_ptr<Encoding> encoding_;
    std::vector<uint32_t> current_;
    std::vector<uint32_t> held_;  // the picture of the run not yet written
    bool holding_ = false;
    int64_t heldStart_ = 0;       // centiseconds
    int64_t end_ = 0;             // where the last picture given ends, centiseconds
    int64_t packetCentiseconds_ = 4;
    int64_t finalDelay_ = 0;      // of the last frame, centiseconds
};

}  // namespace flickwright::player

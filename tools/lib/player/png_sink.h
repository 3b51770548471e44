// Pictures as indexed PNG files through libpng: one still, or one file per
// picture the plugin draws, numbered from 1 through a printf-style pattern
// such as "frames/f%05d.png".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"
#include "player/indexed_picture.h"
#include "player/picture_scaling.h"
#include "player/sink.h"

namespace flickwright::player {

// A name with one decimal conversion: "%d", or "%0Nd" / "%Nd" with a width
// N of 1 to 9; "%%" stands for a percent sign.
struct FramePattern {
    std::string prefix;
    std::string suffix;
    int width = 0;
    bool zeroPadded = false;
};

// Nothing when `text` holds no conversion; with a conversion that is not
// one of the above (or more than one), nothing and the reason in `error`.
std::optional<FramePattern> ParseFramePattern(std::string_view text, std::string& error);
std::string NameFrame(const FramePattern& pattern, uint64_t number);

// The file names of a directory's pictures, numbered as ffmpeg numbers them.
FramePattern DirectoryFramePattern(const std::string& directory);

struct PngSettings {
    files::ExistingFile existing = files::ExistingFile::kKeep;
    uint32_t scale = 1;
    PixelAspect aspect;
};

class PngSink final : public Sink {
public:
    // One still: the first picture given, written to `path`.
    PngSink(std::string path, PngSettings settings);
    // Every picture, each to its own file.
    PngSink(FramePattern pattern, PngSettings settings);

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer&) override { return SinkStatus::kContinue; }
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;

private:
    bool CheckFrameNames(uint64_t count);
    bool WritePicture(const Picture& picture, files::OutputFile& output);

    std::string path_;
    std::optional<FramePattern> pattern_;
    PngSettings settings_;
    PictureScaler scaler_;
    std::vector<uint32_t> scaled_;
    IndexedPicture indexed_;
    std::unique_ptr<files::OutputFile> output_;  // the still, or the frame being written
    std::vector<std::string> written_;           // frames already in place, removed on failure
    bool wroteStill_ = false;
};

}  // namespace flickwright::player

// The shape of the pictures a program shows or writes: the canvas times an
// integer scale, stretched so that each source pixel keeps the shape it had
// on the screen it was made for, and filled by nearest neighbour so that
// every output pixel is one of the movie's own colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/sink.h"

namespace flickwright::player {

// The shape of one source pixel: `width` wide by `height` tall.
struct PixelAspect {
    uint32_t width = 1;
    uint32_t height = 1;
};

// Bounds on an aspect, from the shapes old screens gave their pixels: both
// terms 1 to 255, neither side more than four times the other.
inline constexpr uint32_t kMaxAspectTerm = 255;
inline constexpr uint32_t kMaxAspectRatio = 4;
// Bounds on what a scale may make, so that the sizes stay within what
// encoders take and what memory holds.
inline constexpr uint32_t kMaxScale = 16;
inline constexpr uint32_t kMaxScaledSide = 16384;

// `width`:`height` when it lies within the bounds above; nothing otherwise.
std::optional<PixelAspect> BoundedPixelAspect(uint32_t width, uint32_t height);

// "square" or "W:H" within the bounds above; nothing for any other text.
std::optional<PixelAspect> ParsePixelAspect(std::string_view text);

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The canvas times `scale`, widened by W/H when W > H or heightened by H/W
// when H > W, rounded to whole pixels (halves up). Nothing when a side would
// pass kMaxScaledSide.
std::optional<PictureSize> ScalePictureSize(PictureSize canvas, uint32_t scale, PixelAspect aspect);

// Copies pictures of one source size to one output size: output pixel (x, y)
// takes source pixel (floor(x × source width / output width), the same for
// rows). The column and row maps are worked out once.
class PictureScaler {
public:
    PictureScaler() = default;
    PictureScaler(PictureSize source, PictureSize output);

    PictureSize output() const { return output_; }

    // Writes the output picture into `destination`, rows `pitchWords` words
    // apart; words past the output width of a row are not touched.
    void Scale(const Picture& picture, uint32_t* destination, size_t pitchWords) const;

private:
    PictureSize source_;
    PictureSize output_;
    std::vector<uint32_t> sourceColumns_;
    std::vector<uint32_t> sourceRows_;
};

}  // namespace flickwright::player

/*
 * Works out how large a canvas becomes under a scale and a pixel aspect, and copies pictures to
 * that size by repeating or skipping source pixels. The aspect stretches at most one side of the
 * canvas, and a PictureScaler built from the source and output sizes keeps a source index for each
 * output column and row. Scale just follows these two maps, so no colours are blended.
 */
#include "player/picture_scaling.h"

#include <charconv>
#include <cstring>

namespace flickwright::player {

namespace {

std::optional<uint32_t> ParseTerm(std::string_view text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no sign or leading space and reports values past 32 bits; comparing `stop`
    // with the end refuses trailing text such as "12x".
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// `side` × `scale` × numerator / denominator, halves rounded up.
uint64_t Stretch(uint32_t side, uint32_t scale, uint32_t numerator, uint32_t denominator) {
    // Doubling both parts lets half a denominator be added in whole numbers: side 5, scale 1, 3/2
    // gives (30 + 2) / 4 = 8 for 7.5.
    return (uint64_t{side} * scale * numerator * 2 + denominator) / (uint64_t{denominator} * 2);
}

std::vector<uint32_t> SourceIndices(uint32_t sourceSide, uint32_t outputSide) {
    std::vector<uint32_t> indices(outputSide);
    for (uint32_t i = 0; i < outputSide; ++i) {
        // Since i is below outputSide, the result stays below sourceSide. Three source pixels over
        // five outputs give 0, 0, 1, 1, 2.
        indices[i] = static_cast<uint32_t>(uint64_t{i} * sourceSide / outputSide);
    }
    return indices;
}

}  // namespace

std::optional<PixelAspect> BoundedPixelAspect(uint32_t width, uint32_t height) {
    const auto inTerms = [](uint32_t term) { return term >= 1 && term <= kMaxAspectTerm; };
    if (!inTerms(width) || !inTerms(height)) return std::nullopt;
    // The terms are already known to be at most 255, so these products cannot overflow. Exactly
    // 4:1 passes, 9:2 does not.
    if (width > height * kMaxAspectRatio || height > width * kMaxAspectRatio) return std::nullopt;
    return PixelAspect{width, height};
}

std::optional<PixelAspect> ParsePixelAspect(std::string_view text) {
    if (text == "square") return PixelAspect{};
    // Only the first colon splits: "1:2:3" leaves "2:3" as the height, which ParseTerm refuses.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto width = ParseTerm(text.substr(0, colon));
    const auto height = ParseTerm(text.substr(colon + 1));
    if (!width || !height) return std::nullopt;
    return BoundedPixelAspect(*width, *height);
}

std::optional<PictureSize> ScalePictureSize(PictureSize canvas, uint32_t scale, PixelAspect aspect) {
    if (scale == 0 || aspect.width == 0 || aspect.height == 0) return std::nullopt;
    uint64_t width = uint64_t{canvas.width} * scale;
    uint64_t height = uint64_t{canvas.height} * scale;
    // Only the longer term's side grows; equal terms such as 7:7 change nothing. A 320 by 200
    // canvas at scale 2 and 5:6 becomes 640 by 480.
    if (aspect.width > aspect.height) width = Stretch(canvas.width, scale, aspect.width, aspect.height);
    if (aspect.height > aspect.width) height = Stretch(canvas.height, scale, aspect.height, aspect.width);
    // Tested while still 64 bits wide, so that the casts below cannot cut a size.
    if (width > kMaxScaledSide || height > kMaxScaledSide) return std::nullopt;
    return PictureSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

PictureScaler::PictureScaler(PictureSize source, PictureSize output)
    : source_(source),
      output_(output),
      sourceColumns_(SourceIndices(source.width, output.width)),
      sourceRows_(SourceIndices(source.height, output.height)) {}

void PictureScaler::Scale(const Picture& picture, uint32_t* destination, size_t pitchWords) const {
    const bool sameWidth = output_.width == source_.width;
    for (uint32_t y = 0; y < output_.height; ++y) {
        const uint8_t* sourceRow = picture.bytes.data() + size_t{sourceRows_[y]} * picture.pitch;
        uint32_t* row = destination + size_t{y} * pitchWords;
        // With equal widths the column map is the identity, so the row can be copied whole.
        if (sameWidth) {
            std::memcpy(row, sourceRow, size_t{output_.width} * 4);
            continue;
        }
        // The picture's rows hold native words but need not be aligned for
        // them, so each word is copied as bytes.
        for (uint32_t x = 0; x < output_.width; ++x) {
            std::memcpy(row + x, sourceRow + size_t{sourceColumns_[x]} * 4, 4);
        }
    }
}

}  // namespace flickwright::player

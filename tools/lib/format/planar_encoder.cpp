/*
 * Turns one-byte palette indices into bitplane rows and compresses them when asked.
 * EncodePlanarBody walks the picture from the top, has PlaneRow gather one bit per pixel for each
 * plane and for the optional mask, and appends each row raw or through PackByteRun1Row. Rows are
 * packed separately, so no run spans two of them.
 */
#include "format/planar_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace flickwright::format {

namespace {

// The longest run one control byte can state: a literal of 128 bytes is written as 127, a
// replicate of 128 as 129.
constexpr size_t kMaxRun = 128;

// `start` must lie inside the row; the result is then 1 to 128.
size_t EqualRunAt(std::span<const uint8_t> row, size_t start) {
    size_t end = start + 1;
    while (end < row.size() && end - start < kMaxRun && row[end] == row[start]) ++end;
    return end - start;
}

void AppendLiteral(std::vector<uint8_t>& out, std::span<const uint8_t> literal) {
    while (!literal.empty()) {
        const size_t count = std::min(literal.size(), kMaxRun);
        out.push_back(static_cast<uint8_t>(count - 1));
        out.insert(out.end(), literal.begin(), literal.begin() + static_cast<std::ptrdiff_t>(count));
        literal = literal.subspan(count);
    }
}

// The bits of one picture row for one plane (or, with `isMask`, the mask),
// most significant bit leftmost.
std::vector<uint8_t> PlaneRow(std::span<const uint8_t> pixels, std::span<const uint8_t> mask, uint32_t width,
                              uint32_t plane, bool isMask) {
    std::vector<uint8_t> row(PlaneRowBytes(width), 0);
    for (uint32_t x = 0; x < width; ++x) {
        // The test on the plane gives planes 8 and above zero bits, and keeps the shift below the
        // width of int, past which it is undefined.
        const bool set = isMask ? (mask.empty() || mask[x] != 0) : plane < 8 && (pixels[x] >> plane & 1) != 0;
        // Pixel 9 sets 0x40 in byte 1. Bits beyond the width stay 0 from the row's initial fill.
        if (set) row[x / 8] = static_cast<uint8_t>(row[x / 8] | 0x80u >> (x % 8));
    }
    return row;
}

}  // namespace

std::vector<uint8_t> PackByteRun1Row(std::span<const uint8_t> row) {
    std::vector<uint8_t> out;
    size_t literalStart = 0;
    size_t i = 0;
    while (i < row.size()) {
        const size_t run = EqualRunAt(row, i);
        if (run < 3) {
            // Runs of one or two stay pending from literalStart and go out with the next literal:
            // 5 5 7 7 7 becomes 1 5 5 254 7.
            i += run;
            continue;
        }
        AppendLiteral(out, row.subspan(literalStart, i - literalStart));
        out.push_back(static_cast<uint8_t>(257 - run));  // -(run - 1) as a byte
        out.push_back(row[i]);
        i += run;
        literalStart = i;
    }
    AppendLiteral(out, row.subspan(literalStart, row.size() - literalStart));
    return out;
}

std::vector<uint8_t> EncodePlanarBody(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                                      uint32_t planes, const BodyOptions& options) {
    // Widened before the multiplication, so that with a 64-bit size_t the product does not wrap at
    // 32 bits.
    const size_t area = size_t{width} * height;
    if (indices.size() != area || (!options.mask.empty() && options.mask.size() != area)) {
        throw std::invalid_argument("picture or mask size does not match width × height");
    }
    std::vector<uint8_t> body;
    auto appendRow = [&](const std::vector<uint8_t>& row) {
        if (options.compression == BodyCompression::kByteRun1) {
            const std::vector<uint8_t> packed = PackByteRun1Row(row);
            body.insert(body.end(), packed.begin(), packed.end());
        } else {
            body.insert(body.end(), row.begin(), row.end());
        }
    };
    for (uint32_t y = 0; y < height; ++y) {
        const auto pixels = indices.subspan(size_t{y} * width, width);
        // An empty mask is passed on as it is, because a subspan past its end would be undefined;
        // PlaneRow takes it as opaque.
        const auto maskRow = options.mask.empty() ? options.mask : options.mask.subspan(size_t{y} * width, width);
        for (uint32_t p = 0; p < planes; ++p) appendRow(PlaneRow(pixels, maskRow, width, p, false));
        if (options.withMask) appendRow(PlaneRow(pixels, maskRow, width, 0, true));
    }
    return body;
}

}  // namespace flickwright::format

#include "resources/planar_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "host/host_reader.h"
#include "support/allocation.h"
#include "support/byte_cursor.h"
#include "support/limits.h"

namespace flickwright {

namespace {

// Planes at and above this one do not fit a palette index byte.
constexpr int32_t kOutputPlanes = 8;

// Every byte value of one plane row spread over 8 pixels: the pixel of bit
// 7 - i (leftmost first) lands in the lowest bit of byte i of the word.
constexpr std::array<uint64_t, 256> MakeSpreadTable() {
    std::array<uint64_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint64_t word = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            if ((value >> (7 - i) & 1) != 0) word |= uint64_t{1} << (8 * i);
        }
        table[value] = word;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kSpread = MakeSpreadTable();

struct PlaneLayout {
    size_t width;
    size_t height;
    size_t planes;
    size_t rowBytes;

    size_t RowOffset(size_t plane, size_t row) const { return (plane * height + row) * rowBytes; }
};

// Unpacks one ByteRun1 row into `row` (or, for a mask row, into nothing).
// Runs that overshoot the row are clipped, but their bytes are still
// consumed, so the next row starts at its own first byte. When the data ends
// early the rest of the row keeps its zeros.
void UnpackRow(ByteCursor& source, std::span<uint8_t> row, size_t rowBytes) {
    size_t filled = 0;
    while (filled < rowBytes) {
        const std::optional<uint8_t> control = source.Next();
        if (!control) return;
        const int32_t n = static_cast<int8_t>(*control);
        if (n == -128) continue;
        if (n >= 0) {
            const std::span<const uint8_t> literal = source.Take(static_cast<size_t>(n) + 1);
            if (!row.empty()) {
                const size_t kept = std::min(literal.size(), rowBytes - filled);
                std::copy_n(literal.begin(), kept, row.begin() + static_cast<std::ptrdiff_t>(filled));
            }
            filled += static_cast<size_t>(n) + 1;
        } else {
            const std::optional<uint8_t> value = source.Next();
            if (!value) return;
            const size_t copies = static_cast<size_t>(1 - n);
            if (!row.empty()) {
                std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(filled), std::min(copies, rowBytes - filled),
                            *value);
            }
            filled += copies;
        }
    }
}

// Copies one raw row; a row cut short by the end of the data keeps zeros.
void CopyRow(ByteCursor& source, std::span<uint8_t> row, size_t rowBytes) {
    const std::span<const uint8_t> bytes = source.Take(rowBytes);
    if (!row.empty()) std::copy(bytes.begin(), bytes.end(), row.begin());
}

void UnpackPlanes(ByteCursor& source, uint8_t* planeBuffer, const PlaneLayout& layout, bool withMask,
                  bool compressed) {
    if (layout.rowBytes == 0) return;
    auto unpack = compressed ? UnpackRow : CopyRow;
    for (size_t r = 0; r < layout.height; ++r) {
        for (size_t p = 0; p < layout.planes; ++p) {
            unpack(source, std::span(planeBuffer + layout.RowOffset(p, r), layout.rowBytes), layout.rowBytes);
        }
        if (withMask) unpack(source, {}, layout.rowBytes);
    }
}

// ORs `count` (at most 8) pixel bytes of `word`, lowest byte first, into `out`.
void OrPixels(uint8_t* out, uint64_t word, size_t count) {
    if (count == 8 && std::endian::native == std::endian::little) {
        uint64_t existing;
        std::memcpy(&existing, out, sizeof existing);
        existing |= word;
        std::memcpy(out, &existing, sizeof existing);
        return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(out[i] | word >> (8 * i));
}

// Turns plane rows into palette indices, 8 pixels of every plane byte at a
// time: each plane's byte is spread by table and shifted to its bit, so the
// 8 output bytes are made in one register.
void ConvertPlanes(const uint8_t* planeBuffer, const PlaneLayout& layout, uint8_t* destination) {
    const size_t outputPlanes = std::min<size_t>(layout.planes, kOutputPlanes);
    for (size_t r = 0; r < layout.height; ++r) {
        uint8_t* out = destination + r * layout.width;
        for (size_t column = 0; column < layout.width; column += 8) {
            const size_t byteIndex = column / 8;
            uint64_t word = 0;
            for (size_t p = 0; p < outputPlanes; ++p) {
                word |= kSpread[planeBuffer[layout.RowOffset(p, r) + byteIndex]] << p;
            }
            OrPixels(out + column, word, std::min<size_t>(8, layout.width - column));
        }
    }
}

size_t NonNegative(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

}  // namespace

int32_t DecodePlanarBody(FwFileHandle file, uint32_t size, uint8_t* destination, int32_t width, int32_t height,
                         int32_t planes, int32_t masking, int32_t compression) noexcept {
    // Negative sizes cannot come from a file's 16-bit fields; they count as
    // an empty picture.
    PlaneLayout layout{NonNegative(width), NonNegative(height), NonNegative(planes), 0};
    layout.rowBytes = (layout.width + 15) / 16 * 2;
    // A picture larger than the cap counts as a failed allocation.
    if (!PictureAreaFits(layout.width, layout.height)) return 0;

    auto* source = static_cast<uint8_t*>(AllocateZeroed(size));
    if (source == nullptr) return 0;
    const std::optional<size_t> planeBytes = CheckedBytes(layout.planes, layout.height, layout.rowBytes);
    auto* planeBuffer = planeBytes ? static_cast<uint8_t*>(AllocateZeroed(*planeBytes)) : nullptr;
    if (planeBuffer == nullptr) {
        ReleaseBlock(source);
        return 0;
    }

    // One Read for the whole BODY; a short read leaves zeros behind it.
    HostReader(file).ReadBytes(source, size);
    ByteCursor cursor(std::span<const uint8_t>(source, size));
    UnpackPlanes(cursor, planeBuffer, layout, masking == 1, compression != 0);
    ConvertPlanes(planeBuffer, layout, destination);

    ReleaseBlock(planeBuffer);
    ReleaseBlock(source);
    return 1;
}

}  // namespace flickwright

#include "playback/compositor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "playback/packet_clock.h"
#include "support/cpu_features.h"

#if FW_X86_VECTOR_CODE
#include <immintrin.h>
#endif

namespace flickwright {

namespace {

// `offset` brought into 0 to size - 1 (size is not 0).
uint32_t WrapOffset(int32_t offset, uint32_t size) noexcept {
    const int64_t wrapped = int64_t{offset} % int64_t{size};
    return static_cast<uint32_t>(wrapped < 0 ? wrapped + size : wrapped);
}

// Copies the backdrop into the canvas, shifted with wrap-around: along x when
// scrollX is not 0 (scrollY is then ignored), else along y. A backdrop of
// another size than the canvas fills the part the two share; the rest of the
// canvas, like the canvas of a frame without a picture, is index 0.
void DrawBackdrop(Movie& movie, const MovieFrame& frame) noexcept {
    uint8_t* canvas = movie.canvas;
    const size_t canvasWidth = movie.width;
    const size_t canvasHeight = movie.height;
    const Backdrop* backdrop = frame.backdrop;
    if (backdrop == nullptr || backdrop == movie.blankBackdrop || backdrop->pixels == nullptr ||
        backdrop->width == 0 || backdrop->height == 0) {
        std::memset(canvas, 0, canvasWidth * canvasHeight);
        return;
    }
    const uint32_t backdropWidth = backdrop->width;
    const uint32_t backdropHeight = backdrop->height;
    const bool horizontal = frame.scrollX != 0;
    const size_t shiftX = horizontal ? WrapOffset(frame.scrollX, backdropWidth) : 0;
    const uint32_t shiftY = horizontal ? 0 : WrapOffset(frame.scrollY, backdropHeight);
    const size_t sharedWidth = std::min<size_t>(canvasWidth, backdropWidth);
    const size_t sharedHeight = std::min<size_t>(canvasHeight, backdropHeight);
    const size_t wrappedSpan = std::min(shiftX, sharedWidth);  // columns that came round from the right
    for (size_t row = 0; row < sharedHeight; ++row) {
        const size_t sourceRow = (row + backdropHeight - shiftY) % backdropHeight;
        const uint8_t* source = backdrop->pixels + sourceRow * backdropWidth;
        uint8_t* target = canvas + row * canvasWidth;
        std::memcpy(target, source + backdropWidth - shiftX, wrappedSpan);
        if (sharedWidth > shiftX) std::memcpy(target + shiftX, source, sharedWidth - shiftX);
        std::memset(target + sharedWidth, 0, canvasWidth - sharedWidth);
    }
    std::memset(canvas + sharedHeight * canvasWidth, 0, (canvasHeight - sharedHeight) * canvasWidth);
}

// Draws one cel clipped to the canvas; bytes of 0 are transparent. The edges
// are worked out in 64 bits so that no position or size from a file can
// overflow them.
void DrawCel(Movie& movie, const CelPlacement& placement) noexcept {
    if (placement.pixels == nullptr) return;
    int64_t sourceX = 0;
    int64_t sourceY = 0;
    int64_t drawnWidth = placement.width;
    int64_t drawnHeight = placement.height;
    int64_t canvasX = placement.x;
    int64_t canvasY = placement.y;
    if (canvasX < 0) {
        sourceX = -canvasX;
        drawnWidth += canvasX;
        canvasX = 0;
    }
    if (canvasY < 0) {
        sourceY = -canvasY;
        drawnHeight += canvasY;
        canvasY = 0;
    }
    const int64_t canvasWidth = movie.width;
    const int64_t canvasHeight = movie.height;
    if (canvasX + drawnWidth > canvasWidth) drawnWidth = canvasWidth - canvasX;
    if (canvasY + drawnHeight > canvasHeight) drawnHeight = canvasHeight - canvasY;
    if (drawnWidth <= 0 || drawnHeight <= 0) return;

    const size_t celWidth = static_cast<size_t>(placement.width);
    const size_t width = static_cast<size_t>(drawnWidth);
    const uint8_t* source = placement.pixels + static_cast<size_t>(sourceY) * celWidth + static_cast<size_t>(sourceX);
    uint8_t* target = movie.canvas + static_cast<size_t>(canvasY) * static_cast<size_t>(canvasWidth) +
                      static_cast<size_t>(canvasX);
    for (int64_t row = 0; row < drawnHeight; ++row) {
        // A select rather than a branch: cels have holes, and the select
        // also lets the compiler take 16 pixels at a time.
        for (size_t column = 0; column < width; ++column) {
            const uint8_t index = source[column];
            target[column] = index != 0 ? index : target[column];
        }
        source += celWidth;
        target += canvasWidth;
    }
}

// Layer 15 lies at the bottom and layer 0 on top.
void DrawCels(Movie& movie, const MovieFrame& frame) noexcept {
    for (int layer = kLayerCount - 1; layer >= 0; --layer) {
        for (const CelPlacement* placement = frame.layers[layer]; placement != nullptr; placement = placement->next) {
            DrawCel(movie, *placement);
        }
    }
}

// Starts and stops the four cycling slots as the frame says, then moves each
// active range on by one step.
void CycleColors(Movie& movie, MovieFrame& frame) noexcept {
    for (int slot = 0; slot < kCycleSlotCount; ++slot) {
        CycleRange& range = frame.cycles[slot];
        if (range.mode == kCycleStart) movie.cycleRanges[slot] = &range;
        if (range.mode == kCycleStop) {
            movie.cycleRanges[slot] = nullptr;
            continue;
        }
        const CycleRange* active = movie.cycleRanges[slot];
        if (active != nullptr && active->low < active->high) RotateCycleRange(movie, *active);
    }
}

// Palette lookups for `pixels` indices. The portable form works on a copy of
// the palette, which the stores into the host's buffer cannot touch, and
// takes eight indices with one load.
void LookUpColours(const uint32_t* sharedPalette, const uint8_t* canvas, size_t pixels, uint32_t* picture) noexcept {
    uint32_t palette[kPaletteSize];
    std::memcpy(palette, sharedPalette, sizeof palette);
    size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 8 <= pixels; k += 8) {
            uint64_t indices;
            std::memcpy(&indices, canvas + k, sizeof indices);
            for (size_t i = 0; i < 8; ++i) picture[k + i] = palette[indices >> (8 * i) & 0xFF];
        }
    }
    for (; k < pixels; ++k) picture[k] = palette[canvas[k]];
}

#if FW_X86_VECTOR_CODE
// The palette held in 16 AVX-512 registers, 16 pixels at a time: a
// two-register permute looks up 32 entries at once, so blocks whose indices
// all lie below 32 (cels and 5-plane pictures) take one permute, and other
// blocks pick among the eight 32-entry results by the top three index bits.
__attribute__((target("avx512f"))) void LookUpColoursAvx512(const uint32_t* palette, const uint8_t* canvas,
                                                            size_t pixels, uint32_t* picture) noexcept {
    __m512i table[16];
    for (int i = 0; i < 16; ++i) table[i] = _mm512_loadu_si512(palette + 16 * i);
    const __m512i highBits = _mm512_set1_epi32(0xE0);
    const __m512i bit5 = _mm512_set1_epi32(0x20);
    const __m512i bit6 = _mm512_set1_epi32(0x40);
    const __m512i bit7 = _mm512_set1_epi32(0x80);
    size_t k = 0;
    for (; k + 16 <= pixels; k += 16) {
        // The zero-masked form of the widening, with every lane kept: the
        // plain form starts from an undefined register, which some compilers
        // warn about.
        const __m512i indices =
            _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(canvas + k)));
        __m512i colours = _mm512_permutex2var_epi32(table[0], indices, table[1]);
        if (_mm512_test_epi32_mask(indices, highBits) != 0) {
            __m512i quarter[8];
            quarter[0] = colours;
            for (int q = 1; q < 8; ++q) quarter[q] = _mm512_permutex2var_epi32(table[2 * q], indices, table[2 * q + 1]);
            const __mmask16 with5 = _mm512_test_epi32_mask(indices, bit5);
            const __mmask16 with6 = _mm512_test_epi32_mask(indices, bit6);
            const __mmask16 with7 = _mm512_test_epi32_mask(indices, bit7);
            const __m512i low0 = _mm512_mask_blend_epi32(with5, quarter[0], quarter[1]);
            const __m512i low1 = _mm512_mask_blend_epi32(with5, quarter[2], quarter[3]);
            const __m512i high0 = _mm512_mask_blend_epi32(with5, quarter[4], quarter[5]);
            const __m512i high1 = _mm512_mask_blend_epi32(with5, quarter[6], quarter[7]);
            colours = _mm512_mask_blend_epi32(with7, _mm512_mask_blend_epi32(with6, low0, low1),
                                              _mm512_mask_blend_epi32(with6, high0, high1));
        }
        _mm512_storeu_si512(picture + k, colours);
    }
    LookUpColours(palette, canvas + k, pixels - k, picture + k);
}
#endif

void WriteRgb(const Movie& movie, uint32_t* picture) noexcept {
    const size_t pixels = size_t{movie.width} * movie.height;
#if FW_X86_VECTOR_CODE
    if (ProcessorHasAvx512()) {
        LookUpColoursAvx512(movie.palette, movie.canvas, pixels, picture);
        return;
    }
#endif
    LookUpColours(movie.palette, movie.canvas, pixels, picture);
}

}  // namespace

// A range reaching past the last palette entry rotates only the entries that
// exist.
void RotateCycleRange(Movie& movie, const CycleRange& range) noexcept {
    const int32_t low = std::max(range.low, 0);
    const int32_t high = std::min(range.high, kPaletteSize - 1);
    if (low >= high) return;
    uint32_t* first = movie.palette + low;
    const size_t span = static_cast<size_t>(high - low);  // entries that move, besides the one that wraps
    if (range.reverse == 0) {
        const uint32_t leaving = first[span];
        std::memmove(first + 1, first, span * sizeof *first);
        first[0] = leaving;
    } else {
        const uint32_t leaving = first[0];
        std::memmove(first, first + 1, span * sizeof *first);
        first[span] = leaving;
    }
}

int32_t DecodeVideoFrame(Movie& movie, const void* packet, VideoFrameInfo& info) noexcept {
    const double time = PacketTime(packet);
    MovieFrame& frame = movie.frames[LookupFrame(movie, SecondsToMs(time))];
    if (info.pitches != nullptr) info.pitches[0] = static_cast<int32_t>(movie.width * 4);
    info.field3 = 0;
    info.field4 = 0;
    info.time = time;
    info.field6 = -1.0;
    // Without a picture buffer there is nowhere to show the frame, so the
    // palette and the colour cycling stay where they were as well.
    uint32_t* picture = info.planes == nullptr ? nullptr : static_cast<uint32_t*>(info.planes[0]);
    if (picture == nullptr || movie.canvas == nullptr) return 0;

    DrawBackdrop(movie, frame);
    DrawCels(movie, frame);
    LoadFramePalette(movie, frame);
    CycleColors(movie, frame);
    WriteRgb(movie, picture);
    return 0;
}

}  // namespace flickwright

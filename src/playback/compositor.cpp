#include "playback/compositor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "movie/cel_clip.h"
#include "movie/frame_index.h"
#include "playback/packet_clock.h"
#include "support/cpu_features.h"

#if FW_AVX512_CODE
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
    size_t sourceRow = shiftY == 0 ? 0 : backdropHeight - shiftY;
    if (shiftX == 0 && backdropWidth == canvasWidth) {
        // Whole rows on both sides: the rows down to the backdrop's last,
        // then the rows from its top, each run in one copy.
        const size_t firstRows = std::min<size_t>(sharedHeight, backdropHeight - sourceRow);
        std::memcpy(canvas, backdrop->pixels + sourceRow * backdropWidth, firstRows * canvasWidth);
        std::memcpy(canvas + firstRows * canvasWidth, backdrop->pixels, (sharedHeight - firstRows) * canvasWidth);
    } else {
        for (size_t row = 0; row < sharedHeight; ++row) {
            const uint8_t* source = backdrop->pixels + sourceRow * backdropWidth;
            uint8_t* target = canvas + row * canvasWidth;
            if (wrappedSpan != 0) std::memcpy(target, source + backdropWidth - shiftX, wrappedSpan);
            if (sharedWidth > shiftX) std::memcpy(target + shiftX, source, sharedWidth - shiftX);
            if (sharedWidth < canvasWidth) std::memset(target + sharedWidth, 0, canvasWidth - sharedWidth);
            // The source row steps on with the canvas row and wraps to 0 at
            // the bottom: a division per row would cost more than the copy.
            if (++sourceRow == backdropHeight) sourceRow = 0;
        }
    }
    std::memset(canvas + sharedHeight * canvasWidth, 0, (canvasHeight - sharedHeight) * canvasWidth);
}

// The rows of a cel that the canvas shows: `width` × `height` pixels from
// `source`, whose rows lie `sourcePitch` apart, onto `target`, whose rows lie
// `targetPitch` apart. Bytes of 0 are transparent.
struct CelRows {
    const uint8_t* source;
    size_t sourcePitch;
    uint8_t* target;
    size_t targetPitch;
    size_t width;
    size_t height;
};

using DrawRowsFunction = void (*)(const CelRows& rows) noexcept;

void DrawCelRows(const CelRows& rows) noexcept {
    const uint8_t* source = rows.source;
    uint8_t* target = rows.target;
    for (size_t row = 0; row < rows.height; ++row) {
        // A select rather than a branch: cels have holes, and the select
        // also lets the compiler take 16 pixels at a time.
        for (size_t column = 0; column < rows.width; ++column) {
            const uint8_t index = source[column];
            target[column] = index != 0 ? index : target[column];
        }
        source += rows.sourcePitch;
        target += rows.targetPitch;
    }
}

#if FW_AVX512_CODE
// 64 pixels per step: the nonzero bytes of the cel are the mask of a masked
// store, so the canvas is never read; the last step of a row loads and
// stores only the pixels the row has.
__attribute__((target("avx512f,avx512bw"))) void DrawCelRowsAvx512(const CelRows& rows) noexcept {
    constexpr size_t kStep = 64;
    const size_t whole = rows.width / kStep * kStep;
    const size_t restWidth = rows.width - whole;
    const __mmask64 rest = restWidth == 0 ? 0 : ~uint64_t{0} >> (kStep - restWidth);
    const uint8_t* source = rows.source;
    uint8_t* target = rows.target;
    for (size_t row = 0; row < rows.height; ++row) {
        for (size_t column = 0; column < whole; column += kStep) {
            const __m512i pixels = _mm512_loadu_si512(source + column);
            _mm512_mask_storeu_epi8(target + column, _mm512_test_epi8_mask(pixels, pixels), pixels);
        }
        if (rest != 0) {
            const __m512i pixels = _mm512_maskz_loadu_epi8(rest, source + whole);
            _mm512_mask_storeu_epi8(target + whole, _mm512_test_epi8_mask(pixels, pixels), pixels);
        }
        source += rows.sourcePitch;
        target += rows.targetPitch;
    }
}
#endif

// Draws one cel clipped to the canvas.
void DrawCel(Movie& movie, const CelPlacement& placement, DrawRowsFunction drawRows) noexcept {
    const std::optional<CelClip> clip = ClipCel(placement, movie.width, movie.height);
    if (!clip) return;
    const size_t celWidth = static_cast<size_t>(placement.width);
    const size_t pitch = movie.width;
    drawRows({placement.pixels + size_t{clip->sourceY} * celWidth + clip->sourceX, celWidth,
              movie.canvas + size_t{clip->canvasY} * pitch + clip->canvasX, pitch, clip->width, clip->height});
}

// Layer 15 lies at the bottom and layer 0 on top.
void DrawCels(Movie& movie, const MovieFrame& frame) noexcept {
    DrawRowsFunction drawRows = DrawCelRows;
#if FW_AVX512_CODE
    if (ProcessorHasAvx512()) drawRows = DrawCelRowsAvx512;
#endif
    for (int layer = kLayerCount - 1; layer >= 0; --layer) {
        for (const CelPlacement* placement = frame.layers[layer]; placement != nullptr; placement = placement->next) {
            DrawCel(movie, *placement, drawRows);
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

// The picture is written as bytes, four per pixel in the machine's order,
// so that a host buffer at any address is written correctly; on the
// processors this runs on, the copies compile to plain stores.
void StoreColor(uint8_t* picture, size_t pixel, uint32_t color) noexcept {
    std::memcpy(picture + 4 * pixel, &color, sizeof color);
}

// Palette lookups for `pixels` indices. The portable form works on a copy of
// the palette, which the stores into the host's buffer cannot touch, and
// takes eight indices with one load.
void LookUpColors(const uint32_t* sharedPalette, const uint8_t* canvas, size_t pixels, uint8_t* picture) noexcept {
    uint32_t palette[kPaletteSize];
    std::memcpy(palette, sharedPalette, sizeof palette);
    size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 8 <= pixels; k += 8) {
            uint64_t indices;
            std::memcpy(&indices, canvas + k, sizeof indices);
            for (size_t i = 0; i < 8; ++i) StoreColor(picture, k + i, palette[indices >> (8 * i) & 0xFF]);
        }
    }
    for (; k < pixels; ++k) StoreColor(picture, k, palette[canvas[k]]);
}

#if FW_AVX512_CODE
// The palette held in 16 AVX-512 registers, 16 pixels at a time: a
// two-register permute looks up 32 entries at once, so blocks whose indices
// all lie below 32 (cels and 5-plane pictures) take one permute, and other
// blocks take eight, one for each group of 32 entries.
struct Avx512Palette {
    __m512i table[16];
};

#define FW_AVX512_LOOKUP_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// Entries 32q to 32q + 31 of the palette for each index's low five bits.
[[gnu::always_inline]] FW_AVX512_LOOKUP_TARGET inline __m512i LookUpQuarterAvx512(const Avx512Palette& palette, int q,
                                                                                 __m512i indices) noexcept {
    return _mm512_permutex2var_epi32(palette.table[2 * q], indices, palette.table[2 * q + 1]);
}

// The indices of 16 pixels as bytes, and widened to 32 bits for the
// permutes. The zero-masked forms of the widening and of the shift below,
// with every lane kept: the plain forms start from an undefined register,
// which some compilers warn about.
struct IndexBlock {
    __m128i bytes;
    __m512i words;
};

[[gnu::always_inline]] FW_AVX512_LOOKUP_TARGET inline IndexBlock LoadIndicesAvx512(const uint8_t* canvas) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(canvas));
    return {bytes, _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes)};
}

// The lanes of each group of 32 entries within a half of the palette, by
// index bits 5 and 6: neither, 5 alone, 6 alone, both.
struct GroupMasks {
    __mmask16 group[4];
};

// Entries 128h to 128h + 127 for every lane: four permutes into one
// register, each writing only the lanes of its group and taking the indices
// from the lanes not yet written. Merging in the permute itself saves the
// register copy of a table and the blend that a permute per group would
// each cost on the two vector ports the permutes share.
[[gnu::always_inline]] FW_AVX512_LOOKUP_TARGET inline __m512i LookUpHalfAvx512(const Avx512Palette& palette, int h,
                                                                              __m512i indices,
                                                                              const GroupMasks& masks) noexcept {
    const __m512i* table = palette.table + 8 * h;
    __m512i colors = _mm512_mask2_permutex2var_epi32(table[6], indices, masks.group[3], table[7]);
    colors = _mm512_mask2_permutex2var_epi32(table[4], colors, masks.group[2], table[5]);
    colors = _mm512_mask2_permutex2var_epi32(table[2], colors, masks.group[1], table[3]);
    return _mm512_mask2_permutex2var_epi32(table[0], colors, masks.group[0], table[1]);
}

[[gnu::always_inline]] FW_AVX512_LOOKUP_TARGET inline bool AllBelowThirtyTwo(__m512i indices) noexcept {
    return _mm512_test_epi32_mask(indices, _mm512_set1_epi32(0xE0)) == 0;
}

// Always inlined, and written out without loops over the table, so that the
// palette stays in registers. The permutes occupy the shuffle port, so the
// index bits that steer them are moved into masks elsewhere where there is
// a form for it: bit 7 from the bytes, bit 5 from the words shifted up to
// their sign.
[[gnu::always_inline]] FW_AVX512_LOOKUP_TARGET inline __m512i LookUpBlockAvx512(const Avx512Palette& palette,
                                                                               IndexBlock block) noexcept {
    const __m512i indices = block.words;
    if (AllBelowThirtyTwo(indices)) return LookUpQuarterAvx512(palette, 0, indices);
    const __mmask16 with7 = _mm_movepi8_mask(block.bytes);
    const __mmask16 with6 = _mm512_test_epi32_mask(indices, _mm512_set1_epi32(0x40));
    const __mmask16 with5 = _mm512_movepi32_mask(_mm512_maskz_slli_epi32(0xFFFF, indices, 26));
    const GroupMasks masks{{_knot_mask16(_kor_mask16(with5, with6)), _kandn_mask16(with6, with5),
                            _kandn_mask16(with5, with6), _kand_mask16(with5, with6)}};
    return _mm512_mask_blend_epi32(with7, LookUpHalfAvx512(palette, 0, indices, masks),
                                   LookUpHalfAvx512(palette, 1, indices, masks));
}

// A store that straddles two cache lines costs about twice one that does
// not, and the host's buffer need not start on a line: the pixels before
// the first line boundary go out with one masked store, so that every full
// store after them lies within a line (when the buffer starts on a whole
// pixel; otherwise every store straddles, as it must).
constexpr size_t kCacheLine = 64;

size_t PixelsBeforeLine(const uint8_t* picture) noexcept {
    const size_t offset = reinterpret_cast<uintptr_t>(picture) % kCacheLine;
    if (offset == 0 || offset % 4 != 0) return 0;
    return (kCacheLine - offset) / 4;
}

FW_AVX512_LOOKUP_TARGET void LookUpColorsAvx512(const uint32_t* sharedPalette, const uint8_t* canvas, size_t pixels,
                                                uint8_t* picture) noexcept {
    Avx512Palette palette;
    for (int i = 0; i < 16; ++i) palette.table[i] = _mm512_loadu_si512(sharedPalette + 16 * i);
    size_t k = 0;
    if (pixels >= 16) {
        const size_t head = PixelsBeforeLine(picture);
        if (head != 0) {
            const auto firstPixels = static_cast<__mmask16>((1u << head) - 1);
            _mm512_mask_storeu_epi32(picture, firstPixels, LookUpBlockAvx512(palette, LoadIndicesAvx512(canvas)));
            k = head;
        }
        for (; k + 16 <= pixels; k += 16) {
            _mm512_storeu_si512(picture + 4 * k, LookUpBlockAvx512(palette, LoadIndicesAvx512(canvas + k)));
        }
    }
    LookUpColors(sharedPalette, canvas + k, pixels - k, picture + 4 * k);
}

#undef FW_AVX512_LOOKUP_TARGET
#endif

void WriteRgb(const Movie& movie, uint8_t* picture) noexcept {
    const size_t pixels = size_t{movie.width} * movie.height;
#if FW_AVX512_CODE
    if (ProcessorHasAvx512()) {
        LookUpColorsAvx512(movie.palette, movie.canvas, pixels, picture);
        return;
    }
#endif
    LookUpColors(movie.palette, movie.canvas, pixels, picture);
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
    auto* picture = info.planes == nullptr ? nullptr : static_cast<uint8_t*>(info.planes[0]);
    if (picture == nullptr || movie.canvas == nullptr) return 0;

    DrawBackdrop(movie, frame);
    DrawCels(movie, frame);
    LoadFramePalette(movie, frame);
    CycleColors(movie, frame);
    WriteRgb(movie, picture);
    return 0;
}

}  // namespace flickwright

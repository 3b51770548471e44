/*
 * Turns RGBA pixels into palette entry numbers. MapToPalette compares pixels with the palette as
 * 12-bit colour words and stops at the first one that has no entry; the whole picture then goes
 * through libimagequant instead, never just a part of it. Both ways search the same Entries, which
 * leaves out entry 0 for cels, and a last pass gives transparent cel pixels index 0. A failure to
 * set up, quantise or remap is thrown as a runtime_error.
 */
#include "authoring/colour_mapping.h"

#include <libimagequant.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "authoring/description.h"

namespace flickwright::authoring {

namespace {

constexpr uint8_t kOpaqueAlpha = 128;

uint16_t WordAt(std::span<const uint8_t> rgba, size_t pixel) {
    return AmigaColorWord(rgba[pixel * 4], rgba[pixel * 4 + 1], rgba[pixel * 4 + 2]);
}

// Alpha counts only for cels: 127 is transparent, 128 opaque. A backdrop pixel is never
// transparent, whatever its alpha.
bool Transparent(std::span<const uint8_t> rgba, size_t pixel, MappedFor use) {
    return use == MappedFor::kCel && rgba[pixel * 4 + 3] < kOpaqueAlpha;
}

// Sum of the squared differences of the three 4-bit components: 0xF80 and 0xE81 differ by 1, 0 and
// 1, which gives 2.
int Distance(uint16_t a, uint16_t b) {
    int sum = 0;
    for (int shift = 0; shift <= 8; shift += 4) {
        const int difference = (a >> shift & 0xF) - (b >> shift & 0xF);
        sum += difference * difference;
    }
    return sum;
}

// The palette entries a pixel may take, in the order a match prefers them.
struct Entries {
    uint32_t first;  // 1 for cels, whose entry 0 is transparent
    const std::array<uint16_t, 32>& palette;

    std::optional<uint8_t> Exact(uint16_t word) const {
        for (uint32_t i = first; i < palette.size(); ++i) {
            if (palette[i] == word) return static_cast<uint8_t>(i);
        }
        return std::nullopt;
    }
    uint8_t Nearest(uint16_t word) const {
        uint32_t best = first;
        int bestDistance = std::numeric_limits<int>::max();
        for (uint32_t i = first; i < palette.size(); ++i) {
            const int distance = Distance(palette[i], word);
            // Strictly less, so among equally near entries the lowest number wins.
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return static_cast<uint8_t>(best);
    }
};

struct LiqDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image* image) const { liq_image_destroy(image); }
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Quantises onto the allowed entries: they are given to libimagequant as
// fixed colours (as they play), with dithering, and its palette is matched
// back to entry numbers.
std::vector<uint8_t> Quantise(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, const Entries& entries) {
    // libimagequant keeps using this buffer without copying it, so it is declared before the image
    // and outlives it.
    std::vector<uint8_t> opaque(rgba.begin(), rgba.end());
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 0xFF;
    // 32 for a backdrop and 31 for a cel, the number of fixed colours added below.
    const auto colors = static_cast<int>(entries.palette.size() - entries.first);
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), colors) != LIQ_OK)
        throw std::runtime_error("libimagequant cannot start");
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba(attr.get(), opaque.data(), static_cast<int>(width), static_cast<int>(height), 0));
    if (!image) throw std::runtime_error("libimagequant cannot take the picture");
    for (uint32_t i = entries.first; i < entries.palette.size(); ++i) {
        const std::array<uint8_t, 3> color = PlayedColor(entries.palette[i]);
        liq_image_add_fixed_color(image.get(), liq_color{color[0], color[1], color[2], 0xFF});
    }
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        throw std::runtime_error("libimagequant cannot quantise the picture");
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), 1.0f);
    std::vector<uint8_t> remapped(size_t{width} * height);
    if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()) != LIQ_OK) {
        throw std::runtime_error("libimagequant cannot remap the picture");
    }
    const liq_palette* palette = liq_get_palette(result.get());
    // libimagequant orders its palette in its own way, so its indices are translated. A fixed
    // colour comes back to its own word: 0xF80 plays as 240, 128, 0, which rounds to 0xF80 again,
    // at distance 0.
    std::array<uint8_t, 256> entryOf{};
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& color = palette->entries[i];
        entryOf[i] = entries.Nearest(AmigaColorWord(color.r, color.g, color.b));
    }
    for (uint8_t& index : remapped) index = entryOf[index];
    return remapped;
}

}  // namespace

std::array<uint8_t, 3> PlayedColor(uint16_t word) {
    return {static_cast<uint8_t>((word >> 8 & 0xF) * 16), static_cast<uint8_t>((word >> 4 & 0xF) * 16),
            static_cast<uint8_t>((word & 0xF) * 16)};
}

MappedPixels MapToPalette(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                          const std::array<uint16_t, 32>& palette, MappedFor use) {
    const Entries entries{use == MappedFor::kCel ? 1u : 0u, palette};
    const size_t area = size_t{width} * height;
    MappedPixels mapped;
    mapped.indices.assign(area, 0);
    for (size_t pixel = 0; pixel < area && !mapped.quantised; ++pixel) {
        if (Transparent(rgba, pixel, use)) continue;
        const uint16_t word = WordAt(rgba, pixel);
        if (const std::optional<uint8_t> index = entries.Exact(word)) {
            mapped.indices[pixel] = *index;
        } else if (use == MappedFor::kCel && palette[0] == word) {
            // An opaque pixel must not become transparent, so a colour found only in entry 0 takes
            // the nearest of entries 1 to 31 and is counted.
            mapped.indices[pixel] = entries.Nearest(word);
            ++mapped.movedOffZero;
        } else {
            mapped.quantised = true;
        }
    }
    if (mapped.quantised) {
        // The exact pass may have moved pixels before it gave up. Its indices are all replaced
        // here, so its count goes too.
        mapped.movedOffZero = 0;
        mapped.indices = Quantise(rgba, width, height, entries);
    }
    // Quantise gives transparent pixels an entry as well, so they are set back to 0 whichever way
    // was taken.
    for (size_t pixel = 0; pixel < area; ++pixel) {
        if (Transparent(rgba, pixel, use)) mapped.indices[pixel] = 0;
    }
    return mapped;
}

}  // namespace flickwright::authoring

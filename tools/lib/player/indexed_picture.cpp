#include "player/indexed_picture.h"

namespace flickwright::player {

namespace {

// An open-addressing table from colour to index, four times larger than the
// palette so that probes stay short. Slots hold the colour with bit 24 set,
// so that 0 marks an empty slot.
class ColorTable {
public:
    static constexpr uint32_t kSlots = 1024;
    static constexpr uint32_t kUsed = 1u << 24;

    // The colour's index, a new one when it is new; -1 when the palette is full.
    int32_t Find(uint32_t color, IndexedPicture& picture) {
        uint32_t slot = (color * 2654435761u) >> 22;
        for (;;) {
            if (keys_[slot] == (color | kUsed)) return values_[slot];
            if (keys_[slot] == 0) break;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (picture.colorCount == picture.colors.size()) return -1;
        const auto index = static_cast<uint8_t>(picture.colorCount++);
        picture.colors[index] = color;
        keys_[slot] = color | kUsed;
        values_[slot] = index;
        return index;
    }

private:
    std::array<uint32_t, kSlots> keys_{};
    std::array<uint8_t, kSlots> values_{};
};

}  // namespace

bool IndexPicture(std::span<const uint32_t> pixels, IndexedPicture& picture) {
    picture.indices.resize(pixels.size());
    picture.colorCount = 0;
    ColorTable table;
    // Neighbouring pixels mostly share a colour; the last one found is
    // checked before the table.
    uint32_t lastColor = 0;
    int32_t lastIndex = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t color = pixels[i] & 0x00FFFFFFu;
        if (color != lastColor || lastIndex < 0) {
            lastIndex = table.Find(color, picture);
            if (lastIndex < 0) return false;
            lastColor = color;
        }
        picture.indices[i] = static_cast<uint8_t>(lastIndex);
    }
    return true;
}

}  // namespace flickwright::player

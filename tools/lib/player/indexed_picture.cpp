#include "player/indexed_picture.h"

namespace flickwright::player {

namespace {

// An open-addressing table from colour to index, four times larger than the
// palette so that probes stay short. Slots hold the colour with bit 24 set,
// so that 0 marks an empty slot.
class ColourTable {
public:
    static constexpr uint32_t kSlots = 1024;
    static constexpr uint32_t kUsed = 1u << 24;

    // The colour's index, a new one when it is new; -1 when the palette is full.
    int32_t Find(uint32_t colour, IndexedPicture& picture) {
        uint32_t slot = (colour * 2654435761u) >> 22;
        for (;;) {
            if (keys_[slot] == (colour | kUsed)) return values_[slot];
            if (keys_[slot] == 0) break;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (picture.colourCount == picture.colours.size()) return -1;
        const auto index = static_cast<uint8_t>(picture.colourCount++);
        picture.colours[index] = colour;
        keys_[slot] = colour | kUsed;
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
    picture.colourCount = 0;
    ColourTable table;
    // Neighbouring pixels mostly share a colour; the last one found is
    // checked before the table.
    uint32_t lastColour = 0;
    int32_t lastIndex = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t colour = pixels[i] & 0x00FFFFFFu;
        if (colour != lastColour || lastIndex < 0) {
            lastIndex = table.Find(colour, picture);
            if (lastIndex < 0) return false;
            lastColour = colour;
        }
        picture.indices[i] = static_cast<uint8_t>(lastIndex);
    }
    return true;
}

}  // namespace flickwright::player

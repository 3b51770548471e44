// What in an opened movie will not show as its maker meant. The palette
// starts black, and only a frame that carries a table of exactly 32 colours
// (its palette record, or the CMAP of a backdrop it selects) loads entries 0
// to 31; a table of any other count leaves the palette as it was. Entries 32
// and above are never loaded, so only colour cycling can bring colours
// there.
#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

#include "inspect/inspection.h"

namespace flickwright::inspect {

namespace {

constexpr uint32_t kLoadedColors = 32;
constexpr int32_t kLastPaletteEntry = 255;

// "1-3, 5, 9-12" for the ascending numbers 1, 2, 3, 5, 9, 10, 11, 12.
std::string DescribeRanges(const std::vector<uint32_t>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (last > i) text += "-" + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text;
}

void AddOnce(std::vector<std::string>& texts, std::string text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
}

// The backdrops of a black frame whose colour count is not 32: the one
// whose table the frame carries, and the one it shows.
void NoteColorCounts(const Inspection& inspection, const FrameEntry& frame, std::vector<std::string>& reasons) {
    const auto note = [&](uint32_t number) {
        if (number >= inspection.backdrops.size()) return;
        const size_t colors = inspection.backdrops[number].colors.size();
        if (colors != kLoadedColors) {
            AddOnce(reasons, "backdrop " + std::to_string(number) + " has " + std::to_string(colors) + " colours");
        }
    };
    if (frame.palette == PaletteSource::kBackdrop && frame.paletteBackdropBlank) {
        AddOnce(reasons, "the blank backdrop has no colours");
    } else if (frame.palette == PaletteSource::kBackdrop) {
        note(frame.paletteBackdrop);
    }
    if (frame.backdropChoice == BackdropChoice::kPicture) note(frame.backdrop);
}

// The frames shown before the first that loads a 32-colour table.
std::optional<std::string> DescribeBlackFrames(const Inspection& inspection) {
    std::vector<uint32_t> black;
    std::vector<std::string> reasons;
    for (const FrameEntry& frame : inspection.frames) {
        if (!frame.shown) continue;
        if (frame.palette != PaletteSource::kNone && frame.paletteColors == kLoadedColors) break;
        black.push_back(frame.number);
        NoteColorCounts(inspection, frame, reasons);
    }
    if (black.empty()) return std::nullopt;
    std::string because;
    for (const std::string& reason : reasons) because += (because.empty() ? "" : ", ") + reason;
    if (because.empty()) because = "no palette record, and no backdrop with 32 colours";
    const bool one = black.size() == 1;
    return std::string(one ? "frame " : "frames ") + DescribeRanges(black) + (one ? " shows" : " show") +
           " black: no 32-colour table applies to " + (one ? "it" : "them") + " (" + because + ")";
}

// Palette entries that can ever hold a colour: 0 to 31, and every entry of
// a cycling range that the shown frames start once the range holds one
// such entry (rotation carries the colour along the whole range).
std::bitset<256> FindColoredEntries(const Inspection& inspection) {
    std::bitset<256> colored;
    for (uint32_t i = 0; i < kLoadedColors; ++i) colored.set(i);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const FrameEntry& frame : inspection.frames) {
        if (!frame.shown) continue;
        for (const CycleEntry& cycle : frame.cycles) {
            const int32_t low = std::max(cycle.low, 0);
            const int32_t high = std::min(cycle.high, kLastPaletteEntry);
            if (cycle.starts && cycle.low < cycle.high && low < high) ranges.emplace_back(low, high);
        }
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [low, high] : ranges) {
            bool reached = false;
            for (int32_t i = low; i <= high && !reached; ++i) reached = colored.test(static_cast<size_t>(i));
            for (int32_t i = low; reached && i <= high; ++i) {
                grew = grew || !colored.test(static_cast<size_t>(i));
                colored.set(static_cast<size_t>(i));
            }
        }
    }
    return colored;
}

std::vector<std::string> DescribeBlackPixels(const Inspection& inspection) {
    const std::bitset<256> colored = FindColoredEntries(inspection);
    std::vector<bool> shown(inspection.backdrops.size(), false);
    for (const FrameEntry& frame : inspection.frames) {
        if (frame.shown && frame.backdropChoice == BackdropChoice::kPicture && frame.backdrop < shown.size()) {
            shown[frame.backdrop] = true;
        }
    }
    std::vector<std::string> warnings;
    for (size_t number = 0; number < inspection.backdrops.size(); ++number) {
        if (!shown[number]) continue;
        uint64_t pixels = 0;
        std::vector<uint32_t> indices;
        for (uint32_t index = kLoadedColors; index < 256; ++index) {
            const uint64_t count = inspection.backdrops[number].indexCounts[index];
            if (count == 0 || colored.test(index)) continue;
            pixels += count;
            indices.push_back(index);
        }
        if (pixels == 0) continue;
        warnings.push_back("backdrop " + std::to_string(number) + ": " + std::to_string(pixels) +
                           (pixels == 1 ? " pixel has" : " pixels have") + " colour " +
                           (indices.size() == 1 ? "index " : "indices ") + DescribeRanges(indices) +
                           ", which no colour-cycling range reaches; they always show black");
    }
    return warnings;
}

}  // namespace

std::vector<std::string> DescribeWarnings(const Inspection& inspection) {
    std::vector<std::string> warnings;
    if (!inspection.opened) return warnings;
    if (inspection.videoFrames == 0 || inspection.lengthMs == 0) {
        warnings.emplace_back("the movie ends before its first frame; is the file cut short?");
    }
    if (auto black = DescribeBlackFrames(inspection)) warnings.push_back(std::move(*black));
    for (std::string& pixels : DescribeBlackPixels(inspection)) warnings.push_back(std::move(pixels));
    return warnings;
}

}  // namespace flickwright::inspect

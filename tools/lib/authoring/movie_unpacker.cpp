/*
 * Turns a movie's bytes and the resources already loaded from it back into a TOML description with
 * PNG and WAV files. UnpackMovie reads the records, GatherResources pairs each file record with
 * its loaded resource, RecordReplay folds the other records into one state per frame, and
 * DescriptionWriter turns resources and states into text and files. The writer's resource sections
 * must run before its frames, because they fill the name tables the frames look up. Refuse ends
 * the run with an AuthoringError that gives the byte offset of a record that cannot be described.
 */
#include "authoring/movie_unpacker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <variant>

#include "authoring/amiga_fields.h"
#include "authoring/colour_mapping.h"
#include "authoring/description.h"
#include "authoring/png_io.h"
#include "authoring/sound_io.h"
#include "files/amiga_names.h"
#include "format/record_reader.h"
#include "inspect/inspection.h"

namespace flickwright::authoring {

namespace {

constexpr uint32_t kShortestTicks = 6;
constexpr uint16_t kLargestCycleIndex = 255;
// A sound whose VHDR gives no rate is stored at the rate of period 428.
constexpr uint16_t kFallbackRate = 8287;

// What the reader's records leave in one frame, as far as playback sees it.
struct FramePalette {
    enum class Source { kNone, kOwn, kBackdrop } source = Source::kNone;
    std::array<uint16_t, 32> words{};
    uint32_t backdrop = 0;  // the backdrop (or format::kNoBackdropPicture) whose table the frame borrowed
    // A second backdrop record that left the frame the first one's colours.
    const format::MovieRecord* otherBackdrop = nullptr;
};

// The coordinates are wider than 16 bits because they are sums of an origin and a placement; the
// record is kept so that a sum out of range can still be blamed on it when the text is written.
struct FramePlacement {
    uint32_t set = 0;
    uint32_t cel = 0;  // from 1
    int32_t x = 0;     // before the cel's own offset
    int32_t y = 0;
    const format::MovieRecord* record = nullptr;
};

struct FrameSound {
    uint32_t sample = 0;
    uint16_t volume = 0;
    uint16_t period = 0;
};

// An empty optional means that no record set the value in this frame, and the writer then leaves
// its key out.
struct FrameState {
    std::optional<uint16_t> ticks;
    std::optional<uint32_t> backdrop;
    FramePalette palette;
    std::optional<format::ScrollStartFields> scroll;
    std::optional<std::array<format::CycleSlot, 4>> cycles;
    std::array<std::optional<FrameSound>, kChannels> sounds;
    std::array<std::list<FramePlacement>, kLayers> layers;  // each in drawing order, as the plugin's lists
};

// The references borrow from the inspection and the pointers from the parsed records, so both must
// outlive this struct. Entry i of a list of records or links belongs to loaded resource i of its
// kind.
struct Resources {
    // What the plugin's code loaded for the file records, by kind and number.
    const std::vector<inspect::BackdropEntry>& backdrops;
    const std::vector<inspect::CelSetEntry>& celSets;
    const std::vector<inspect::SampleEntry>& sounds;
    // The file records, by kind and number.
    std::vector<const format::MovieRecord*> backdropRecords, celSetRecords;
    // The names and places of linked references, by kind and number.
    std::vector<std::optional<format::LinkedReference>> backdropLinks, celSetLinks, soundLinks;
};

[[noreturn]] void Refuse(const std::string& movieName, const format::MovieRecord& record, const std::string& why) {
    throw AuthoringError({movieName,
                          {},
                          "the \"" + std::string(1, record.tag) + "\" record at byte " + std::to_string(record.offset) +
                              " cannot be described: " + why});
}

// Replays the records as the plugin's reader does, into the frames.
class RecordReplay {
public:
    RecordReplay(const std::string& movieName, const Resources& resources)
        : movieName_(movieName), resources_(resources) {}

    // record_ is set before the dispatch because the Take overloads use it to name the record in a
    // failure and to remember it in a frame.
    void Apply(const format::MovieRecord& record) {
        record_ = &record;
        std::visit([this](const auto& fields) { Take(fields); }, record.fields);
    }
    uint32_t frameCount() const { return frameCount_; }
    const std::vector<FrameState>& frames() const { return frames_; }

private:
    [[noreturn]] void Fail(const std::string& why) const { Refuse(movieName_, *record_, why); }

    // The list is empty until a frame count record fills it; from then on current_ is a valid
    // index, since frame selection checks it and a new count resets it to 0.
    FrameState& Current() {
        if (frames_.empty()) Fail("it comes before the frame count");
        return frames_[current_];
    }

    void Take(const format::NoFields&) {}
    void Take(const format::FileRecordFields&) {}
    // One entry more than the count lets frame n sit at index n; index 0 takes what comes before
    // the first frame selection. A second frame count record would discard the states gathered so
    // far.
    void Take(const format::FrameCountFields& fields) {
        frameCount_ = fields.frames;
        frames_.assign(size_t{frameCount_} + 1, FrameState{});
        current_ = 0;
    }
    void Take(const format::FrameSelectFields& fields) {
        if (fields.frame > frameCount_) Fail("it selects a frame past the frame count");
        current_ = fields.frame;
    }
    void Take(const format::DurationFields& fields) {
        // Shorter durations are raised: 2 ticks become 6, while 10 stay 10.
        Current().ticks = std::max<uint16_t>(fields.ticks, kShortestTicks);
    }
    void Take(const format::BackdropSelectFields& fields) {
        FrameState& frame = Current();
        if (fields.backdrop != format::kNoBackdropPicture && fields.backdrop >= resources_.backdrops.size())
            Fail("no such backdrop");
        frame.backdrop = fields.backdrop;
        // The first backdrop of a frame without its own palette lends its colours. A second,
        // different one changes the picture but not the colours, which is noted rather than
        // refused at once, because a palette record later in the frame settles the colours after
        // all: backdrops 0 and 2 are refused by Frame, backdrops 0 and 2 followed by a palette are
        // not.
        if (frame.palette.source == FramePalette::Source::kNone) {
            frame.palette.source = FramePalette::Source::kBackdrop;
            frame.palette.backdrop = fields.backdrop;
        } else if (frame.palette.source == FramePalette::Source::kBackdrop &&
                   frame.palette.backdrop != fields.backdrop) {
            frame.palette.otherBackdrop = record_;
        }
    }
    void Take(const format::PaletteFields& fields) {
        FrameState& frame = Current();
        frame.palette.source = FramePalette::Source::kOwn;
        frame.palette.otherBackdrop = nullptr;
        // Only the low 12 bits count, so words that differ just in the top four give equal
        // palettes and share one name.
        for (size_t i = 0; i < fields.colorWords.size(); ++i) frame.palette.words[i] = fields.colorWords[i] & 0x0FFF;
    }
    void Take(const format::ColorCyclingFields& fields) { Current().cycles = fields.slots; }
    void Take(const format::ScrollStartFields& fields) { Current().scroll = fields; }
    void Take(const format::SoundTriggerFields& fields) {
        FrameState& frame = Current();
        if (fields.sample >= resources_.sounds.size()) Fail("no such sound");
        // A silent trigger is dropped, leaving what the channel already had, but only after its
        // sample number was checked.
        if (fields.volume == 0) return;
        for (uint32_t channel = 0; channel < kChannels; ++channel) {
            // Each set bit triggers its own channel: a mask of 3 fills channels 0 and 1. A later
            // trigger in the same frame replaces the sound of a channel.
            if ((fields.channelMask >> channel & 1) == 0) continue;
            if (fields.period == 0) Fail("a sound period of 0 plays at a rate no period 1 to 65535 gives");
            frame.sounds[channel] =
                FrameSound{fields.sample, static_cast<uint16_t>(fields.volume & 0xFF), fields.period};
        }
    }
    void Take(const format::CelSetSelectFields& fields) {
        if (fields.set >= resources_.celSets.size()) Fail("no such cel set");
        celSet_ = fields.set;
        // Placements start at the frame current now; selecting another frame afterwards does not
        // move them.
        placementFrame_ = current_;
        originX_ = fields.originX;
        originY_ = fields.originY;
    }
    void Take(const format::CelPlacementFields& fields) {
        if (frames_.empty() || !celSet_ || placementFrame_ > frameCount_ || fields.layer >= kLayers)
            Fail("the movie would not open");
        // Cels count from 1 and 0 stands for the first, so a number equal to the size is still
        // valid and a set of no cels fails here.
        const uint32_t cel = fields.cel == 0 ? 1 : fields.cel;
        if (cel > resources_.celSets[*celSet_].cels.size()) Fail("no such cel");
        const FramePlacement placement{*celSet_, cel, originX_ + fields.x, originY_ + fields.y, record_};
        // The plugin puts each placement at the front of its layer's list.
        frames_[placementFrame_].layers[fields.layer].push_front(placement);
        // Each placement moves on one frame: a set selected in frame 3 and followed by three
        // placements puts cels in frames 3, 4 and 5. After the last frame this goes one past the
        // count, which matters only if another placement follows.
        ++placementFrame_;
    }

    const std::string& movieName_;
    const Resources& resources_;
    const format::MovieRecord* record_ = nullptr;
    uint32_t frameCount_ = 0;
    std::vector<FrameState> frames_;
    uint32_t current_ = 0;
    uint32_t placementFrame_ = 0;
    std::optional<uint32_t> celSet_;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
};

// TOML text: a basic string with every special character escaped.
std::string TomlString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The cast keeps UTF-8 bytes from 0x80 up from being negative, and so below 0x20, where
        // char is signed; they are copied as they are.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string HexColor(uint8_t red, uint8_t green, uint8_t blue) {
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", red, green, blue);
    return text;
}

// A resource's name and place: those of its linked reference when they can
// stand in a description, else its kind and number.
struct Naming {
    std::string name;
    std::optional<AmigaPlace> place;
};

// The name and the place are judged separately, so a link with an unusable name can still give its
// place. Without a link, number 0 of kind "backdrop" becomes "backdrop-1".
Naming NameOf(const std::optional<format::LinkedReference>& link, const std::string& kind, size_t number,
              std::set<std::string>& taken) {
    Naming naming{kind + "-" + std::to_string(number + 1), std::nullopt};
    if (!link) return naming;
    const std::string name = files::Latin1ToUtf8(link->name.text);
    // Names that differ only in letter case count as the same: after "Boat", a second resource
    // linked as "boat" gets its kind and number instead. The folded text serves only the
    // comparison, and the case in the description is kept.
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (AmigaFileNameFault(name).empty() && taken.insert(folded).second) naming.name = name;
    const std::string path = files::Latin1ToUtf8(link->amigaPath.text);
    const size_t colon = path.find(':');
    if (colon != std::string::npos) {
        // "FW:sets/boats" splits at the first colon into volume "FW" and directories "sets/boats".
        AmigaPlace place{path.substr(0, colon), path.substr(colon + 1)};
        if (AmigaPlaceFault(place.volume, place.directories).empty()) naming.place = place;
    }
    return naming;
}

// Only what differs from the defaults is written, so volume "FW" with the section's own default
// directories adds no lines.
void WritePlace(std::ostringstream& out, const Naming& naming, std::string_view defaultDirectories) {
    if (!naming.place) return;
    if (naming.place->volume != "FW") out << "volume = " << TomlString(naming.place->volume) << "\n";
    if (naming.place->directories != defaultDirectories)
        out << "path = " << TomlString(naming.place->directories) << "\n";
}

// Appends to one text stream in call order. Backdrops, CelSets and Sounds each push one name per
// resource, and Palettes names each distinct palette; Frame relies on these names being there, so
// it must come last.
class DescriptionWriter {
public:
    DescriptionWriter(const std::string& movieName, const Resources& resources, UnpackedMovie& unpacked)
        : movieName_(movieName), resources_(resources), unpacked_(unpacked) {}

    void Header(const std::string& magic, uint32_t frameCount) {
        out_ << "# Made by flickmake unpack: build it with flickmake build.\n\n";
        out_ << "[movie]\n";
        // The default is left out; any other magic loses its first character here, which needs a
        // magic that is not empty.
        if (magic != "xFlickwright") out_ << "magic = " << TomlString(magic.substr(1)) << "\n";
        out_ << "frames = " << frameCount << "\n";
    }

    void Palettes(const std::vector<FrameState>& frames) {
        for (const FrameState& frame : frames) {
            if (frame.palette.source != FramePalette::Source::kOwn || paletteNames_.count(frame.palette.words) != 0)
                continue;
            const std::string name = "palette-" + std::to_string(paletteNames_.size() + 1);
            paletteNames_[frame.palette.words] = name;
            out_ << "\n[[palette]]\nname = " << TomlString(name) << "\ncolors = [";
            for (size_t i = 0; i < frame.palette.words.size(); ++i) {
                const std::array<uint8_t, 3> color = PlayedColor(frame.palette.words[i]);
                out_ << (i % 8 == 0 ? "\n  " : " ") << TomlString(HexColor(color[0], color[1], color[2])) << ",";
            }
            out_ << "\n]\n";
        }
    }

    void Backdrops() {
        std::set<std::string> taken;
        for (size_t i = 0; i < resources_.backdrops.size(); ++i) {
            const inspect::BackdropEntry& backdrop = resources_.backdrops[i];
            const Naming naming = NameOf(resources_.backdropLinks[i], "backdrop", i, taken);
            backdropNames_.push_back(naming.name);
            // Also guards the search for the largest index below, which needs at least one pixel.
            if (backdrop.width == 0 || backdrop.height == 0) {
                Refuse(movieName_, *resources_.backdropRecords[i],
                       "its picture has no size, and a PNG cannot be empty");
            }
            const std::string file = "backdrops/" + std::to_string(i + 1) + ".png";
            PngImage image{
                .width = backdrop.width, .height = backdrop.height, .indexed = true, .indices = backdrop.pixels};
            if (image.indices.empty()) image.indices.assign(size_t{backdrop.width} * backdrop.height, 0);
            const uint8_t largest = *std::max_element(image.indices.begin(), image.indices.end());
            // The table must cover the largest index in use as well as the backdrop's own colours:
            // 16 colours with a pixel of index 20 give 21 entries, the added ones default Rgb
            // values.
            image.palette.assign(std::max<size_t>({backdrop.colors.size(), size_t{largest} + 1, 1}), Rgb{});
            std::copy(backdrop.colors.begin(), backdrop.colors.end(), image.palette.begin());
            unpacked_.files.push_back({file, WritePng(image)});
            out_ << "\n[[backdrop]]\nname = " << TomlString(naming.name) << "\nfile = " << TomlString(file) << "\n";
            // The PNG's table can be longer than the backdrop's own, so the true count is stated
            // when it is not the default.
            if (backdrop.colors.size() != kDefaultColorCount) out_ << "colors = " << backdrop.colors.size() << "\n";
            WritePlace(out_, naming, "backdrops");
        }
    }

    void CelSets() {
        std::set<std::string> taken;
        for (size_t i = 0; i < resources_.celSets.size(); ++i) {
            const inspect::CelSetEntry& set = resources_.celSets[i];
            const Naming naming = NameOf(resources_.celSetLinks[i], "celset", i, taken);
            celSetNames_.push_back(naming.name);
            if (set.cels.empty()) Refuse(movieName_, *resources_.celSetRecords[i], "its cel set holds no cels");
            // All cels of a set share one palette of kPaletteColors entries: missing colours stay
            // at the default Rgb and surplus ones are cut off.
            std::vector<Rgb> palette(kPaletteColors, Rgb{});
            for (size_t c = 0; c < std::min<size_t>(set.colors.size(), kPaletteColors); ++c) {
                const std::array<uint8_t, 3> color = PlayedColor(set.colors[c]);
                palette[c] = {color[0], color[1], color[2]};
            }
            out_ << "\n[[celset]]\nname = " << TomlString(naming.name) << "\nfiles = [";
            // One cel with an offset is enough to write the list, and then it holds a pair for
            // every cel, so that pair and file match by position.
            bool offsets = false;
            for (size_t c = 0; c < set.cels.size(); ++c) {
                const inspect::CelEntry& cel = set.cels[c];
                const std::string file = "sets/" + std::to_string(i + 1) + "/" + std::to_string(c + 1) + ".png";
                // A cel without a size draws nothing, as a transparent pixel does.
                PngImage image{.width = std::max<uint32_t>(cel.width, 1),
                               .height = std::max<uint32_t>(cel.height, 1),
                               .indexed = true,
                               .indices = cel.pixels,
                               .palette = palette};
                if (image.indices.empty()) image.indices.assign(size_t{image.width} * image.height, 0);
                unpacked_.files.push_back({file, WritePng(image, true)});
                out_ << (c == 0 ? "" : ", ") << TomlString(file);
                offsets = offsets || cel.xOffset != 0 || cel.yOffset != 0;
            }
            out_ << "]\n";
            if (offsets) {
                out_ << "offsets = [";
                for (size_t c = 0; c < set.cels.size(); ++c) {
                    out_ << (c == 0 ? "" : ", ") << "[" << set.cels[c].xOffset << ", " << set.cels[c].yOffset << "]";
                }
                out_ << "]\n";
            }
            WritePlace(out_, naming, "sets");
        }
    }

    void Sounds() {
        std::set<std::string> taken;
        for (size_t i = 0; i < resources_.sounds.size(); ++i) {
            const inspect::SampleEntry& sound = resources_.sounds[i];
            const Naming naming = NameOf(resources_.soundLinks[i], "sound", i, taken);
            soundNames_.push_back(naming.name);
            const std::string file = "sounds/" + std::to_string(i + 1) + ".wav";
            // This rate goes into both the WAV and the description, so the two agree even when the
            // fallback is used.
            const uint32_t rate = sound.rate != 0 ? sound.rate : kFallbackRate;
            unpacked_.files.push_back({file, WriteEightBitWav(sound.data, rate)});
            out_ << "\n[[sound]]\nname = " << TomlString(naming.name) << "\nfile = " << TomlString(file)
                 << "\nrate = " << rate << "\n";
            WritePlace(out_, naming, "sounds");
        }
    }

    void Frame(uint32_t number, const FrameState& frame) {
        // The keys are gathered apart so that a frame with nothing to say gets no table at all.
        std::ostringstream table;
        if (frame.ticks) table << "ticks = " << *frame.ticks << "\n";
        if (frame.backdrop) {
            // The marker for no picture is not an index, so it must be told apart before the name
            // lookup.
            const bool blank = *frame.backdrop == format::kNoBackdropPicture;
            table << "backdrop = " << TomlString(blank ? "none" : backdropNames_[*frame.backdrop]) << "\n";
        }
        if (frame.palette.source == FramePalette::Source::kOwn) {
            table << "palette = " << TomlString(paletteNames_.at(frame.palette.words)) << "\n";
        } else if (frame.palette.otherBackdrop != nullptr) {
            // Only a frame without its own palette gets here, since a palette record clears the
            // note of the other backdrop and is tested first.
            Refuse(movieName_, *frame.palette.otherBackdrop,
                   "frame " + std::to_string(number) +
                       " shows this backdrop with the colours of the one selected before it");
        }
        if (frame.scroll) {
            table << "scroll = { speed = " << frame.scroll->speed << ", max = " << frame.scroll->maxSpeed
                  << ", acceleration = " << frame.scroll->acceleration
                  << ", axis = " << (frame.scroll->axis == 0 ? "\"x\"" : "\"y\"") << " }\n";
        }
        if (frame.cycles) Cycles(table, *frame.cycles);
        Sounds(table, frame);
        Placements(table, frame);
        // A position of 0 means that none of the parts above wrote anything, for example when the
        // cycle slots all hold modes that are left alone.
        if (table.tellp() == 0) return;
        out_ << "\n[[frame]]\nat = " << number << "\n" << table.str();
    }

    std::string Text() const { return out_.str(); }

private:
    static void Cycles(std::ostringstream& table, const std::array<format::CycleSlot, 4>& slots) {
        std::vector<std::string> entries;
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            const format::CycleSlot& cycle = slots[slot];
            // A 0 in the record stops the slot, as 2 does; other modes leave it.
            if (cycle.mode == format::kCycleStop || cycle.mode == 0) {
                entries.push_back("{ slot = " + std::to_string(slot) + ", action = \"stop\" }");
            } else if (cycle.mode == format::kCycleStart) {
                // Indices past 255 are capped: low 10 and high 300 become 10 and 255.
                entries.push_back("{ slot = " + std::to_string(slot) +
                                  ", low = " + std::to_string(std::min(cycle.low, kLargestCycleIndex)) +
                                  ", high = " + std::to_string(std::min(cycle.high, kLargestCycleIndex)) +
                                  ", direction = " + (cycle.reverse != 0 ? "\"down\"" : "\"up\"") + " }");
            }
        }
        if (entries.empty()) return;
        table << "cycle = [";
        for (size_t i = 0; i < entries.size(); ++i) table << (i == 0 ? "" : ", ") << entries[i];
        table << "]\n";
    }

    void Sounds(std::ostringstream& table, const FrameState& frame) const {
        std::vector<std::string> entries;
        for (uint32_t channel = 0; channel < kChannels; ++channel) {
            if (!frame.sounds[channel]) continue;
            const FrameSound& sound = *frame.sounds[channel];
            entries.push_back("{ sample = " + TomlString(soundNames_[sound.sample]) +
                              ", channels = " + std::to_string(channel) + ", volume = " + std::to_string(sound.volume) +
                              ", period = " + std::to_string(sound.period) + " }");
        }
        if (entries.empty()) return;
        table << "sound = [";
        for (size_t i = 0; i < entries.size(); ++i) table << (i == 0 ? "" : ", ") << entries[i];
        table << "]\n";
    }

    void Placements(std::ostringstream& table, const FrameState& frame) const {
        std::vector<std::string> entries;
        for (uint32_t layer = 0; layer < kLayers; ++layer) {
            // The list runs front to back, so the latest placement of a layer is written first: A
            // placed before B gives B, A.
            for (const FramePlacement& placement : frame.layers[layer]) {
                // An origin and a placement can each fit 16 bits while their sum does not: 32000
                // and 1000 give 33000, which is refused.
                if (placement.x < INT16_MIN || placement.x > INT16_MAX || placement.y < INT16_MIN ||
                    placement.y > INT16_MAX) {
                    Refuse(movieName_, *placement.record,
                           "with its origin the cel lies at " + std::to_string(placement.x) + ", " +
                               std::to_string(placement.y) + ", beyond the ±32767 of one placement");
                }
                entries.push_back("{ set = " + TomlString(celSetNames_[placement.set]) +
                                  ", cel = " + std::to_string(placement.cel) + ", x = " + std::to_string(placement.x) +
                                  ", y = " + std::to_string(placement.y) + ", layer = " + std::to_string(layer) + " }");
            }
        }
        if (entries.empty()) return;
        table << "cels = [\n";
        for (const std::string& entry : entries) table << "  " << entry << ",\n";
        table << "]\n";
    }

    const std::string& movieName_;
    const Resources& resources_;
    UnpackedMovie& unpacked_;
    std::ostringstream out_;
    std::map<std::array<uint16_t, 32>, std::string> paletteNames_;
    std::vector<std::string> backdropNames_, celSetNames_, soundNames_;
};

Resources GatherResources(const std::string& movieName, const format::MovieRecords& records,
                          const inspect::Inspection& contents) {
    Resources resources{contents.backdrops, contents.celSets, contents.samples, {}, {}, {}, {}, {}};
    // Numbers count per kind in record order: backdrop, cel set, backdrop get 0, 0 and 1.
    std::array<uint32_t, 3> numbers{};
    for (const format::MovieRecord& record : records.records) {
        const auto* file = std::get_if<format::FileRecordFields>(&record.fields);
        if (file == nullptr) continue;
        std::optional<format::LinkedReference> link;
        uint32_t& number = numbers[static_cast<size_t>(file->kind)];
        // An embedded file gets no link and so later takes its name from its kind and number. The
        // number must be read before it is incremented.
        if (!file->embedded) link = format::LinkedReference{file->kind, number, file->path, file->name, record.offset};
        ++number;
        switch (file->kind) {
            case format::ResourceKind::kBackdrop:
                resources.backdropRecords.push_back(&record);
                resources.backdropLinks.push_back(link);
                break;
            case format::ResourceKind::kCelSet:
                resources.celSetRecords.push_back(&record);
                resources.celSetLinks.push_back(link);
                break;
            case format::ResourceKind::kSound: resources.soundLinks.push_back(link); break;
        }
    }
    // The plugin makes one resource of every file record it reads.
    if (resources.backdropLinks.size() != contents.backdrops.size() ||
        resources.celSetLinks.size() != contents.celSets.size() ||
        resources.soundLinks.size() != contents.samples.size()) {
        // The writer indexes the links and records by the numbers of the loaded resources, so
        // lists of unequal length would be read past their ends.
        throw AuthoringError({movieName, {}, "its records name other resources than the plugin loaded"});
    }
    return resources;
}

}  // namespace

// contents must be the inspection of this same movie, because records and loaded resources are
// matched by position alone.
UnpackedMovie UnpackMovie(std::span<const uint8_t> movie, const std::string& movieName,
                          const inspect::Inspection& contents) {
    if (!contents.opened) throw AuthoringError({movieName, {}, contents.error});
    const format::MovieRecords records = format::ReadMovieRecords(movie);
    if (records.end != format::RecordsEnd::kEndRecord && records.end != format::RecordsEnd::kEndOfFile) {
        throw AuthoringError(
            {movieName, {}, "the records cannot be read past byte " + std::to_string(records.endOffset)});
    }
    const Resources resources = GatherResources(movieName, records, contents);
    RecordReplay replay(movieName, resources);
    // All records are applied before any frame is written, because a later record can select an
    // earlier frame again and change it.
    for (const format::MovieRecord& record : records.records) replay.Apply(record);

    UnpackedMovie unpacked;
    DescriptionWriter writer(movieName, resources, unpacked);
    writer.Header(records.magic, replay.frameCount());
    writer.Palettes(replay.frames());
    writer.Backdrops();
    writer.CelSets();
    writer.Sounds();
    // Index 0 holds no numbered frame and is skipped; frames run from 1 to the count inclusive.
    for (uint32_t frame = 1; frame <= replay.frameCount(); ++frame) writer.Frame(frame, replay.frames()[frame]);
    unpacked.description = writer.Text();
    return unpacked;
}

}  // namespace flickwright::authoring

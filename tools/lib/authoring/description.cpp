/*
 * Reads a TOML text into a Description, or throws an AuthoringError that carries the file and
 * position of the first fault. The text is scanned for characters the parser cannot handle, then
 * parsed, then read one kind of table at a time, resources before frames, because names are turned
 * into numbers as they are met. Tables are read through Fields objects, which remember the keys
 * asked for, so each reader has to end with Finish(). Doubtful values that are still accepted go
 * to the caller's warnings. The last functions convert colours, times, sample rates and pitches.
 */
#include "authoring/description.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <toml++/toml.h>

#include "authoring/amiga_fields.h"

namespace flickwright::authoring {

namespace {

constexpr uint32_t kMaxFrames = 65535;
// In ticks of 20 ms; shorter times are accepted with a warning.
constexpr uint32_t kShortestTicks = 6;
// Half the Amiga PAL clock divided by an audio period gives samples per second.
constexpr double kPalClock = 7093789.2;
// Cel positions are 16-bit in the file; anything far outside is a mistake.
constexpr double kFarthestPosition = 1 << 20;
constexpr int32_t kDefaultRootNote = 4 * 12;  // C4

SourcePosition PositionOf(const toml::source_region& region) {
    return {static_cast<uint32_t>(region.begin.line), static_cast<uint32_t>(region.begin.column)};
}

SourcePosition PositionOf(const toml::node& node) { return PositionOf(node.source()); }

// The reader's context: the file, for messages, and where warnings go.
struct Context {
    // Both are references, so a Context must not outlive the file name and the list given to
    // ReadDescription.
    const std::string& file;
    Warnings& warnings;

    // Throws, so reading ends at the first error. Callers rely on it not to return: they
    // dereference pointers and optionals right after their checks.
    [[noreturn]] void Fail(SourcePosition position, std::string message) const {
        throw AuthoringError({file, position, std::move(message)});
    }
    void Warn(SourcePosition position, std::string message) const {
        warnings.push_back({file, position, "warning: " + std::move(message)});
    }
};

// The keys of one table, read one by one. Finish() refuses every key that
// was not read, so that a misspelt key never goes unnoticed.
class Fields {
public:
    Fields(const toml::table& table, std::string what, const Context& context)
        : table_(table), what_(std::move(what)), context_(context) {}

    const std::string& what() const { return what_; }
    const Context& context() const { return context_; }
    SourcePosition position() const { return PositionOf(table_); }

    // Marks the key as read even when it is absent. Calling it again just to get the node for a
    // message does no harm.
    const toml::node* Find(std::string_view key) {
        read_.insert(std::string(key));
        return table_.get(key);
    }
    // Does not mark the key as read: a key that is only tested with Has is still refused by
    // Finish.
    bool Has(std::string_view key) const { return table_.contains(key); }

    [[noreturn]] void Fail(const toml::node& node, std::string message) const {
        context_.Fail(PositionOf(node), std::move(message));
    }

    // Absent and wrong are kept apart: a missing key gives an empty optional for the caller to
    // judge, while a value of another type throws.
    std::optional<std::string> String(std::string_view key) {
        const toml::node* node = Find(key);
        if (node == nullptr) return std::nullopt;
        const auto* text = node->as_string();
        if (text == nullptr) Fail(*node, Quoted(key) + " in " + what_ + " takes a text in quotes");
        return text->get();
    }
    std::string RequiredString(std::string_view key) {
        std::optional<std::string> text = String(key);
        if (!text) context_.Fail(position(), what_ + " needs " + Quoted(key));
        return *text;
    }

    std::optional<int64_t> Integer(std::string_view key, int64_t low, int64_t high) {
        const toml::node* node = Find(key);
        if (node == nullptr) return std::nullopt;
        return IntegerOf(*node, key, low, high);
    }
    // Both bounds are allowed values. The check is done in 64 bits, so callers can narrow the
    // result to a type that holds their range without losing anything.
    int64_t IntegerOf(const toml::node& node, std::string_view key, int64_t low, int64_t high) const {
        const auto* number = node.as_integer();
        if (number == nullptr) Fail(node, Quoted(key) + " in " + what_ + " takes a whole number");
        const int64_t value = number->get();
        if (value < low || value > high) {
            Fail(node, Quoted(key) + " is " + std::to_string(value) + "; it must be from " + std::to_string(low) +
                           " to " + std::to_string(high));
        }
        return value;
    }

    std::optional<double> Number(std::string_view key) {
        const toml::node* node = Find(key);
        if (node == nullptr) return std::nullopt;
        std::optional<double> value;
        // A whole number is taken as well, so x = 3 and x = 3.0 mean the same.
        if (const auto* integer = node->as_integer()) value = static_cast<double>(integer->get());
        if (const auto* floating = node->as_floating_point()) value = floating->get();
        // TOML has nan and inf, so finiteness is tested; a NaN would slip through the comparison
        // with the limit.
        if (!value || !std::isfinite(*value) || std::fabs(*value) > kFarthestPosition) {
            Fail(*node, Quoted(key) + " in " + what_ + " takes a number within ±" +
                            std::to_string(static_cast<int64_t>(kFarthestPosition)));
        }
        return value;
    }

    std::optional<bool> Boolean(std::string_view key) {
        const toml::node* node = Find(key);
        if (node == nullptr) return std::nullopt;
        const auto* flag = node->as_boolean();
        if (flag == nullptr) Fail(*node, Quoted(key) + " in " + what_ + " takes true or false");
        return flag->get();
    }

    const toml::array* Array(std::string_view key) {
        const toml::node* node = Find(key);
        if (node == nullptr) return nullptr;
        const auto* array = node->as_array();
        if (array == nullptr) Fail(*node, Quoted(key) + " in " + what_ + " takes a list in [ ]");
        return array;
    }

    // A pair of whole numbers written [a, b].
    std::optional<std::array<int64_t, 2>> Pair(std::string_view key, int64_t low, int64_t high) {
        const toml::array* array = Array(key);
        if (array == nullptr) return std::nullopt;
        // With the size settled, get(0) and get(1) exist. Both numbers share one range and may
        // come in any order; a caller that needs low below high checks that itself, as the wrap
        // keys do.
        if (array->size() != 2) Fail(*array, Quoted(key) + " in " + what_ + " takes two numbers, [a, b]");
        return std::array<int64_t, 2>{IntegerOf(*array->get(0), key, low, high),
                                      IntegerOf(*array->get(1), key, low, high)};
    }

    // Call it last, after every optional key has been asked for. A key that was not read by then
    // is an error, even one that another variant of the same table would take.
    void Finish() const {
        for (const auto& [key, node] : table_) {
            if (read_.count(std::string(key.str())) == 0) {
                context_.Fail(PositionOf(key.source()), "unknown key " + Quoted(key.str()) + " in " + what_);
            }
        }
    }

private:
    // The table is part of the parsed tree, which has to outlive this object.
    const toml::table& table_;
    std::string what_;
    const Context& context_;
    std::set<std::string> read_;
};

const toml::table& TableOf(const toml::node& node, const std::string& what, const Context& context) {
    const auto* table = node.as_table();
    if (table == nullptr) context.Fail(PositionOf(node), what + " must be a table");
    return *table;
}

// The tables of an array of tables ([[kind]]).
std::vector<const toml::table*> TablesOf(const toml::table& root, std::string_view key, const Context& context) {
    // The pointers lead into the parsed tree, so root must stay alive and unchanged while they are
    // used.
    std::vector<const toml::table*> tables;
    const toml::node* node = root.get(key);
    // A kind that does not occur is no error and gives an empty list.
    if (node == nullptr) return tables;
    const auto* array = node->as_array();
    if (array == nullptr) {
        context.Fail(PositionOf(*node), Quoted(key) + " lists tables: write each as [[" + std::string(key) + "]]");
    }
    for (const toml::node& element : *array) tables.push_back(&TableOf(element, Quoted(key) + " entry", context));
    return tables;
}

// Names of one kind of resource, for looking them up from frames.
class NameIndex {
public:
    explicit NameIndex(std::string kind) : kind_(std::move(kind)) {}

    void Add(const std::string& name, SourcePosition position, const Context& context) {
        // The size before the insertion becomes the number, so names count up from 0 in the order
        // they are added. That matches the table's place in the Description's list as long as each
        // Add is followed by one push_back in the same order. Names that differ only in case are
        // different names.
        if (!numbers_.emplace(name, static_cast<uint32_t>(numbers_.size())).second) {
            context.Fail(position, "a second " + kind_ + " named " + Quoted(name));
        }
    }
    uint32_t Find(const std::string& name, const toml::node& node, const Context& context) const {
        const auto found = numbers_.find(name);
        if (found == numbers_.end()) context.Fail(PositionOf(node), "no " + kind_ + " named " + Quoted(name));
        return found->second;
    }
    bool empty() const { return numbers_.empty(); }

private:
    std::string kind_;
    std::map<std::string, uint32_t> numbers_;
};

// Filled by the resource readers and searched by the tables read after them, so a lookup sees only
// names that were added before it.
struct Names {
    NameIndex palettes{"palette"};
    NameIndex backdrops{"backdrop"};
    NameIndex celSets{"cel set"};
    NameIndex sounds{"sound"};
};

// A name that also becomes a file name on an Amiga volume.
std::string ReadName(Fields& fields) {
    const std::string name = fields.RequiredString("name");
    const std::string fault = AmigaFileNameFault(name);
    if (!fault.empty()) fields.Fail(*fields.Find("name"), "the name " + Quoted(name) + " " + fault);
    return name;
}

// The key must be present, which callers establish with Has beforehand, because the name and its
// node are dereferenced directly.
uint32_t LookUp(Fields& fields, std::string_view key, const NameIndex& names) {
    const std::optional<std::string> name = fields.String(key);
    return names.Find(*name, *fields.Find(key), fields.context());
}

AmigaPlace ReadPlace(Fields& fields, std::string_view defaultDirectories) {
    // Volume and path default separately: a sound that gives neither goes to "FW" and "sounds",
    // and one that gives only volume = "Work" goes to "Work" and "sounds".
    AmigaPlace place{fields.String("volume").value_or("FW"),
                     fields.String("path").value_or(std::string(defaultDirectories))};
    const std::string fault = AmigaPlaceFault(place.volume, place.directories);
    if (!fault.empty()) {
        // The two are judged together, so the message points at the path if there is one, else at
        // the volume, and at the whole table when both are defaults.
        const toml::node* node = fields.Find(fields.Has("path") ? "path" : "volume");
        if (node != nullptr) fields.Fail(*node, fault);
        fields.context().Fail(fields.position(), fault);
    }
    return place;
}

SourceFile ReadFileKey(Fields& fields, std::string_view key) {
    const std::optional<std::string> path = fields.String(key);
    if (!path) fields.context().Fail(fields.position(), fields.what() + " needs " + Quoted(key));
    const toml::node& node = *fields.Find(key);
    const std::string fault = RelativePathFault(*path);
    if (!fault.empty()) fields.Fail(node, "the file " + Quoted(*path) + " " + fault);
    return {*path, PositionOf(node)};
}

uint16_t ColorWordOf(const toml::node& node, const Fields& fields) {
    const auto* text = node.as_string();
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // The length is tested before the first character is looked at, and the digits before they are
    // converted, so the indexing stays in range and std::stoi does not throw.
    if (text == nullptr || text->get().size() != 7 || text->get()[0] != '#' ||
        !std::all_of(text->get().begin() + 1, text->get().end(), isHex)) {
        fields.Fail(node, "a colour is written \"#rrggbb\"");
    }
    const auto component = [&](size_t at) {
        return static_cast<uint8_t>(std::stoi(text->get().substr(at, 2), nullptr, 16));
    };
    // For "#ff8000" the parts start at 1, 3 and 5: 255, 128 and 0, which round to the word 0xF80.
    return AmigaColorWord(component(1), component(3), component(5));
}

PaletteTable ReadPalette(const toml::table& table, Names& names, const Context& context) {
    Fields fields(table, "a palette", context);
    // A palette's name is not held to the rules for Amiga file names, unlike the names read with
    // ReadName.
    PaletteTable palette{.name = fields.RequiredString("name"), .position = fields.position()};
    names.palettes.Add(palette.name, palette.position, context);
    const toml::array* colors = fields.Array("colors");
    if (colors == nullptr) context.Fail(palette.position, "a palette needs \"colors\", a list of 32 \"#rrggbb\"");
    // The loop below relies on this count, because get(i) returns null past the end.
    if (colors->size() != kPaletteColors) {
        fields.Fail(*colors, "a palette has 32 colours, not " + std::to_string(colors->size()));
    }
    for (size_t i = 0; i < kPaletteColors; ++i) palette.colorWords[i] = ColorWordOf(*colors->get(i), fields);
    fields.Finish();
    return palette;
}

std::optional<uint32_t> ReadPictureColors(Fields& fields, const Names& names, std::optional<uint32_t>& palette) {
    if (fields.Has("palette")) palette = LookUp(fields, "palette", names.palettes);
    const std::optional<int64_t> count = fields.Integer("colors", 0, 256);
    return count ? std::optional<uint32_t>(static_cast<uint32_t>(*count)) : std::nullopt;
}

BackdropTable ReadBackdrop(const toml::table& table, Names& names, const Context& context) {
    Fields fields(table, "a backdrop", context);
    BackdropTable backdrop{.name = ReadName(fields), .position = fields.position()};
    names.backdrops.Add(backdrop.name, backdrop.position, context);
    backdrop.file = ReadFileKey(fields, "file");
    backdrop.colorCount = ReadPictureColors(fields, names, backdrop.palette);
    backdrop.place = ReadPlace(fields, "backdrops");
    fields.Finish();
    return backdrop;
}

CelSetTable ReadCelSet(const toml::table& table, Names& names, const Context& context) {
    Fields fields(table, "a cel set", context);
    CelSetTable set{.name = ReadName(fields), .position = fields.position()};
    names.celSets.Add(set.name, set.position, context);
    if (fields.Has("files") == fields.Has("sheet")) {
        context.Fail(set.position, "a cel set takes either \"files\" (one picture per cel) or \"sheet\" and \"cell\"");
    }
    if (const toml::array* files = fields.Array("files")) {
        if (files->empty()) fields.Fail(*files, "a cel set needs at least one picture");
        for (const toml::node& file : *files) {
            const auto* path = file.as_string();
            if (path == nullptr) fields.Fail(file, "\"files\" lists file names in quotes");
            const std::string fault = RelativePathFault(path->get());
            if (!fault.empty()) fields.Fail(file, "the file " + Quoted(path->get()) + " " + fault);
            set.files.push_back({path->get(), PositionOf(file)});
        }
    } else {
        set.sheet = ReadFileKey(fields, "sheet");
        // "cell" and "count" are asked for only in this branch, so Finish refuses them beside
        // "files".
        const std::optional<std::array<int64_t, 2>> cell = fields.Pair("cell", 1, 65535);
        if (!cell) context.Fail(set.position, "a cel sheet needs \"cell\", the [width, height] of one cel");
        set.cellWidth = static_cast<uint32_t>((*cell)[0]);
        set.cellHeight = static_cast<uint32_t>((*cell)[1]);
        if (const std::optional<int64_t> count = fields.Integer("count", 1, 65535)) {
            set.cellCount = static_cast<uint32_t>(*count);
        }
    }
    if (const toml::array* offsets = fields.Array("offsets")) {
        set.offsetsPosition = PositionOf(*offsets);
        for (const toml::node& offset : *offsets) {
            const auto* pair = offset.as_array();
            if (pair == nullptr || pair->size() != 2) fields.Fail(offset, "each offset is written [x, y]");
            set.offsets.push_back({static_cast<int16_t>(fields.IntegerOf(*pair->get(0), "offsets", -32768, 32767)),
                                   static_cast<int16_t>(fields.IntegerOf(*pair->get(1), "offsets", -32768, 32767))});
        }
    }
    // Asked for only to refuse it with a clearer message than the unknown key error from Finish.
    std::optional<uint32_t> unusedCount = ReadPictureColors(fields, names, set.palette);
    if (unusedCount) fields.Fail(*fields.Find("colors"), "cels always have 32 colours; \"colors\" is for backdrops");
    set.place = ReadPlace(fields, "sets");
    fields.Finish();
    return set;
}

// A note name: a letter A to G, an optional # or b, and an octave from 0 to
// 9 ("C4" is middle C), in semitones from C0; -1 when it is none.
int32_t ParseNote(std::string_view text) {
    // A letter's place in kLetters picks its semitone from kSemitones. Lower-case letters are
    // accepted too.
    static constexpr std::string_view kLetters = "CDEFGAB";
    static constexpr std::array<int32_t, 7> kSemitones = {0, 2, 4, 5, 7, 9, 11};
    if (text.size() < 2 || text.size() > 3) return -1;
    const size_t letter = kLetters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    if (letter == std::string_view::npos) return -1;
    int32_t semitone = kSemitones[letter];
    size_t at = 1;
    if (text.size() == 3) {
        // A "b" is a flat only in the middle of three characters: "b4" is the note B, and "Bb"
        // fails at the octave test below.
        if (text[1] == '#')
            ++semitone;
        else if (text[1] == 'b')
            --semitone;
        else
            return -1;
        at = 2;
    }
    if (text[at] < '0' || text[at] > '9') return -1;
    // "C4" gives 48 and "F#3" gives 6 + 36 = 42. An accidental may cross the octave: "Cb4" is 47,
    // the same as "B3". "Cb0" would be -1, the mark for no note, so it is raised to 0.
    return std::max(0, semitone + 12 * (text[at] - '0'));
}

// Gives one entry for each word, an empty one for a rest: "C4 - E4" becomes 48, empty, 52. A fault
// is reported at the start of the text, with the word in the message.
std::vector<std::optional<int32_t>> ParseNotes(const toml::node& node, const Fields& fields) {
    const auto* text = node.as_string();
    if (text == nullptr) fields.Fail(node, "\"notes\" is a text of note names such as \"C4 E4 G4 - C5\"");
    std::vector<std::optional<int32_t>> notes;
    size_t start = 0;
    const std::string& all = text->get();
    // Notes are separated by spaces or line breaks, so a tune can be laid
    // out in bars over several lines.
    static constexpr std::string_view kSpace = " \t\r\n";
    while (start < all.size()) {
        if (kSpace.find(all[start]) != std::string_view::npos) {
            ++start;
            continue;
        }
        // The last word may have no separator after it; find_first_of then gives npos, and the
        // size takes its place.
        const size_t end = std::min(all.find_first_of(kSpace, start), all.size());
        const std::string_view word = std::string_view(all).substr(start, end - start);
        if (word == "-") {
            notes.emplace_back();
            start = end;
            continue;
        }
        const int32_t note = ParseNote(word);
        if (note < 0) {
            fields.Fail(node, Quoted(word) +
                                  " is no note: write a letter A to G, an optional # or b and an octave "
                                  "0 to 9 (\"C4\", \"F#3\"), or \"-\" for a rest");
        }
        notes.emplace_back(note);
        start = end;
    }
    // Reached by an empty text or one of blanks only; a text of rests alone has entries and
    // passes.
    if (notes.empty()) fields.Fail(node, "\"notes\" names no note");
    return notes;
}

uint16_t ReadChannelMask(Fields& fields) {
    const toml::node* node = fields.Find("channels");
    // Without the key the sound goes to channel 0, which is bit 0.
    if (node == nullptr) return 1;
    if (node->is_integer()) return static_cast<uint16_t>(1u << fields.IntegerOf(*node, "channels", 0, kChannels - 1));
    const auto* list = node->as_array();
    if (list == nullptr || list->empty()) fields.Fail(*node, "\"channels\" takes a channel 0 to 3 or a list of them");
    // One bit for each channel: [0, 3] gives 1 | 8 = 9, and a channel listed twice changes
    // nothing.
    uint16_t mask = 0;
    for (const toml::node& channel : *list)
        mask |= static_cast<uint16_t>(1u << fields.IntegerOf(channel, "channels", 0, kChannels - 1));
    return mask;
}

SoundCue ReadSoundCue(const toml::table& table, const Names& names, const Context& context, bool inRange) {
    Fields fields(table, "a sound start", context);
    SoundCue cue{.position = fields.position()};
    if (!fields.Has("sample")) context.Fail(cue.position, "a sound start needs \"sample\", the name of a sound");
    cue.sample = LookUp(fields, "sample", names.sounds);
    cue.channelMask = ReadChannelMask(fields);
    cue.volume = static_cast<uint16_t>(fields.Integer("volume", 0, 255).value_or(64));
    // Adds up booleans, so the sum is how many of the three keys are present. None at all is
    // allowed.
    const int pitches = fields.Has("period") + fields.Has("note") + fields.Has("notes");
    if (pitches > 1) context.Fail(cue.position, "a sound start takes one of \"period\", \"note\" and \"notes\"");
    if (const std::optional<int64_t> period = fields.Integer("period", 1, 65535)) {
        cue.period = static_cast<uint16_t>(*period);
    }
    if (const toml::node* note = fields.Find("note")) {
        cue.notes = ParseNotes(*note, fields);
        if (cue.notes.size() != 1) fields.Fail(*note, "\"note\" names one note; a sequence goes in \"notes\"");
    }
    if (const toml::node* notes = fields.Find("notes")) cue.notes = ParseNotes(*notes, fields);
    if (const toml::node* every = fields.Find("every")) {
        // "every" is looked for even outside a range, so that it gets this message and not the one
        // for unknown keys.
        if (!inRange) fields.Fail(*every, "\"every\" repeats a sound over a range of frames (\"from\" and \"to\")");
        cue.every = static_cast<uint32_t>(fields.IntegerOf(*every, "every", 1, kMaxFrames));
    }
    fields.Finish();
    return cue;
}

CycleSettings ReadCycle(const toml::table& table, const Context& context) {
    Fields fields(table, "a colour cycle", context);
    CycleSettings cycle;
    const std::optional<int64_t> slot = fields.Integer("slot", 0, kCycleSlots - 1);
    if (!slot) context.Fail(fields.position(), "a colour cycle needs \"slot\", 0 to 3");
    cycle.slot = static_cast<uint16_t>(*slot);
    const std::optional<std::string> action = fields.String("action");
    // The spelling is checked before the comparison below, where any text but "start" would count
    // as a stop.
    if (action && *action != "start" && *action != "stop") {
        fields.Fail(*fields.Find("action"), "\"action\" is \"start\" or \"stop\"");
    }
    cycle.start = action.value_or("start") == "start";
    // A stop takes only "slot" and "action": the other keys are not asked for then, so Finish
    // refuses them.
    if (cycle.start) {
        const std::optional<int64_t> low = fields.Integer("low", 0, 255);
        const std::optional<int64_t> high = fields.Integer("high", 0, 255);
        if (!low || !high) context.Fail(fields.position(), "a colour cycle that starts needs \"low\" and \"high\"");
        // Such a range takes its slot but never turns, which stops the
        // slot's earlier range: allowed, and said.
        if (*low >= *high)
            context.Warn(PositionOf(*fields.Find("high")),
                         "a cycle whose \"high\" is not above its \"low\" never turns");
        cycle.low = static_cast<uint16_t>(*low);
        cycle.high = static_cast<uint16_t>(*high);
        const std::optional<std::string> direction = fields.String("direction");
        if (direction && *direction != "up" && *direction != "down") {
            fields.Fail(*fields.Find("direction"), "\"direction\" is \"up\" or \"down\"");
        }
        cycle.reverse = direction.value_or("up") == "down";
    }
    fields.Finish();
    return cycle;
}

CelTrack ReadCelTrack(const toml::table& table, const Names& names, const Context& context, bool inRange) {
    Fields fields(table, "a cel placement", context);
    CelTrack track;
    if (!fields.Has("set")) context.Fail(fields.position(), "a cel placement needs \"set\", the name of a cel set");
    track.set = LookUp(fields, "set", names.celSets);
    if (fields.Has("cel") == fields.Has("cels")) {
        context.Fail(fields.position(), "a cel placement takes \"cel\" (a number from 1) or \"cels\" (a list of them)");
    }
    // Cels are numbered from 1. Whether the set holds that many is not checked here; celPosition
    // records where the numbers stand.
    if (const toml::node* cel = fields.Find("cel")) {
        track.celPosition = PositionOf(*cel);
        track.cels.push_back(static_cast<uint16_t>(fields.IntegerOf(*cel, "cel", 1, 65535)));
    }
    if (const toml::array* cels = fields.Array("cels")) {
        track.celPosition = PositionOf(*cels);
        if (cels->empty()) fields.Fail(*cels, "\"cels\" lists at least one cel");
        for (const toml::node& cel : *cels)
            track.cels.push_back(static_cast<uint16_t>(fields.IntegerOf(cel, "cels", 1, 65535)));
    }
    track.x = fields.Number("x").value_or(0);
    track.y = fields.Number("y").value_or(0);
    track.layer = static_cast<uint16_t>(fields.Integer("layer", 0, kLayers - 1).value_or(0));
    // Called before these keys are read, so that one without meaning for a single frame is refused
    // with a reason.
    const auto motionKey = [&](std::string_view key) {
        if (!inRange && fields.Has(key)) {
            fields.Fail(*fields.Find(key),
                        Quoted(key) + " moves or animates a cel over a range of frames (\"from\" and \"to\")");
        }
    };
    for (std::string_view key : {"dx", "dy", "hold", "wrap_x", "wrap_y"}) motionKey(key);
    track.dx = fields.Number("dx").value_or(0);
    track.dy = fields.Number("dy").value_or(0);
    track.hold = static_cast<uint32_t>(fields.Integer("hold", 1, kMaxFrames).value_or(1));
    const auto wrap = [&](std::string_view key) -> std::optional<std::array<int32_t, 2>> {
        const auto pair = fields.Pair(key, -32768, 32767);
        if (!pair) return std::nullopt;
        // Equal ends are refused too, which keeps the distance from low to high at least 1.
        if ((*pair)[0] >= (*pair)[1])
            fields.Fail(*fields.Find(key), Quoted(key) + " is [low, high] with low below high");
        return std::array<int32_t, 2>{static_cast<int32_t>((*pair)[0]), static_cast<int32_t>((*pair)[1])};
    };
    track.wrapX = wrap("wrap_x");
    track.wrapY = wrap("wrap_y");
    fields.Finish();
    return track;
}

ScrollSettings ReadScroll(const toml::node& node, const Context& context) {
    Fields fields(TableOf(node, "\"scroll\"", context), "a scroll", context);
    ScrollSettings scroll;
    scroll.speed = static_cast<int16_t>(fields.Integer("speed", -32768, 32767).value_or(0));
    // Falls back to the speed just read, so "speed" has to come first: with speed = 4 alone,
    // maxSpeed is 4 too.
    scroll.maxSpeed = static_cast<int16_t>(fields.Integer("max", -32768, 32767).value_or(scroll.speed));
    scroll.acceleration = static_cast<int16_t>(fields.Integer("acceleration", -32768, 32767).value_or(0));
    const std::optional<std::string> axis = fields.String("axis");
    if (axis && *axis != "x" && *axis != "y") fields.Fail(*fields.Find("axis"), "\"axis\" is \"x\" or \"y\"");
    scroll.vertical = axis.value_or("x") == "y";
    fields.Finish();
    return scroll;
}

// Calls read for each table in the list, in the order written; a missing key means no calls.
template <typename Read>
void ForEachTable(Fields& fields, std::string_view key, Read read) {
    const toml::array* list = fields.Array(key);
    if (list == nullptr) return;
    for (const toml::node& element : *list) read(TableOf(element, "each entry of " + Quoted(key), fields.context()));
}

void ReadFrameNumbers(Fields& fields, FrameTable& frame) {
    const bool single = fields.Has("at");
    // With "at", neither "from" nor "to" may appear; without it, at least one must. A lone "from"
    // or "to" is caught further down.
    if (single == (fields.Has("from") || fields.Has("to"))) {
        fields.context().Fail(frame.position,
                              "a frame table takes \"at\" (one frame) or \"from\" and \"to\" (a range)");
    }
    if (single) {
        // A single frame is a range of one: at = 5 gives first and last 5. The optional is filled
        // because Has found the key.
        frame.first = frame.last = static_cast<uint32_t>(*fields.Integer("at", 1, kMaxFrames));
        return;
    }
    const std::optional<int64_t> from = fields.Integer("from", 1, kMaxFrames);
    const std::optional<int64_t> to = fields.Integer("to", 1, kMaxFrames);
    if (!from || !to) fields.context().Fail(frame.position, "a range of frames needs both \"from\" and \"to\"");
    if (*to < *from) fields.Fail(*fields.Find("to"), "\"to\" comes before \"from\"");
    frame.first = static_cast<uint32_t>(*from);
    frame.last = static_cast<uint32_t>(*to);
}

void ReadDisplayTime(Fields& fields, FrameTable& frame) {
    if (fields.Has("ticks") && fields.Has("ms")) {
        fields.context().Fail(frame.position, "a frame's display time is \"ticks\" or \"ms\", not both");
    }
    std::optional<uint32_t> ticks;
    const toml::node* node = nullptr;
    if (const std::optional<int64_t> given = fields.Integer("ticks", 0, 65535)) {
        ticks = static_cast<uint32_t>(*given);
        node = fields.Find("ticks");
    }
    // The largest value, 1310700 ms, is 65535 ticks and so still fits 16 bits.
    if (const std::optional<int64_t> ms = fields.Integer("ms", 0, 65535 * 20)) {
        ticks = TicksOfMilliseconds(static_cast<uint32_t>(*ms));
        node = fields.Find("ms");
    }
    if (!ticks) return;
    // A warning only: the ticks are stored as given. ms = 100 becomes 5 and is warned about, while
    // ms = 110 rounds up to 6 and is not. node is set whenever ticks is.
    if (*ticks < kShortestTicks) {
        fields.context().Warn(PositionOf(*node), "a display time under 6 ticks (120 ms) plays as 6 ticks");
    }
    frame.ticks = static_cast<uint16_t>(*ticks);
}

FrameTable ReadFrame(const toml::table& table, const Names& names, const Context& context) {
    Fields fields(table, "a frame table", context);
    FrameTable frame{.position = fields.position()};
    ReadFrameNumbers(fields, frame);
    // from = 7 with to = 7 does not count as a range, so "every", "dx" and the other motion keys
    // are refused there just as they are beside "at".
    const bool inRange = frame.last > frame.first;
    ReadDisplayTime(fields, frame);
    if (const std::optional<std::string> backdrop = fields.String("backdrop")) {
        // "none" is tested before the lookup, so it means no backdrop even if a backdrop bears
        // that name.
        frame.backdrop =
            *backdrop == "none" ? kNoBackdrop : names.backdrops.Find(*backdrop, *fields.Find("backdrop"), context);
    }
    if (fields.Has("palette")) frame.palette = LookUp(fields, "palette", names.palettes);
    if (const toml::node* scroll = fields.Find("scroll")) frame.scroll = ReadScroll(*scroll, context);
    ForEachTable(fields, "cycle", [&](const toml::table& cycle) {
        frame.cycles.push_back(ReadCycle(cycle, context));
        // Compares the newest cycle with each earlier one; i + 1 < size() leaves out the newest
        // itself.
        for (size_t i = 0; i + 1 < frame.cycles.size(); ++i) {
            if (frame.cycles[i].slot == frame.cycles.back().slot) {
                context.Fail(PositionOf(cycle), "cycle slot " + std::to_string(frame.cycles.back().slot) +
                                                    " is set twice in one frame table");
            }
        }
    });
    ForEachTable(fields, "sound",
                 [&](const toml::table& cue) { frame.sounds.push_back(ReadSoundCue(cue, names, context, inRange)); });
    ForEachTable(fields, "cels",
                 [&](const toml::table& cel) { frame.cels.push_back(ReadCelTrack(cel, names, context, inRange)); });
    fields.Finish();
    return frame;
}

void ReadMovieTable(const toml::table& root, Description& description, const Context& context) {
    const toml::node* node = root.get("movie");
    if (node == nullptr) return;
    Fields fields(TableOf(*node, "[movie]", context), "[movie]", context);
    if (const std::optional<std::string> magic = fields.String("magic")) {
        if (*magic != "Flickwright" && *magic != "Vignettiser") {
            fields.Fail(*fields.Find("magic"), "\"magic\" is \"Flickwright\" or \"Vignettiser\"");
        }
        // Stored with an "x" in front: "Flickwright" becomes "xFlickwright". Without the key the
        // Description keeps its initial magic.
        description.magic = "x" + *magic;
    }
    if (const std::optional<int64_t> frames = fields.Integer("frames", 0, kMaxFrames)) {
        description.frameCount = static_cast<uint32_t>(*frames);
    }
    fields.Finish();
}

// Does for the root what Finish does for other tables, but against a fixed list, since the root is
// not read through Fields. A new kind of table has to be added here too.
void CheckTopLevelKeys(const toml::table& root, const Context& context) {
    static const std::set<std::string> kKeys = {"movie", "palette", "backdrop", "celset", "sound", "frame"};
    for (const auto& [key, node] : root) {
        if (kKeys.count(std::string(key.str())) == 0) {
            context.Fail(PositionOf(key.source()), "unknown key " + Quoted(key.str()) +
                                                       " (a description holds [movie], [[palette]], [[backdrop]], "
                                                       "[[celset]], [[sound]] and [[frame]])");
        }
    }
}

// The movie's length: as given, or up to the last frame a table reaches.
void SettleFrameCount(const toml::table& root, Description& description, const Context& context) {
    // Stays 0 without frame tables, which makes a movie of 0 frames if no length is given.
    uint32_t lastReached = 0;
    for (const FrameTable& frame : description.frames) lastReached = std::max(lastReached, frame.last);
    const toml::node* movie = root.get("movie");
    // The tree is asked again because frameCount alone does not say whether the key was given.
    const bool given = movie != nullptr && movie->as_table() != nullptr && movie->as_table()->contains("frames");
    if (!given) {
        description.frameCount = lastReached;
        return;
    }
    for (const FrameTable& frame : description.frames) {
        // A given length is never stretched: with frames = 10, a table that reaches frame 11 is an
        // error, and with frames = 0 every frame table is.
        if (frame.last > description.frameCount) {
            context.Fail(frame.position, "frame " + std::to_string(frame.last) + " is past the movie's " +
                                             std::to_string(description.frameCount) + " frames");
        }
    }
}

// Debian's toml++ (3.3) reaches an unreachable point, undefined behaviour,
// when it asks whether some characters above U+009F are whitespace: those
// in the three ranges below other than U+00A0, U+3000 and U+FEFF. It asks
// outside quotes and comments, and in a multi-line basic string right after
// a backslash and the whitespace a line-ending backslash passes over. TOML
// allows no such character in those places anyway, so they are refused here,
// before the parser sees them.
bool ParserCannotTake(char32_t c) {
    // The outer bounds leave out U+00A0 and U+FEFF; U+3000 lies inside the second range and is
    // excepted on its own. "é" (U+00E9) is refused, while U+4E2D is in no range and is left to the
    // parser.
    const bool inRanges = (c > 0xA0 && c < 0x49A) || (c >= 0x2C3E && c < 0x3038) || (c >= 0xFBD6 && c < 0xFEFF);
    return inRanges && c != 0x3000;
}

// The code point at `text[at]` and its length in bytes; a byte that starts
// no valid sequence counts as itself.
std::pair<char32_t, size_t> CodePointAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The leading bits give the length: 110 starts two bytes, 1110 three and 11110 four.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
    // A sequence cut off by the end of the text counts as a single byte, so the loop below never
    // reads past the end.
    if (length == 1 || at + length > text.size()) return {lead, 1};
    // The shift leaves the lead byte's payload bits. For C3 A9 the length is 2, 0xC3 & 0x1F is 3,
    // and 3 << 6 | 0x29 gives 0xE9, "é".
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {lead, 1};
        c = c << 6 | (next & 0x3F);
    }
    return {c, length};
}

// Follows just enough TOML to know whether a character stands outside quotes and comments or after
// a line-ending backslash. Broken TOML is not reported here; that is left to the parser, which
// runs next.
std::optional<SourcePosition> FirstCharacterTheParserCannotTake(std::string_view text) {
    enum class Place { kOutside, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral } place = Place::kOutside;
    bool escaped = false;
    bool passingOver = false;  // the whitespace after a line-ending backslash
    SourcePosition position{1, 1};
    // Near the end of the text substr gives fewer than three characters, and the comparison is
    // false.
    const auto quotesAt = [&](size_t at, char quote) { return text.substr(at, 3) == std::string(3, quote); };
    for (size_t at = 0; at < text.size();) {
        const auto [c, length] = CodePointAt(text, at);
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        bool unsafe = false;
        size_t step = length;
        switch (place) {
            case Place::kOutside:
                unsafe = ParserCannotTake(c);
                if (c == '#') place = Place::kComment;
                // Three quotes have to be tested before one. An empty "" is not three, so it opens
                // a basic string that the next quote closes.
                if (c == '"') place = quotesAt(at, '"') ? (step = 3, Place::kMultiBasic) : Place::kBasic;
                if (c == '\'') place = quotesAt(at, '\'') ? (step = 3, Place::kMultiLiteral) : Place::kLiteral;
                break;
            case Place::kComment:
                if (c == '\n') place = Place::kOutside;
                break;
            case Place::kBasic:
                // The character after a backslash is passed over, so an escaped quote does not end
                // the string. An unescaped line break does end it, since a basic string holds one
                // line only.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"' || c == '\n')
                    place = Place::kOutside;
                break;
            case Place::kLiteral:
                if (c == '\'' || c == '\n') place = Place::kOutside;
                break;
            case Place::kMultiBasic:
                // The character right after a backslash is checked itself. If it is whitespace,
                // the backslash may end the line, and the whitespace that follows is passed over.
                if (escaped) {
                    unsafe = ParserCannotTake(c);
                    escaped = false;
                    passingOver = space;
                } else if (!passingOver || !space) {
                    // The first character after the passed-over whitespace is checked: with a
                    // backslash, a line break, two spaces and "é", the "é" is refused here. In
                    // ordinary string text passingOver is false and the character is allowed.
                    unsafe = passingOver && ParserCannotTake(c);
                    passingOver = false;
                    if (c == '\\') {
                        escaped = true;
                    } else if (quotesAt(at, '"')) {
                        place = Place::kOutside;
                        step = 3;
                    }
                }
                break;
            case Place::kMultiLiteral:
                if (quotesAt(at, '\'')) {
                    place = Place::kOutside;
                    step = 3;
                }
                break;
        }
        // Tested before the position moves on, so the result points at the character itself.
        if (unsafe) return position;
        for (size_t i = 0; i < step && at + i < text.size(); ++i) {
            if (text[at + i] == '\n') {
                ++position.line;
                position.column = 1;
            } else if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                // UTF-8 continuation bytes do not count, so columns are counted in characters: "é"
                // moves the column by one, not two.
                ++position.column;
            }
        }
        at += step;
    }
    return std::nullopt;
}

}  // namespace

Description ReadDescription(std::string_view text, const std::string& file, Warnings& warnings) {
    const Context context{file, warnings};
    if (const std::optional<SourcePosition> position = FirstCharacterTheParserCannotTake(text)) {
        context.Fail(*position, "this character is allowed only inside quotes or a comment");
    }
    toml::table root;
    try {
        // The parser's own exception is turned into an AuthoringError, so a syntax error reaches
        // the caller in the same form as a wrong key or value.
        root = toml::parse(text, file);
    } catch (const toml::parse_error& error) {
        context.Fail(PositionOf(error.source()), std::string(error.description()));
    }
    CheckTopLevelKeys(root, context);
    Description description{.file = file};
    ReadMovieTable(root, description, context);
    Names names;
    // Palettes come first because backdrops and cel sets name them, and frames last because they
    // name resources of all four kinds. This is the order of reading only; in the text the kinds
    // may be mixed.
    for (const toml::table* table : TablesOf(root, "palette", context)) {
        description.palettes.push_back(ReadPalette(*table, names, context));
    }
    for (const toml::table* table : TablesOf(root, "backdrop", context)) {
        description.backdrops.push_back(ReadBackdrop(*table, names, context));
    }
    for (const toml::table* table : TablesOf(root, "celset", context)) {
        description.celSets.push_back(ReadCelSet(*table, names, context));
    }
    for (const toml::table* table : TablesOf(root, "sound", context)) {
        Fields fields(*table, "a sound", context);
        SoundTable sound{.name = ReadName(fields), .position = fields.position()};
        names.sounds.Add(sound.name, sound.position, context);
        sound.file = ReadFileKey(fields, "file");
        if (fields.Has("rate") && fields.Has("period")) {
            context.Fail(sound.position, "a sound's rate is given as \"rate\" or as \"period\", not both");
        }
        if (const std::optional<int64_t> rate = fields.Integer("rate", 1, 65535))
            sound.rate = static_cast<uint32_t>(*rate);
        if (const std::optional<int64_t> period = fields.Integer("period", 1, 65535)) {
            sound.rate = RateOfPeriod(static_cast<uint32_t>(*period));
            if (sound.rate == 0)
                fields.Fail(*fields.Find("period"), "period " + std::to_string(*period) + " plays at 0 Hz");
        }
        sound.rootNote = kDefaultRootNote;
        if (const toml::node* rootNote = fields.Find("root")) {
            const std::vector<std::optional<int32_t>> note = ParseNotes(*rootNote, fields);
            // A rest parses as one empty entry, so the value is tested besides the count.
            if (note.size() != 1 || !note[0]) fields.Fail(*rootNote, "\"root\" names one note, such as \"C4\"");
            sound.rootNote = *note[0];
        }
        sound.place = ReadPlace(fields, "sounds");
        fields.Finish();
        description.sounds.push_back(std::move(sound));
    }
    for (const toml::table* table : TablesOf(root, "frame", context)) {
        description.frames.push_back(ReadFrame(*table, names, context));
    }
    // Needs all frame tables, since the last frame they reach may set the length.
    SettleFrameCount(root, description, context);
    return description;
}

// Rounds each component to the nearest multiple of 16: 7 gives 0, 8 gives 1 and 128 gives 8. From
// 248 up the result would be 16, which does not fit four bits, hence the limit of 15.
uint16_t AmigaColorWord(uint8_t red, uint8_t green, uint8_t blue) {
    const auto four = [](uint8_t component) { return std::min<unsigned>(15, (component + 8u) / 16); };
    return static_cast<uint16_t>(four(red) << 8 | four(green) << 4 | four(blue));
}

// Rounds to the nearest tick of 20 ms, halves up: 109 gives 5 and 110 gives 6.
uint32_t TicksOfMilliseconds(uint32_t ms) { return (ms + 10) / 20; }

uint32_t RateOfPeriod(uint32_t period) {
    // A period of 0 gives an infinite quotient, which the plugin's
    // conversion turns into 65535.
    if (period == 0) return 65535;
    // Drops the fraction, then keeps the low 16 bits, so very short periods wrap: 428 gives 8287,
    // but 1 gives 3546894 & 0xFFFF = 7950.
    return static_cast<uint32_t>(static_cast<uint64_t>(kPalClock / (2.0 * period)) & 0xFFFF);
}

uint32_t PeriodOfRate(uint32_t rate) {
    // Rounds to the nearest period: 8000 gives 443. A rate of 0 gives 0 and avoids the division.
    // The result is not limited to 16 bits: rates below 55 give more than 65535.
    return rate == 0 ? 0 : static_cast<uint32_t>(std::lround(kPalClock / 2 / rate));
}

// Twelve semitones up halve the period: with a natural period of 428 at root 48, note 60 gives 214
// and note 36 gives 856.
uint32_t PeriodOfNote(uint32_t naturalPeriod, int32_t rootNote, int32_t note) {
    const double period = naturalPeriod * std::exp2((rootNote - note) / 12.0);
    // These limits are the values that round to 1 to 65535; 0 reports a pitch outside them. The
    // negated form makes a NaN give 0 as well.
    if (!(period >= 0.5 && period < 65535.5)) return 0;
    return static_cast<uint32_t>(std::lround(period));
}

}  // namespace flickwright::authoring

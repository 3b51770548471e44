// flickplay info: open a movie and print the stream the plugin reports,
// what the movie holds (--resources), frame by frame (--frames), and what
// in it will not show as its maker meant.
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "files/printable_text.h"
#include "flickplay/command.h"
#include "inspect/inspection.h"
#include "player/session.h"

namespace flickwright::flickplay {

namespace {

using Json = nlohmann::ordered_json;
using inspect::Inspection;

// Bytes that are not UTF-8 (the plugin's texts) are replaced rather than
// failing the output.
constexpr Json::error_handler_t kReplace = Json::error_handler_t::replace;

// The text twin of OriginJson: an embedded resource is placed by its byte offset alone, a linked
// one by the path and name it was linked under and the host file it came from. Each string passes
// through PrintableText or PrintablePath before it joins the line.
std::string DescribeOrigin(const inspect::ResourceOrigin& origin) {
    if (origin.embedded) return "embedded at byte " + std::to_string(origin.offset);
    return "linked as \"" + files::PrintableText(origin.amigaPath) + "\" \"" + files::PrintableText(origin.name) +
           "\", loaded from " + files::PrintablePath(origin.hostFile);
}

// The "embedded" flag is present in both shapes, so a reader can test it first: "offset" exists
// only when it is true, and "path", "name" and "hostFile" only when it is false.
Json OriginJson(const inspect::ResourceOrigin& origin) {
    if (origin.embedded) return {{"embedded", true}, {"offset", origin.offset}};
    return {{"embedded", false},
            {"path", files::PrintableText(origin.amigaPath)},
            {"name", files::PrintableText(origin.name)},
            {"hostFile", files::PrintablePath(origin.hostFile)}};
}

// The number is the entry's index as PrintList passes it, so the first backdrop is 0. The colours
// appear as a count, and "no pixels" is added only when hasPixels is false.
std::string DescribeBackdrop(size_t number, const inspect::BackdropEntry& backdrop) {
    return "backdrop " + std::to_string(number) + ": " + std::to_string(backdrop.width) + "x" +
           std::to_string(backdrop.height) + ", " + std::to_string(backdrop.planes) + " planes, compression " +
           std::to_string(backdrop.compression) + ", masking " + std::to_string(backdrop.masking) + ", " +
           std::to_string(backdrop.colors.size()) + " colours, aspect " + std::to_string(backdrop.aspect.x) + ":" +
           std::to_string(backdrop.aspect.y) + (backdrop.hasPixels ? "" : ", no pixels") + ", " +
           DescribeOrigin(backdrop.origin);
}

// As in the text form, "colors" is the number of colours and not the colours themselves. No index
// is stored, because the position in the array built by ListJson gives it.
Json BackdropJson(const inspect::BackdropEntry& backdrop) {
    return {{"width", backdrop.width},       {"height", backdrop.height},   {"planes", backdrop.planes},
            {"compression", backdrop.compression}, {"masking", backdrop.masking}, {"colors", backdrop.colors.size()},
            {"xAspect", backdrop.aspect.x},  {"yAspect", backdrop.aspect.y}, {"hasPixels", backdrop.hasPixels},
            {"origin", OriginJson(backdrop.origin)}};
}

// Two cels of 32x20 and 16x8 in the first set give "cel set 0: 2 cels (32x20, 16x8), " and then
// the origin. An empty set gives "cel set 0: 0 cels, " with no parentheses.
std::string DescribeCelSet(size_t number, const inspect::CelSetEntry& set) {
    std::string text = "cel set " + std::to_string(number) + ": " + std::to_string(set.cels.size()) +
                       (set.cels.size() == 1 ? " cel" : " cels");
    // The first cel opens the parenthesis and the later ones add a comma.
    for (size_t i = 0; i < set.cels.size(); ++i) {
        text += (i == 0 ? " (" : ", ") + std::to_string(set.cels[i].width) + "x" + std::to_string(set.cels[i].height);
    }
    // The parenthesis is closed only if the loop opened one, so this test must agree with the loop
    // above.
    return text + (set.cels.empty() ? ", " : "), ") + DescribeOrigin(set.origin);
}

Json CelSetJson(const inspect::CelSetEntry& set) {
    // Starting from an explicit array makes an empty set come out as [] and not as null, which is
    // what a default Json value would print.
    Json cels = Json::array();
    for (const inspect::CelEntry& cel : set.cels) cels.push_back({{"width", cel.width}, {"height", cel.height}});
    return {{"celCount", set.cels.size()}, {"cels", cels}, {"origin", OriginJson(set.origin)}};
}

// The periods are joined with spaces, so 428 and 214 become "periods 428 214". An empty list is
// worded as "never triggered", and the joined string being empty is what selects that wording.
std::string DescribeSample(size_t number, const inspect::SampleEntry& sample) {
    std::string periods;
    for (const uint16_t period : sample.periods) periods += (periods.empty() ? "" : " ") + std::to_string(period);
    return "sample " + std::to_string(number) + ": " + std::to_string(sample.length) + " bytes, " +
           std::to_string(sample.rate) + " Hz, " + (periods.empty() ? "never triggered" : "periods " + periods) +
           ", " + DescribeOrigin(sample.origin);
}

// A sample without periods has an empty "periods" array here, where the text form says "never
// triggered".
Json SampleJson(const inspect::SampleEntry& sample) {
    return {{"length", sample.length}, {"rate", sample.rate}, {"periods", sample.periods},
            {"origin", OriginJson(sample.origin)}};
}

// A volume without a directory is still listed, as "not answered", so that requests which found
// nothing stay visible.
std::string DescribeVolume(const inspect::VolumeRequest& volume) {
    return files::PrintableText(volume.volume) + ": " +
           (volume.directory ? files::PrintablePath(*volume.directory) : "not answered");
}

Json VolumeJson(const inspect::VolumeRequest& volume) {
    // Both arms of the conditional are wrapped in Json to give it a single type. An unanswered
    // request then becomes null, which cannot be confused with a directory name.
    return {{"volume", files::PrintableText(volume.volume)},
            {"directory", volume.directory ? Json(files::PrintablePath(*volume.directory)) : Json(nullptr)}};
}

std::string DescribeFrameBackdrop(const inspect::FrameEntry& frame) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a missing enumerator. The return after the switch only serves values outside the three
    // cases.
    switch (frame.backdropChoice) {
        case inspect::BackdropChoice::kNone: return "no backdrop";
        case inspect::BackdropChoice::kBlank: return "blank backdrop";
        case inspect::BackdropChoice::kPicture: return "backdrop " + std::to_string(frame.backdrop);
    }
    return {};
}

// The JSON type tells the cases apart: null for no backdrop, the string "blank" for a blank one,
// and a number for a picture. frame.backdrop is read only in the last case.
Json FrameBackdropJson(const inspect::FrameEntry& frame) {
    switch (frame.backdropChoice) {
        case inspect::BackdropChoice::kNone: return nullptr;
        case inspect::BackdropChoice::kBlank: return "blank";
        case inspect::BackdropChoice::kPicture: return frame.backdrop;
    }
    return nullptr;
}

std::string DescribeFramePalette(const inspect::FrameEntry& frame) {
    const std::string colors = " (" + std::to_string(frame.paletteColors) + " colours)";
    switch (frame.palette) {
        case inspect::PaletteSource::kNone: return "no palette";
        case inspect::PaletteSource::kRecord: return "palette record" + colors;
        // A palette taken from a backdrop has two forms. paletteBackdropBlank is tested first, and
        // the number in paletteBackdrop is used only when that flag is false.
        case inspect::PaletteSource::kBackdrop:
            return (frame.paletteBackdropBlank ? std::string("palette of the blank backdrop")
                                               : "palette of backdrop " + std::to_string(frame.paletteBackdrop)) +
                   colors;
    }
    return {};
}

// The "backdrop" key holds either the string "blank" or a number, so a reader must check its type.
// It is absent when the source is "record", and a frame without a palette is null as a whole.
Json FramePaletteJson(const inspect::FrameEntry& frame) {
    switch (frame.palette) {
        case inspect::PaletteSource::kNone: return nullptr;
        case inspect::PaletteSource::kRecord: return {{"source", "record"}, {"colors", frame.paletteColors}};
        case inspect::PaletteSource::kBackdrop:
            return {{"source", "backdrop"},
                    {"backdrop", frame.paletteBackdropBlank ? Json("blank") : Json(frame.paletteBackdrop)},
                    {"colors", frame.paletteColors}};
    }
    return nullptr;
}

// Builds the cel and sound parts first, because an empty string is how the final expression knows
// to say "no cels" or "no sounds". Semicolons separate the parts, since commas and spaces already
// occur inside them.
std::string DescribeFrame(const inspect::FrameEntry& frame) {
    std::string cels;
    for (size_t layer = 0; layer < inspect::kLayers; ++layer) {
        // Empty layers are left out, and each remaining count carries its layer's index. Counts of
        // 0, 3, 0, 1 with zeros after them read "1:3 3:1".
        if (frame.celsPerLayer[layer] == 0) continue;
        cels += (cels.empty() ? "" : " ") + std::to_string(layer) + ":" + std::to_string(frame.celsPerLayer[layer]);
    }
    std::string sounds;
    for (const inspect::SoundStart& sound : frame.sounds) {
        // The first sound brings the "sounds: " prefix and later ones a comma. The explicit
        // std::string is needed because two character pointers cannot be added.
        sounds += (sounds.empty() ? "sounds: " : ", ") + std::string("channel ") + std::to_string(sound.channel) +
                  " sample " + std::to_string(sound.sample) + " at " + std::to_string(sound.rate) + " Hz volume " +
                  std::to_string(sound.volume);
    }
    return "frame " + std::to_string(frame.number) + ": " + DescribeFrameBackdrop(frame) + "; " +
           (cels.empty() ? "no cels" : "cels by layer " + cels) + "; " + DescribeFramePalette(frame) + "; " +
           (frame.cycling ? "cycling" : "no cycling") + "; " + (sounds.empty() ? "no sounds" : sounds) + "; " +
           std::to_string(frame.durationMs) + " ms" + (frame.shown ? "" : "; never shown");
}

// Unlike the text form, "cels" keeps the zeros of empty layers, because the position in that array
// is the layer number.
Json FrameJson(const inspect::FrameEntry& frame) {
    // A silent frame yields an empty array, so "sounds" can be iterated without a null check.
    Json sounds = Json::array();
    for (const inspect::SoundStart& sound : frame.sounds) {
        sounds.push_back(
            {{"channel", sound.channel}, {"sample", sound.sample}, {"rate", sound.rate}, {"volume", sound.volume}});
    }
    return {{"frame", frame.number},       {"backdrop", FrameBackdropJson(frame)},
            {"cels", frame.celsPerLayer},  {"palette", FramePaletteJson(frame)},
            {"cycling", frame.cycling},    {"sounds", sounds},
            {"durationMs", frame.durationMs}, {"shown", frame.shown}};
}

// A heading with the count, then one indented line per entry.
template <typename Entries, typename Describe>
void PrintList(const char* heading, const Entries& entries, Describe describe) {
    // describe receives the index and the entry, so numbering starts at 0. The heading is printed
    // for an empty list too, as in "volumes: 0".
    std::cout << heading << ": " << entries.size() << '\n';
    for (size_t i = 0; i < entries.size(); ++i) std::cout << "  " << describe(i, entries[i]) << '\n';
}

template <typename Entries, typename ToJson>
Json ListJson(const Entries& entries, ToJson toJson) {
    // An empty container becomes [], which sets a list that was asked for and is empty apart from
    // a key left out because its flag was not given.
    Json list = Json::array();
    for (const auto& entry : entries) list.push_back(toJson(entry));
    return list;
}

// Combines two sources: the stream fields come from the plugin through the session, while
// resources, frames and warnings come from a separate inspection of the same movie. Run gathers
// both, then hands them to one of the two printers.
class InfoCommand final : public Command {
public:
    // The flags are registered by reference to the members below, and CLI11 writes to them during
    // parsing. The command object must therefore stay at its address until parsing is over, which
    // holding it through a unique_ptr ensures.
    explicit InfoCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand("info", "Open a movie and print its size, length and frame count")) {
        AddMovieOptions(*app_, options_);
        AddVolumeSearchOptions(*app_, options_);
        app_->add_flag("--resources", resources_,
                       "List the backdrops, cel sets, samples and volumes the movie uses, and the warnings");
        app_->add_flag("--frames", frames_, "List every frame: backdrop, cels, palette, cycling, sounds, time");
        app_->add_flag("--json", json_, "Print one JSON object");
    }

    int Run() override {
        player::Session session(options_.plugin, ParseVolumes(options_.volumes), VolumeSourcesOf(options_),
                                TerminalDialog());
        std::string error;
        StreamInfo stream{};
        Movie* movie = OpenMovie(session, options_.movie, stream, error);
        if (movie == nullptr) {
            // With --json a failure also puts an object on standard output, so a consumer gets
            // parseable text either way. The -1 keeps it on one line, and false leaves non-ASCII
            // characters as UTF-8 instead of escaping them.
            if (json_) std::cout << Json{{"opened", false}, {"error", error}}.dump(-1, ' ', false, kReplace) << '\n';
            PrintFailure(error);
            return kExitFailed;
        }
        // The module played its part; what it holds is the inspection's.
        const Inspection inspection = inspect::InspectMovie(options_.movie, session.GivenAnswers());
        // A failed inspection is fatal only when its lists were requested. Without --resources or
        // --frames the plugin's own fields are enough, and the command carries on. In JSON this
        // failure reads "opened": false as well, with the error telling the two apart.
        if (!inspection.opened && (resources_ || frames_)) {
            error = "the plugin opened \"" + files::PrintablePath(options_.movie) +
                    "\", but its inspection did not: " + inspection.error;
            if (json_) std::cout << Json{{"opened", false}, {"error", error}}.dump(-1, ' ', false, kReplace) << '\n';
            PrintFailure(error);
            return kExitFailed;
        }
        const std::vector<std::string> warnings = inspect::DescribeWarnings(inspection);
        // The pointer may be null, and a JSON string cannot be built from a null pointer, so the
        // last field below substitutes an empty string.
        const char* format = session.plugin().getVideoFormat(nullptr);
        // Both printers share this object. ordered_json keeps insertion order, so the order here
        // is the order of the output, and the keys double as the labels of the text form.
        const Json streamFields = {{"width", stream.width},
                                   {"height", stream.height},
                                   {"lengthMs", stream.lengthMs},
                                   {"sampleRate", stream.sampleRate},
                                   {"audioChannels", stream.audioChannels},
                                   {"videoFrames", session.plugin().getVideoFrames(movie)},
                                   {"format", format != nullptr ? format : ""}};
        if (json_) {
            PrintJson(streamFields, inspection, warnings);
        } else {
            PrintText(streamFields, inspection, warnings);
        }
        // Runs in both output modes and without any flag, in addition to the "warnings" lists the
        // printers may have written.
        PrintWarnings(warnings);
        return kExitOpened;
    }

private:
    void PrintJson(const Json& streamFields, const Inspection& inspection,
                   const std::vector<std::string>& warnings) const {
        Json out = {{"opened", true}};
        // Merging after "opened" was set keeps that key in front of the stream fields.
        out.update(streamFields);
        if (resources_) {
            out["backdrops"] = ListJson(inspection.backdrops, BackdropJson);
            out["celSets"] = ListJson(inspection.celSets, CelSetJson);
            out["samples"] = ListJson(inspection.samples, SampleJson);
            out["volumes"] = ListJson(inspection.volumes, VolumeJson);
        }
        if (frames_) out["frames"] = ListJson(inspection.frames, FrameJson);
        // Written without any flag and even when empty, unlike the lists above.
        out["warnings"] = warnings;
        std::cout << out.dump(-1, ' ', false, kReplace) << '\n';
    }

    void PrintText(const Json& streamFields, const Inspection& inspection,
                   const std::vector<std::string>& warnings) const {
        for (const auto& [name, value] : streamFields.items()) {
            // Strings are fetched directly because dump() would put quotes around them. Numbers go
            // through dump(), so the lines read like "width: 320".
            std::cout << name << ": " << (value.is_string() ? value.get<std::string>() : value.dump()) << '\n';
        }
        if (resources_) {
            PrintList("backdrops", inspection.backdrops, DescribeBackdrop);
            PrintList("celSets", inspection.celSets, DescribeCelSet);
            PrintList("samples", inspection.samples, DescribeSample);
            // PrintList passes an index to its callback, and these lambdas drop it for entries
            // whose text carries no list number or has its own.
            PrintList("volumes", inspection.volumes, [](size_t, const auto& volume) { return DescribeVolume(volume); });
            PrintList("warnings", warnings, [](size_t, const std::string& warning) { return warning; });
        }
        if (frames_) {
            PrintList("frames", inspection.frames, [](size_t, const auto& frame) { return DescribeFrame(frame); });
        }
    }

    MovieOptions options_;
    bool resources_ = false;
    bool frames_ = false;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> AddInfoCommand(CLI::App& flickplay) { return std::make_unique<InfoCommand>(flickplay); }

}  // namespace flickwright::flickplay

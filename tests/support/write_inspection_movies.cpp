// Writes the movies that the inspector's command-line test runs flickplay
// info on, into DIR, with what flickplay must report about them:
//   mixed.flk, its volume "Work" in DIR/disk, and mixed.expected.json, the
//     lists that info --resources --frames --json must print;
//   hostile.flk, a backdrop linked under a name with terminal escapes;
//   cut.flk, a movie cut short after its frame count;
//   sixteen.flk, PICTURE (an ILBM file) as the backdrop of three frames;
//   cap-N.flk for each cap of the Limits table, and caps.txt, one line
//     "cap-N.flk<TAB>cap name" for each.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "format/movie_writer.h"
#include "inspection_movies.h"

namespace {

namespace fs = std::filesystem;
namespace format = flickwright::format;
using Json = nlohmann::ordered_json;
using fwtest::RateOfPeriod;

Json Embedded(uint64_t offset) { return {{"embedded", true}, {"offset", offset}}; }

Json Linked(const std::string& path, const std::string& name, const fs::path& hostFile) {
    return {{"embedded", false}, {"path", path}, {"name", name}, {"hostFile", hostFile.string()}};
}

Json Layers(std::initializer_list<std::pair<size_t, uint32_t>> counts) {
    Json layers = Json::array();
    for (size_t i = 0; i < 16; ++i) layers.push_back(0);
    for (const auto& [layer, count] : counts) layers[layer] = count;
    return layers;
}

Json Frame(uint32_t number, Json backdrop, Json cels, Json palette, bool cycling, Json sounds, uint32_t ms) {
    return {{"frame", number}, {"backdrop", backdrop}, {"cels", cels},        {"palette", palette},
            {"cycling", cycling}, {"sounds", sounds},   {"durationMs", ms}, {"shown", true}};
}

Json Sound(uint32_t channel, uint32_t sample, uint32_t period, uint32_t volume) {
    return {{"channel", channel}, {"sample", sample}, {"rate", RateOfPeriod(period)}, {"volume", volume}};
}

// What MixedMovie holds, as inspection_movies.h describes it.
Json MixedExpectation(const fwtest::MixedMovie& mixed, const fs::path& disk) {
    Json out;
    out["backdrops"] = {
        {{"width", 16}, {"height", 8}, {"planes", 5}, {"compression", 1}, {"masking", 0}, {"colors", 32},
         {"xAspect", 10}, {"yAspect", 11}, {"hasPixels", true},
         {"origin", Linked("Work:pics", "Sky", disk / "PICS" / "sky")}},
        {{"width", 8}, {"height", 2}, {"planes", 6}, {"compression", 0}, {"masking", 2}, {"colors", 64},
         {"xAspect", 20}, {"yAspect", 22}, {"hasPixels", true}, {"origin", Embedded(mixed.embeddedBackdropOffset)}}};
    out["celSets"] = {{{"celCount", 2},
                       {"cels", {{{"width", 4}, {"height", 3}}, {{"width", 8}, {"height", 2}}}},
                       {"origin", Embedded(mixed.embeddedCelSetOffset)}}};
    out["samples"] = {
        {{"length", 302}, {"rate", 11025}, {"periods", {428, 300}}, {"origin", Linked("Work:", "Bell", disk / "bell")}},
        {{"length", 100}, {"rate", 8287}, {"periods", {214}}, {"origin", Embedded(mixed.embeddedSoundOffset)}}};
    out["volumes"] = {{{"volume", "Work"}, {"directory", disk.string()}}};
    const Json record = {{"source", "record"}, {"colors", 32}};
    out["frames"] = {
        Frame(1, 0, Layers({{0, 1}}), {{"source", "backdrop"}, {"backdrop", 0}, {"colors", 32}}, false,
              {Sound(0, 0, 428, 64), Sound(1, 1, 214, 32)}, 120),
        Frame(2, 0, Layers({{5, 1}}), record, true, {Sound(2, 0, 300, 40)}, 120),
        Frame(3, "blank", Layers({}), {{"source", "backdrop"}, {"backdrop", "blank"}, {"colors", 0}}, false,
              Json::array(), 120),
        Frame(4, 1, Layers({}), {{"source", "backdrop"}, {"backdrop", 1}, {"colors", 64}}, false, Json::array(), 200),
        Frame(5, 1, Layers({}), nullptr, false, Json::array(), 200)};
    return out;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: write_inspection_movies DIR PICTURE\n", stderr);
        return 2;
    }
    try {
        const fs::path directory = fs::canonical(argv[1]);
        const fwtest::MixedMovie mixed = fwtest::MakeMixedMovie();
        const fs::path disk = directory / "disk";
        format::WriteFile(disk / "PICS" / "sky", mixed.volumeFiles[0].bytes);
        format::WriteFile(disk / "bell", mixed.volumeFiles[1].bytes);
        format::WriteFile(directory / "mixed.flk", mixed.bytes);
        std::ofstream(directory / "mixed.expected.json") << MixedExpectation(mixed, disk).dump() << '\n';

        // A name in ISO 8859-1 ("\xE9" is e acute) that would retitle a
        // terminal and ring its bell; the disk holds it in UTF-8.
        const std::string hostileName = "Sky\xe9\x1b]0;owned\x07";
        format::WriteFile(disk / "PICS" / "Sky\xc3\xa9\x1b]0;owned\x07", mixed.volumeFiles[0].bytes);
        format::WriteFile(directory / "hostile.flk",
                          format::MovieWriter().FrameCount(1).LinkedBackdrop("Work:pics", hostileName).End().Take());

        format::WriteFile(directory / "cut.flk", fwtest::CutShortMovie());
        format::WriteFile(directory / "sixteen.flk", fwtest::PictureMovie(ReadFile(argv[2]), false));

        std::ofstream caps(directory / "caps.txt");
        int number = 0;
        for (const fwtest::CapMovie& movie : fwtest::CapMovies()) {
            const std::string name = "cap-" + std::to_string(++number) + ".flk";
            format::WriteFile(directory / name, movie.bytes);
            caps << name << '\t' << movie.cap << '\n';
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_inspection_movies: %s\n", error.what());
        return 1;
    }
    return 0;
}

// The description reader and the movie builder on descriptions built in
// memory: every fault a person can make names its line and column, and the
// numbers a description converts come out as the format defines them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/description.h"
#include "authoring/movie_builder.h"
#include "authoring/png_io.h"
#include "authoring/source_files.h"

namespace flickwright::authoring {
namespace {

// 32 black colours, for palettes whose colours do not matter.
std::string BlackColors() {
    // Each colour takes 9 characters with its quotes and each separator 2, so
    // ColourNotWrittenAsHex can cut the first entry off with substr(11) and put "red" in its
    // place, still giving 32.
    std::string colors;
    for (int i = 0; i < 32; ++i) colors += std::string(i == 0 ? "" : ", ") + "\"#000000\"";
    return colors;
}

// A 2 × 1 indexed picture using indices 1 and 2.
std::vector<uint8_t> TinyPicture() {
    // The palette needs three entries because the pixels use indices 1 and 2; entry 0 is there
    // only to fill its place.
    return WritePng({.width = 2,
                     .height = 1,
                     .indexed = true,
                     .indices = {1, 2},
                     .palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}});
}

// The start every case builds on: a palette, a two-cel set from tiny.png and
// a backdrop; what each case adds goes after it.
const std::string kHead =
    "[[palette]]\n"   // 1
    "name = \"p\"\n"  // 2
    "colors = [" +
    BlackColors() +
    "]\n"                                     // 3
    "[[celset]]\n"                            // 4
    "name = \"set\"\n"                        // 5
    "files = [\"tiny.png\", \"tiny.png\"]\n"  // 6
    "[[backdrop]]\n"                          // 7
    "name = \"b\"\n"                          // 8
    "file = \"tiny.png\"\n";                  // 9

// One faulty description and the diagnostic it must produce.
struct FaultCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    uint32_t line;
    uint32_t column;
    // Only a part of the expected message, so a case need not spell out the whole wording.
    const char* message;
};

// Test names and failure messages show the case by its name.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class DescriptionFault : public testing::TestWithParam<FaultCase> {};

// Reading and building share one try block, so a case passes whichever of the two steps finds its
// fault.
TEST_P(DescriptionFault, NamesTheLineAndColumnAndWhatIsWrong) {
    const FaultCase& fault = GetParam();
    MemorySourceFiles files;
    // These two are the only files that exist here. kHead needs tiny.png, and
    // TrueColourWithoutPalette needs a picture without indices.
    files.Add("tiny.png", TinyPicture());
    files.Add("rgb.png", WritePng({.width = 1, .height = 1, .rgba = {10, 20, 30, 255}}));
    Warnings warnings;
    try {
        const Description description = ReadDescription(fault.text, "movie.toml", warnings);
        // The result is dropped: a case passes only by the exception, and a movie that gets built
        // falls through to FAIL.
        BuildMovie(description, files, ResourceLayout::kEmbedded, warnings);
        FAIL() << "the description was accepted";
    } catch (const AuthoringError& error) {
        // The file name is the one handed to ReadDescription, even when the fault lies in a
        // picture that the description names.
        EXPECT_EQ(error.diagnostic().file, "movie.toml");
        EXPECT_EQ(error.diagnostic().position.line, fault.line) << error.what();
        EXPECT_EQ(error.diagnostic().position.column, fault.column) << error.what();
        EXPECT_NE(error.diagnostic().message.find(fault.message), std::string::npos) << error.what();
    }
}

// `count` placements of cel 1 of "set" at the canvas's corner.
std::string Placements(int count) {
    // Each placement is 24 characters and the separator 2, which fixes the column in
    // CelDrawingCap. After "cels = [" the first starts at column 9, the 17th at 9 + 16 × 26 = 425,
    // and its cel number stands 21 further on, at 446.
    std::string list;
    for (int i = 0; i < count; ++i) list += std::string(i == 0 ? "" : ", ") + "{ set = \"set\", cel = 1 }";
    return list;
}

std::string ManyCels(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += std::string(i == 0 ? "" : ", ") + "\"tiny.png\"";
    return "[[celset]]\nname = \"many\"\nfiles = [" + list + "]\n";
}

// kHead has to stay above this list: both are initialised at run time, in their order within the
// file. A fault in a value is expected at the value, an unknown key at the key, and a fault of a
// whole table at its header, as with 3:1 in FrameCountTooSmall. The sound cases name s.wav, which
// the test does not supply, so their faults must be raised before the absence of that file is.
const std::vector<FaultCase> kFaults = {
    FaultCase{"TomlSyntax", "[[frame]\nat = 1\n", 1, 9, "expected ']'"},
    FaultCase{"UnknownTopLevelKey", "[films]\n", 1, 2, "unknown key \"films\""},
    FaultCase{"UnknownKeyInAFrame", kHead + "[[frame]]\nat = 1\ncolour = 3\n", 12, 1,
              "unknown key \"colour\" in a frame table"},
    FaultCase{"MissingPictureFile", kHead + "[[backdrop]]\nname = \"c\"\nfile = \"gone.png\"\n", 12, 8,
              "cannot read \"gone.png\": No such file or directory"},
    FaultCase{"CelNumberOutOfRange", kHead + "[[frame]]\nat = 1\ncels = [{ set = \"set\", cel = 3 }]\n", 12, 30,
              "cel 3 of set \"set\", which has 2 cels"},
    FaultCase{"LayerAbove15", kHead + "[[frame]]\nat = 1\ncels = [{ set = \"set\", cel = 1, layer = 16 }]\n", 12, 41,
              "\"layer\" is 16; it must be from 0 to 15"},
    FaultCase{"PaletteOfTheWrongSize", "[[palette]]\nname = \"q\"\ncolors = [\"#000000\"]\n", 3, 10,
              "a palette has 32 colours, not 1"},
    FaultCase{"ColourNotWrittenAsHex",
              "[[palette]]\nname = \"q\"\ncolors = [\"red\", " + BlackColors().substr(11) + "]\n", 3, 11,
              "a colour is written \"#rrggbb\""},
    FaultCase{"SoundPeriodZero", "[[sound]]\nname = \"s\"\nfile = \"s.wav\"\nperiod = 0\n", 4, 10,
              "\"period\" is 0; it must be from 1 to 65535"},
    FaultCase{"MoreThan65535Frames", "[[frame]]\nat = 65536\n", 2, 6, "\"at\" is 65536; it must be from 1 to 65535"},
    FaultCase{"FrameCountTooSmall", "[movie]\nframes = 2\n[[frame]]\nfrom = 1\nto = 3\n", 3, 1,
              "frame 3 is past the movie's 2 frames"},
    FaultCase{"CelsPerSetCap", ManyCels(1025), 1, 1, "more than 1024 cels in a set, the cap of the README's Limits"},
    // The 2 × 1 backdrop is the canvas: 16 × its area is 32 pixels, and each
    // placement of the 2 × 1 cel draws 2, so the 17th passes the cap.
    FaultCase{"CelDrawingCap", kHead + "[[frame]]\nat = 1\ncels = [" + Placements(17) + "]\n", 12, 446,
              "frame 1 draws more than 16 × the canvas area of cel pixels"},
    FaultCase{"NoSuchPalette", kHead + "[[frame]]\nat = 1\npalette = \"day\"\n", 12, 11, "no palette named \"day\""},
    FaultCase{"PathLeavesTheDirectory", "[[backdrop]]\nname = \"b\"\nfile = \"pictures/../../secret.png\"\n", 3, 8,
              "leaves the description's directory"},
    FaultCase{"AbsolutePath", "[[backdrop]]\nname = \"b\"\nfile = \"/etc/passwd\"\n", 3, 8, "is an absolute path"},
    FaultCase{"NameTooLongForAnAmigaFile", "[[backdrop]]\nname = \"" + std::string(32, 'n') + "\"\nfile = \"b.png\"\n",
              2, 8, "longer than the 31 characters"},
    FaultCase{"TrueColourWithoutPalette", "[[backdrop]]\nname = \"b\"\nfile = \"rgb.png\"\n", 3, 8,
              "\"rgb.png\" is a true-colour picture; give a [[palette]] to map it to"},
    FaultCase{"NoteThatIsNone",
              kHead + "[[sound]]\nname = \"s\"\nfile = \"s.wav\"\n[[frame]]\nat = 1\n"
                      "sound = [{ sample = \"s\", note = \"H2\" }]\n",
              15, 33, "\"H2\" is no note"},
    // Characters that Debian's toml++ mistakes inside its whitespace test.
    FaultCase{"LetterOutsideQuotes", "[[frame]]\nat = 1\nticks = 6\u00e9\n", 3, 10,
              "allowed only inside quotes or a comment"},
    FaultCase{"LetterAfterALineEndingBackslash", "[movie]\nframes = 1\n[[sound]]\nname = \"\"\"a\\\n  \u00e9\"\"\"\n",
              5, 3, "allowed only inside quotes or a comment"},
    FaultCase{"TwoDisplayTimes", "[[frame]]\nat = 1\nticks = 6\nms = 120\n", 1, 1, "\"ticks\" or \"ms\", not both"},
    FaultCase{"EveryOutsideARange",
              kHead + "[[sound]]\nname = \"s\"\nfile = \"s.wav\"\n[[frame]]\nat = 1\n"
                      "sound = [{ sample = \"s\", every = 2 }]\n",
              15, 34, "\"every\" repeats a sound over a range of frames"}};

// Names each test after its case; without this function GoogleTest would number them, and adding a
// case in the middle would shift the numbers.
INSTANTIATE_TEST_SUITE_P(Faults, DescriptionFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// The counterpart of the two cases that reject such a letter outside quotes. Only the reader runs,
// so café.png need not exist.
TEST(DescriptionText, LettersAboveAsciiAreFineInQuotesAndComments) {
    Warnings warnings;
    const Description description = ReadDescription(
        "# Ein Film über Köln\n[[backdrop]]\nname = \"Café\"\nfile = \"café.png\"\n", "m.toml", warnings);
    ASSERT_EQ(description.backdrops.size(), 1u);
    EXPECT_EQ(description.backdrops[0].name, "Café");
}

TEST(DescriptionWarnings, ShortDisplayTimesAndUncycledHighIndicesAreWarnedAbout) {
    MemorySourceFiles files;
    std::vector<uint8_t> indices(4, 1);
    // Three pixels use index 1 and one uses 40, the index that the second warning must name.
    indices[3] = 40;
    // Index 40 needs a palette of at least 41 entries, 0 to 40.
    std::vector<Rgb> palette(41, Rgb{9, 9, 9});
    files.Add("high.png", WritePng({.width = 2, .height = 2, .indexed = true, .indices = indices, .palette = palette}));
    const std::string text =
        "[[backdrop]]\nname = \"b\"\nfile = \"high.png\"\n"
        "[[frame]]\nat = 1\nms = 100\nbackdrop = \"b\"\n";
    Warnings warnings;
    // Both steps append to the same list, so the checks below see the warnings of reading and
    // building together, in the order they were added.
    BuildMovie(ReadDescription(text, "m.toml", warnings), files, ResourceLayout::kEmbedded, warnings);
    ASSERT_EQ(warnings.size(), 2u);
    // At 20 ms a tick, 100 ms is 5 ticks, one short of the minimum. The position 6:6 is the value
    // in "ms = 100", the sixth line of the text.
    EXPECT_EQ(FormatDiagnostic(warnings[0]),
              "m.toml:6:6: warning: a display time under 6 ticks (120 ms) plays as 6 ticks");
    EXPECT_NE(warnings[1].message.find("uses colour index 40, which no cycling range reaches"), std::string::npos);

    // A cycling range that reaches index 40 leaves only the display time.
    warnings.clear();
    // The text ends inside its frame table, so the appended line becomes a key of that frame.
    const std::string cycled = text + "cycle = [{ slot = 0, low = 32, high = 47 }]\n";
    BuildMovie(ReadDescription(cycled, "m.toml", warnings), files, ResourceLayout::kEmbedded, warnings);
    EXPECT_EQ(warnings.size(), 1u);
}

// The numbers of the format, worked out by hand from its rules.
TEST(DescriptionNumbers, ColorsTicksAndPeriodsFollowTheFormat) {
    // Each channel gets 8 added, is divided by 16 and capped at 15, then fills one hex digit in
    // the order red, green, blue.
    EXPECT_EQ(AmigaColorWord(0xFF, 0x80, 0x07), 0x0F80);  // 263/16 caps at 15, 136/16 = 8, 15/16 = 0
    EXPECT_EQ(AmigaColorWord(0xF0, 0x17, 0x18), 0x0F12);  // 248/16 = 15, 31/16 = 1, 32/16 = 2
    // A tick is 20 ms and the result is rounded to the nearest, halves up: 129 / 20 = 6.45 gives
    // 6, while 130 / 20 = 6.5 gives 7.
    EXPECT_EQ(TicksOfMilliseconds(120), 6u);
    EXPECT_EQ(TicksOfMilliseconds(129), 6u);
    EXPECT_EQ(TicksOfMilliseconds(130), 7u);
    EXPECT_EQ(RateOfPeriod(428), 8287u);
    EXPECT_EQ(RateOfPeriod(214), 16574u);
    // The rate wraps at 16 bits and is not held at 65535: 65683 - 65536 = 147.
    EXPECT_EQ(RateOfPeriod(54), 147u);  // the low 16 bits of 65683
    // Converting the rate of period 428 back gives 428 again, although the rate was cut to a whole
    // number.
    EXPECT_EQ(PeriodOfRate(8287), 428u);
    // The arguments are the period of the base note, the base note and the wanted note; 60 - 48 is
    // 12 semitones.
    EXPECT_EQ(PeriodOfNote(428, 48, 60), 214u);  // an octave up halves the period
    // Shows that the period is rounded, since cutting off the fraction would give 285.
    EXPECT_EQ(PeriodOfNote(428, 48, 55), 286u);  // a fifth up: 428 / 2^(7/12) = 285.7
}

}  // namespace
}  // namespace flickwright::authoring

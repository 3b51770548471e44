// Files that no honest writer makes, for the tests and fuzzers that show
// what the plugin does with them: bytes where records belong, file record
// fields of any bytes, set headers that misstate their cel count or colour
// section, and cels whose FORM lacks a chunk or holds a BODY other than its
// pixels'. The programs link only the honest writers (fw_format); this part
// is fw_format_faults.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "format/movie_writer.h"
#include "format/set_writer.h"

namespace flickwright::format {

class FaultyMovieWriter final : public MovieWriter {
public:
    explicit FaultyMovieWriter(std::string_view magic = kFlickwrightMagic) : MovieWriter(magic) {}

    // Anything at all: a bad tag, a cut record, a pad byte.
    FaultyMovieWriter& Raw(std::span<const uint8_t> bytes);
    FaultyMovieWriter& RawByte(uint8_t byte);
    // A file record with raw field bytes (exactly kPathFieldWidth and
    // kNameFieldWidth of them are written, cut or NUL-padded), so a field
    // may lack its terminator or hold any byte.
    FaultyMovieWriter& FileRecord(char tag, std::span<const uint8_t> pathField, std::span<const uint8_t> nameField);
};

// How one cel's FORM departs from its image.
struct CelFault {
    bool withFace = true;
    bool withBody = true;
    // The BODY data instead of the encoded pixels, such as one far shorter
    // than the FACE's size claims.
    std::optional<std::vector<uint8_t>> body;
};

// How a set file departs from its cels: header fields that misstate them,
// and faults of the cels by their index (the cels beyond are whole).
struct SetFaults {
    std::optional<int32_t> celCountField;
    std::optional<int32_t> sectionLengthField;
    uint32_t unusedWord = 0;
    std::vector<CelFault> cels;
};

std::vector<uint8_t> FaultyCelForm(const CelImage& cel, const CelFault& fault, Padding padding = Padding::kStandard);

// `set` written with `faults`; with none it is what WriteSet writes.
std::vector<uint8_t> WriteFaultySet(const SetFile& set, const SetFaults& faults);

}  // namespace flickwright::format

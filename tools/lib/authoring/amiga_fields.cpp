/*
 * Judges the names a description gives: source paths as they are written, and Amiga names after
 * conversion from UTF-8 to ISO 8859-1, so that lengths count single-byte characters. Every check
 * returns an empty text for a good name, or words for the first rule it breaks, which the caller
 * can put into an error message. Paths are split by one shared walker that applies a given test to
 * the components in turn.
 */
#include "authoring/amiga_fields.h"

#include <algorithm>

#include "files/amiga_names.h"

namespace flickwright::authoring {

namespace {

constexpr size_t kNameFieldCharacters = 31;
constexpr size_t kPathFieldCharacters = 255;

// Covers both control blocks of ISO 8859-1. It takes an unsigned char because a plain char may be
// signed: 0xE9 would then be negative and pass for a control character.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// The components of a slash-separated path, in order.
template <typename Visit>
bool AllComponents(std::string_view path, Visit visit) {
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string_view component =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!visit(component)) return false;
        // The last component is visited even when it is empty: "a/" gives "a" and "", and an empty
        // path gives one empty component.
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string ComponentsFault(std::string_view latin1, std::string_view what) {
    const bool fine = AllComponents(latin1, [](std::string_view component) {
        return !component.empty() && component != "." && component != ".." &&
               std::none_of(component.begin(), component.end(),
                            [](char c) { return c == ':' || IsControl(static_cast<unsigned char>(c)); });
    });
    return fine ? "" : std::string(what) + " has an empty, \".\" or \"..\" directory, a \":\" or a control character";
}

}  // namespace

std::string RelativePathFault(std::string_view path) {
    if (path.empty()) return "is empty";
    if (path.front() == '/') return "is an absolute path; paths are taken relative to the description";
    // Only a whole ".." component counts: "a..b/c" passes, while "a/../b" is refused although it
    // would end up inside the directory.
    const bool fine = AllComponents(path, [](std::string_view component) { return component != ".."; });
    if (!fine) return "leaves the description's directory (\"..\")";
    if (path.find('\0') != std::string_view::npos) return "holds a NUL character";
    return "";
}

std::string AmigaFileNameFault(std::string_view name) {
    const std::optional<std::string> latin1 = files::Utf8ToLatin1(name);
    if (!latin1) return "has a character that Amiga names (ISO 8859-1) do not have";
    if (latin1->empty()) return "is empty";
    // Measured after conversion: "é" is two bytes of UTF-8 but one character here.
    if (latin1->size() > kNameFieldCharacters) return "is longer than the 31 characters of an Amiga file name";
    if (*latin1 == "." || *latin1 == "..") return "is not a file name";
    const bool fine = std::none_of(latin1->begin(), latin1->end(), [](char c) {
        return c == '/' || c == ':' || IsControl(static_cast<unsigned char>(c));
    });
    return fine ? "" : "holds a \"/\", a \":\" or a control character";
}

std::string AmigaPlaceFault(std::string_view volume, std::string_view directories) {
    const std::optional<std::string> latinVolume = files::Utf8ToLatin1(volume);
    const std::optional<std::string> latinDirectories = files::Utf8ToLatin1(directories);
    if (!latinVolume || !latinDirectories) return "the volume or path has a character that Amiga names do not have";
    if (latinVolume->empty()) return "the volume name is empty";
    const bool volumeFine = std::none_of(latinVolume->begin(), latinVolume->end(), [](char c) {
        return c == '/' || c == ':' || IsControl(static_cast<unsigned char>(c));
    });
    if (!volumeFine) return "the volume name holds a \"/\", a \":\" or a control character";
    // The 1 is the colon between the two. With the volume "FW", 252 characters remain for the
    // directories.
    if (latinVolume->size() + 1 + latinDirectories->size() > kPathFieldCharacters) {
        return "the volume and path are longer than the 255 characters of an Amiga path";
    }
    // An empty path is allowed and must return before the component check, which would refuse its
    // one empty component.
    if (latinDirectories->empty()) return "";
    const std::string fault = ComponentsFault(*latinDirectories, "the path");
    return fault;
}

}  // namespace flickwright::authoring

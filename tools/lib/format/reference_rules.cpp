/*
 * Checks linked references against the plugin's rules and words the outcome for a user. FaultOf
 * runs the tests in a fixed order and returns the first that fails, or nothing for a reference
 * that meets them all; DescribeFault turns that result into text. Both field ends are checked
 * first, so the later tests see only text that ended within its field. The functions keep no
 * state.
 */
#include "format/reference_rules.h"

#include <string_view>

namespace flickwright::format {

namespace {

// In Amiga paths a leading "/" or an empty component means the parent
// directory, and a host may take "..", so all of them leave the volume. One
// trailing "/" is the usual way to end a directory path.
bool StaysInsideVolume(std::string_view remainder) {
    if (remainder.empty()) return true;
    if (remainder.front() == '/') return false;
    if (remainder.back() == '/') remainder.remove_suffix(1);
    size_t start = 0;
    // The bound is <= so that an empty last component is still examined. "a//" loses one slash and
    // becomes "a/"; after "a", start is 2, equal to the size, and the empty component found there
    // is refused. "a/b/" becomes "a/b" and passes.
    while (start <= remainder.size()) {
        size_t end = remainder.find('/', start);
        if (end == std::string_view::npos) end = remainder.size();
        const std::string_view component = remainder.substr(start, end - start);
        if (component.empty() || component == "..") return false;
        start = end + 1;
    }
    return true;
}

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

}  // namespace

std::optional<ReferenceFault> FaultOf(const LinkedReference& reference) {
    if (!reference.amigaPath.terminated) return ReferenceFault::kPathUnterminated;
    if (!reference.name.terminated) return ReferenceFault::kNameUnterminated;
    const std::string& path = reference.amigaPath.text;
    const size_t colon = path.find(':');
    if (colon == std::string::npos) return ReferenceFault::kNoVolume;
    // Only the first colon splits off the volume; a later one stays in the remainder as ordinary
    // text.
    if (!StaysInsideVolume(std::string_view(path).substr(colon + 1))) return ReferenceFault::kLeavesVolume;
    if (!IsPlainFileName(reference.name.text)) return ReferenceFault::kNotPlainName;
    return std::nullopt;
}

std::string DescribeFault(ReferenceFault fault, const LinkedReference& reference,
                          std::string (*shown)(const std::string& text)) {
    switch (fault) {
        case ReferenceFault::kPathUnterminated: return "the path field has no end within its 256 bytes";
        case ReferenceFault::kNameUnterminated: return "the file name field has no end within its 32 bytes";
        case ReferenceFault::kNoVolume: return "the path " + shown(reference.amigaPath.text) + " names no volume";
        case ReferenceFault::kLeavesVolume: return "the path " + shown(AmigaNameOf(reference)) + " leaves its volume";
        case ReferenceFault::kNotPlainName:
            return "the file name " + shown(reference.name.text) + " is not a plain file name";
    }
    return {};
}

// Without a colon, find gives npos, which substr takes as "to the end".
std::string VolumeOf(const std::string& amigaPath) { return amigaPath.substr(0, amigaPath.find(':')); }

std::string AmigaNameOf(const LinkedReference& reference) {
    const std::string& path = reference.amigaPath.text;
    // A separator goes in only where the path doesn't already end in one: "Work:" and "sky" give
    // "Work:sky", and an empty path gives the bare name.
    const bool separated = path.empty() || path.back() == ':' || path.back() == '/';
    return path + (separated ? "" : "/") + reference.name.text;
}

}  // namespace flickwright::format

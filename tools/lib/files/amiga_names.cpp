/*
 * Converts names between Latin-1 and UTF-8 and ranks how well a host name fits an Amiga name.
 * Matching tries the host bytes both as they stand and decoded from UTF-8, because nothing tells
 * which encoding a name on disk uses. Case folding works on single Latin-1 bytes, so decoding has
 * to come before it.
 */
#include "files/amiga_names.h"

#include <algorithm>
#include <optional>

namespace flickwright::files {

namespace {

constexpr uint8_t kMultiplicationSign = 0xD7;

uint8_t FoldCase(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
    // Capitals lie 0x20 below their small letters: 0xC4 folds to 0xE4. Without the exception, 0xD7
    // would fold onto the division sign 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != kMultiplicationSign) return static_cast<uint8_t>(c + 0x20);
    return c;
}

}  // namespace

int32_t CompareIgnoringCase(std::string_view first, std::string_view second) {
    const size_t common = std::min(first.size(), second.size());
    for (size_t i = 0; i < common; ++i) {
        // The unsigned cast keeps bytes from 0x80 up sorting after ASCII where char is signed.
        const uint8_t a = FoldCase(static_cast<uint8_t>(first[i]));
        const uint8_t b = FoldCase(static_cast<uint8_t>(second[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (first.size() == second.size()) return 0;
    return first.size() < second.size() ? -1 : 1;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text) {
    std::string latin1;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            latin1.push_back(static_cast<char>(lead));
            continue;
        }
        // U+0080 to U+00FF are the two-byte sequences led by C2 and C3.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 == text.size()) return std::nullopt;
        const auto trail = static_cast<uint8_t>(text[++i]);
        if ((trail & 0xC0) != 0x80) return std::nullopt;
        // The lead's low two bits become the top two: C3 A4 gives 3 << 6 | 0x24, which is 0xE4.
        latin1.push_back(static_cast<char>((lead & 0x03) << 6 | (trail & 0x3F)));
    }
    return latin1;
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | byte >> 6));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

NameMatch MatchAmigaName(std::string_view hostName, std::string_view amigaName) {
    if (hostName == amigaName) return NameMatch::kSameBytes;
    const std::optional<std::string> spelled = Utf8ToLatin1(hostName);
    if (spelled && *spelled == amigaName) return NameMatch::kSameInUtf8;
    // The raw bytes are folded too, for host names that are Latin-1 already and do not decode.
    if (CompareIgnoringCase(hostName, amigaName) == 0) return NameMatch::kOtherCase;
    if (spelled && CompareIgnoringCase(*spelled, amigaName) == 0) return NameMatch::kOtherCase;
    return NameMatch::kNone;
}

}  // namespace flickwright::files

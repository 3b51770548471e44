#include "files/printable_text.h"

#include <cstdint>

#include "files/amiga_names.h"

namespace flickwright::files {

namespace {

bool IsControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

void AppendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
}

// The bytes of the UTF-8 sequence that `lead` starts; 0 for a byte that
// starts none (a trail byte, an overlong two-byte lead, or past U+10FFFF).
size_t SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, and
// its code point; 0 when it does not start with one.
size_t DecodeUtf8(std::string_view text, uint32_t& codePoint) {
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<uint8_t>(text[0]);
    const size_t length = SequenceLength(lead);
    if (length == 0 || text.size() < length) return 0;
    codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto trail = static_cast<uint8_t>(text[i]);
        if ((trail & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (trail & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (size_t i = 0; i < latin1.size(); ++i) {
        const std::string_view byte = latin1.substr(i, 1);
        if (IsControl(static_cast<uint8_t>(byte[0]))) {
            AppendEscaped(out, byte);
        } else {
            out += Latin1ToUtf8(byte);
        }
    }
    return out;
}

std::string PrintablePath(std::string_view hostText) {
    std::string out;
    out.reserve(hostText.size());
    while (!hostText.empty()) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(hostText, codePoint);
        const size_t taken = length == 0 ? 1 : length;
        if (length == 0 || IsControl(codePoint)) {
            AppendEscaped(out, hostText.substr(0, taken));
        } else {
            out += hostText.substr(0, taken);
        }
        hostText.remove_prefix(taken);
    }
    return out;
}

}  // namespace flickwright::files

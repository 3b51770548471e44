#include "files/printable_text.h"

#include <cstdio>

namespace flickwright::files {

std::string PrintableText(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(c);
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
        shown += escape;
    }
    return shown;
}

}  // namespace flickwright::files

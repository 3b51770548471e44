// Text from a movie (names, paths, volume names) made safe to print: a name
// must not send terminal escapes or fake a second line.
#pragma once

#include <string>
#include <string_view>

namespace flickwright::files {

// `text` with control bytes (0x00 to 0x1F and 0x7F) written as \xHH.
std::string PrintableText(std::string_view text);

}  // namespace flickwright::files

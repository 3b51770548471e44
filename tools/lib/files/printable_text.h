// Text for a terminal or a log. Names that come from a movie, and the
// paths built from them, are a stranger's bytes: printed as they are, they
// could send terminal escapes or end a message and fake the next line. So
// every control character (0x00-0x1F, 0x7F and the C1 range 0x80-0x9F) is
// written as \xHH, and the rest comes out as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace flickwright::files {

// Text from a movie, which the Amiga wrote in ISO 8859-1.
std::string PrintableText(std::string_view latin1);

// Text of the host's own (a path given on the command line or found on
// disk): UTF-8 is kept, control characters and bytes that are not UTF-8
// are written as \xHH.
std::string PrintablePath(std::string_view hostText);

}  // namespace flickwright::files

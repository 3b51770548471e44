// What a description may name: files beneath its own directory, and Amiga
// volumes, directories and file names that fit the movie's path and name
// fields. Each check gives an empty text when the name is fine, else the
// end of a sentence that says what is wrong with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace flickwright::authoring {

// A path relative to the description's directory that stays beneath it: no
// absolute path, no ".." component, no empty name.
std::string RelativePathFault(std::string_view path);

// A file name on an Amiga volume: 1 to 31 characters of ISO 8859-1, no
// control character, no "/" or ":", and not "." or "..".
std::string AmigaFileNameFault(std::string_view name);

// A volume name and the directories after its colon, which together fill
// the movie's 256-byte path field with its terminator.
std::string AmigaPlaceFault(std::string_view volume, std::string_view directories);

// The ISO 8859-1 (names in movies) of UTF-8 text (descriptions, file names
// on this machine). Empty when a character has no Latin-1 form or the UTF-8
// is malformed. The other way is files::Latin1ToUtf8.
std::optional<std::string> Latin1OfUtf8(std::string_view text);

}  // namespace flickwright::authoring

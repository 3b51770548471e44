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

}  // namespace flickwright::authoring

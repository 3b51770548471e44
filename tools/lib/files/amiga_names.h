// Names as the Amiga wrote them: ISO 8859-1 text in which letter case does
// not matter. Copies of Amiga disks on a POSIX system usually carry their
// names in UTF-8, older copies still in Latin-1, and either may have
// changed their letter case on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flickwright::files {

// Latin-1 letter case ignored: A-Z against a-z and À-Þ against à-þ, except
// × and ÷, which are not letters (ß and ÿ have no capital in Latin-1).
// <0, 0 or >0 like strcmp.
int32_t CompareIgnoringCase(std::string_view first, std::string_view second);

// The UTF-8 spelling of Latin-1 text.
std::string Latin1ToUtf8(std::string_view latin1);

// The Latin-1 text (names in movies) that UTF-8 text (descriptions, file
// names on this machine) spells; nothing when a character has no Latin-1
// form or the UTF-8 is malformed.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

// How a host name (a file name on disk or a name typed by a user, in UTF-8
// or in Latin-1) stands to an Amiga name; a lower value is a better match.
enum class NameMatch {
    kSameBytes,     // the very bytes of the Amiga name
    kSameInUtf8,    // the Amiga name spelled in UTF-8
    kOtherCase,     // either spelling in another letter case
    kNone,
};
NameMatch MatchAmigaName(std::string_view hostName, std::string_view amigaName);

}  // namespace flickwright::files

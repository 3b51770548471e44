// The rules a linked reference must meet before the plugin looks for its
// file: a volume, a path that stays inside it and a plain file name. The
// plugin refuses a reference that breaks one; the programs name which rule,
// and the authoring tool never writes such a reference.
//
// The plugin's own checks (src/resources/reference_resolution.cpp) cannot
// serve the programs, even through the inspection library: they only make
// the open fail, without saying which rule, and the open stops at the first
// reference it refuses, while the programs need the rule of every reference
// (to tell the refused ones from the missing files) and of references not
// written yet (flickmake checks its description before it builds). So the
// rules are kept here as well; reference_resolution_test runs both on one
// table of references.
#pragma once

#include <optional>
#include <string>

#include "format/record_reader.h"

namespace flickwright::format {

enum class ReferenceFault {
    kPathUnterminated,  // the path field holds no NUL
    kNameUnterminated,  // the name field holds no NUL
    kNoVolume,          // the path has no colon, so no volume
    kLeavesVolume,      // after the colon: a leading "/", an empty component or ".."
    kNotPlainName,      // the name is empty, ".", ".." or holds a "/"
};

// The first rule `reference` breaks, in the order the plugin checks them.
std::optional<ReferenceFault> FaultOf(const LinkedReference& reference);

// Why the plugin refuses the reference, for a user, with the movie's text
// passed through `shown` (which makes it printable and quotes it): "the
// path 'Work:../x' leaves its volume".
std::string DescribeFault(ReferenceFault fault, const LinkedReference& reference,
                          std::string (*shown)(const std::string& text));

// The volume part of an Amiga path (before its first colon); the whole path
// when it has no colon.
std::string VolumeOf(const std::string& amigaPath);

// "Work:pics" and "sky" as one Amiga name: "Work:pics/sky".
std::string AmigaNameOf(const LinkedReference& reference);

}  // namespace flickwright::format

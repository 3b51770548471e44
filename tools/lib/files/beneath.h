// Opening a file that a movie names beneath the directory that stands for
// its volume, so that no name, no ".." and no symbolic link can lead
// outside it: every step is resolved by the kernel from a handle of that
// directory (openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS).
#pragma once

#include <string>
#include <string_view>

namespace flickwright::files {

struct BeneathFile {
    int descriptor = -1;  // open for reading, non-blocking and close-on-exec; the caller closes it
    std::string reason;   // when descriptor is -1: why, one line that names no file
    bool missing = false; // when descriptor is -1: nothing of a component's name is there, in any letter case
    std::string matched;  // the components as found on disk, joined with "/"
};

// Opens the regular file `relative` beneath the directory open as `root`.
// `relative` is Amiga text (ISO 8859-1), components separated by "/"; empty
// components and "." are passed over, ".." is refused. Each component is
// looked for as written first, else among the entries whose names match it
// ignoring letter case (MatchAmigaName; the best match, then the first in
// byte order), and only an entry of the right kind counts: a directory for
// every component but the last, a regular file for the last. Symbolic links
// are followed while they stay beneath `root`; one that leads outside it, an
// absolute one and the kernel's magic links count as nothing.
BeneathFile OpenBeneath(int root, std::string_view relative);

}  // namespace flickwright::files

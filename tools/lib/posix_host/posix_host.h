// A host for the plugin on a POSIX system: the file, string and requester
// services of the host table, working on real files.
//
// A movie from a stranger must not lead the host outside what the user
// named, so Open takes only two kinds of path. A file the program named
// (AddNamedFile: the movie) opens as given. A path that starts with a
// directory the requester answered with (whatever the answer came from)
// opens beneath that directory (files/beneath.h): the rest of the path is
// the movie's, its Amiga names are matched ignoring letter case, and no
// "..", symbolic link or emptied buffer can lead out of it. Every other path
// is refused.
//
// The services are plain C functions without a context argument, so there
// is one host per process; it is meant for a single thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/amiga_names.h"
#include "files/file_identity.h"
#include "flickwright/plugin_abi.h"

namespace flickwright::posix_host {

// The host table, interface version 5, with every service the plugin uses.
HostApi* PosixHostTable();

// The program's answer to a directory request: the prompt, the buffer for
// the chosen path and its capacity. Non-zero when a directory was chosen.
using DirectoryRequester = std::function<int32_t(const char* prompt, char* buffer, int32_t capacity)>;

// Installs the requester behind the table's directory request, and gives
// back the one it replaces; without one every request is cancelled. An
// empty answer, or one that fills the buffer without a terminator, counts as
// cancelled. Every directory it answers with is remembered for the rest of
// the process as one that files may be opened beneath.
DirectoryRequester InstallDirectoryRequester(DirectoryRequester requester);

// A file the program's user named, such as the movie: Open takes exactly
// this path as given.
void AddNamedFile(const std::string& path);

// The first thing that went wrong in the host since ClearFailure: a file that
// could not be opened, a directory request that was cancelled, a joined
// path that did not fit or a join onto a buffer without a directory. The
// plugin stops at its first failure, so this names the cause of a failed
// open as far as the host can tell.
struct HostFailure {
    enum class Kind { kNone, kOpen, kRequestCancelled, kPathTooLong, kNoDirectory };
    Kind kind = Kind::kNone;
    std::string subject;  // the path, the volume name or the component
    // The bytes at the start of `subject` that are the host's own (a path the
    // program named, the directory of a volume); the rest came from a movie
    // and is ISO 8859-1.
    size_t hostPart = 0;
    std::string reason;
};

const HostFailure& FirstFailure();
void ClearFailure();
// One line for a user, without a trailing newline, in UTF-8 with control
// characters escaped (files/printable_text.h); empty for kNone.
std::string DescribeFailure(const HostFailure& failure);

// How far reading got in the first file opened since ClearFailure: the
// movie file, which the plugin opens before anything else. `furthest` is
// the position the furthest read reached (it may pass the end); seeks do
// not count. None when no file was opened.
struct FileReading {
    int64_t furthest = 0;
    int64_t size = 0;
};
std::optional<FileReading> FirstFileReading();

// Which file the host opens for `path` when it lies beneath a directory
// answered for a volume: that directory and the entries matched beneath it
// (Amiga names ignore case, and copied disks often change it). Any other
// path, or one beneath a directory where nothing matches, comes back as it
// is.
std::string ResolvePath(const std::string& path);

// Opens and closes `path` as the table's open would; false, with the
// failure noted, when it cannot be opened.
bool CanOpen(const std::string& path);

// Whether nothing stands for `relative` (the rest of a path a movie names,
// Amiga text) beneath `directory`, a volume's directory whether or not it
// was handed out yet: some component has no entry of its name in any letter
// case, or the directory is not there. A file that is there but cannot be
// opened (a directory, a link that leads out) is not missing. Notes nothing.
bool IsMissingBeneath(const std::string& directory, std::string_view relative);

// Latin-1 letter case ignored, as the table's CompareStrings compares.
using files::CompareIgnoringCase;

// The volume named by a directory request prompt: the text between its
// first and last quotation marks, without a trailing colon. Empty when the
// prompt holds no quoted name.
std::string VolumeNameFromPrompt(std::string_view prompt);

// Handles the host has open; a program checks it after closing a movie.
size_t OpenFileCount();

// Every file the host has opened since the program started, each once, so
// that a program can refuse to write over a file a movie read.
const std::vector<files::FileIdentity>& OpenedFiles();

}  // namespace flickwright::posix_host

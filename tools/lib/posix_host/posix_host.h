// A host for the plugin on a POSIX system: the file, string and requester
// services of the host table, working on real files.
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

#include "files/file_identity.h"
#include "flickwright/plugin_abi.h"

namespace flickwright::posix_host {

// The host table, interface version 5, with every service the plugin uses.
HostApi* PosixHostTable();

// The program's answer to a directory request: the prompt, the buffer for
// the chosen path and its capacity. Non-zero when a directory was chosen.
using DirectoryRequester = std::function<int32_t(const char* prompt, char* buffer, int32_t capacity)>;

// Installs the requester behind the table's directory request; without one
// every request is cancelled.
void InstallDirectoryRequester(DirectoryRequester requester);

// The first thing that went wrong in the host since ClearFailure: a file that
// could not be opened, a directory request that was cancelled or a joined
// path that did not fit. The plugin stops at its first failure, so this
// names the cause of a failed open as far as the host can tell.
struct HostFailure {
    enum class Kind { kNone, kOpen, kRequestCancelled, kPathTooLong };
    Kind kind = Kind::kNone;
    std::string subject;  // the path, the volume name or the component
    std::string reason;
};

const HostFailure& FirstFailure();
void ClearFailure();
// One line for a user, without a trailing newline; empty for kNone.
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

// Which file the host opens for `path`: the path itself when it exists,
// else the path with each missing component replaced by an entry of its
// directory that matches it ignoring ASCII letter case (the first such entry
// in byte order). Amiga names ignore case, and copied disks often change it.
std::string ResolvePath(const std::string& path);

// Opens and closes `path` as the table's open would; false, with the
// failure noted, when it cannot be opened.
bool CanOpen(const std::string& path);

// ASCII letter case ignored; <0, 0 or >0 like strcmp.
int32_t CompareIgnoringCase(std::string_view first, std::string_view second);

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

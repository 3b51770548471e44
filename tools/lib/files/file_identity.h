// Telling whether two names are one file, so that a program never writes
// over its own inputs or sends two outputs into one file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>

namespace flickwright::files {

// A file as the system knows it: the same for every name and link of it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names (after links); for "-", the file
// behind standard output. Empty when nothing of that name exists.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Whether an output named `output` would write into one of `protectedFiles`
// (the plugin, the movie, the files the movie read).
bool WouldOverwrite(const std::string& output, std::span<const FileIdentity> protectedFiles);

// Whether two outputs would put their bytes into one file: the same name,
// or two names of one file. Character devices (/dev/null, a terminal) keep
// nothing, so any number of outputs may share one.
bool WouldShareFile(const std::string& first, const std::string& second);

}  // namespace flickwright::files

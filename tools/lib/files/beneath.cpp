/*
 * Opens a regular file named by a relative Amiga path, matching each component against the names
 * on disk. OpenBeneath splits the path and walks it from the root; for each component FindEntry
 * tries the exact spelling, then lists the directory for other spellings, and the spelling found
 * is appended to the path used for the next step. Classify and the final open both go through
 * OpenUnder, so the kernel confines each lookup to the root. Since the disk may change between the
 * lookups and the open, the opened file is checked once more.
 */
#include "files/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

#include "files/amiga_names.h"

namespace flickwright::files {

namespace {

enum class EntryKind { kDirectory, kRegularFile, kOther, kMissing, kOutside, kUnreachable };

struct Entry {
    EntryKind kind = EntryKind::kMissing;
    int error = 0;  // for kUnreachable
};

// `path` resolved from `root` by the kernel, never leaving it.
int OpenUnder(int root, const std::string& path, uint64_t flags) {
    // Zeroed because openat2 refuses a nonzero mode when no file is being created.
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // An empty path stands for the root itself; the kernel would answer ENOENT to an empty name.
    const char* name = path.empty() ? "." : path.c_str();
    long descriptor = -1;
    do {
        descriptor = syscall(SYS_openat2, root, name, &how, sizeof how);
    } while (descriptor < 0 && errno == EINTR);
    return static_cast<int>(descriptor);
}

// With an empty directory the name stands alone. A leading "/" would make the path absolute, which
// RESOLVE_BENEATH refuses.
std::string Joined(const std::string& directory, std::string_view name) {
    return directory.empty() ? std::string(name) : directory + "/" + std::string(name);
}

// What `path` is once links are followed, as far as they stay beneath root.
Entry Classify(int root, const std::string& path) {
    // O_PATH yields a handle for fstat without opening the file proper, so it needs no read
    // permission and cannot wait on a FIFO.
    const int descriptor = OpenUnder(root, path, O_PATH);
    if (descriptor < 0) {
        if (errno == ENOENT) return {EntryKind::kMissing};
        if (errno == EXDEV) return {EntryKind::kOutside};
        return {EntryKind::kUnreachable, errno};
    }
    struct stat status {};
    const bool known = fstat(descriptor, &status) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(descriptor);
    if (!known) return {EntryKind::kUnreachable, error};
    if (S_ISDIR(status.st_mode)) return {EntryKind::kDirectory};
    if (S_ISREG(status.st_mode)) return {EntryKind::kRegularFile};
    return {EntryKind::kOther};
}

// Why an entry of the name that is not of the kind wanted does not do.
std::string DescribeMismatch(const Entry& entry, EntryKind wanted) {
    switch (entry.kind) {
        case EntryKind::kMissing: return std::strerror(ENOENT);
        case EntryKind::kOutside: return "a symbolic link in it leads outside the directory it must stay in";
        case EntryKind::kUnreachable: return std::strerror(entry.error);
        case EntryKind::kDirectory:
        case EntryKind::kRegularFile:
        case EntryKind::kOther: break;
    }
    // Reached when something exists but has the wrong kind: a file where a directory is wanted
    // gives the ENOTDIR text.
    if (wanted == EntryKind::kDirectory) return std::strerror(ENOTDIR);
    return entry.kind == EntryKind::kDirectory ? "it is a directory" : "it is not a regular file";
}

struct Candidate {
    NameMatch match;
    std::string name;
    // The enumerators of NameMatch run from best to worst, so the smallest candidate is the best.
    // The name breaks ties, which keeps the choice independent of the order readdir returns.
    bool operator<(const Candidate& other) const {
        return std::tie(match, name) < std::tie(other.match, other.name);
    }
};

// The entries of `directory` whose names match `component` in another
// spelling, best match first, then in byte order.
bool ListOtherSpellings(int root, const std::string& directory, std::string_view component,
                        std::vector<Candidate>& candidates, std::string& reason) {
    const int descriptor = OpenUnder(root, directory, O_RDONLY | O_DIRECTORY);
    // On success the stream owns the descriptor and closedir closes it; on failure it still
    // belongs to this function, hence the close below.
    DIR* stream = descriptor < 0 ? nullptr : fdopendir(descriptor);
    if (stream == nullptr) {
        reason = std::strerror(errno);
        if (descriptor >= 0) close(descriptor);
        return false;
    }
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        // The exact spelling is left out because FindEntry has already tried it.
        if (name == "." || name == ".." || name == component) continue;
        const NameMatch match = MatchAmigaName(name, component);
        if (match != NameMatch::kNone) candidates.push_back({match, std::string(name)});
    }
    closedir(stream);
    std::sort(candidates.begin(), candidates.end());
    return true;
}

// The entry of `directory` that stands for `component`; false, with the
// reason, when none of the right kind is there.
bool FindEntry(int root, const std::string& directory, std::string_view component, EntryKind wanted,
               std::string& found, BeneathFile& failed) {
    std::string& reason = failed.reason;
    const Entry exact = Classify(root, Joined(directory, component));
    if (exact.kind == wanted) {
        found = component;
        return true;
    }
    std::vector<Candidate> candidates;
    if (!ListOtherSpellings(root, directory, component, candidates, reason)) return false;
    for (const Candidate& candidate : candidates) {
        // A better match of the wrong kind is passed over: when a directory is wanted, a file
        // "DATA" does not hide a directory "data".
        if (Classify(root, Joined(directory, candidate.name)).kind == wanted) {
            found = candidate.name;
            return true;
        }
    }
    // Say why in terms of the name as written, or else its best match.
    const bool exactExists = exact.kind != EntryKind::kMissing;
    const Entry named =
        exactExists || candidates.empty() ? exact : Classify(root, Joined(directory, candidates[0].name));
    reason = DescribeMismatch(named, wanted);
    failed.missing = named.kind == EntryKind::kMissing;
    return false;
}

// Splits at "/", so "a//./b/" gives "a" and "b". The views point into the caller's text and must
// not outlive it.
std::vector<std::string_view> Components(std::string_view relative) {
    std::vector<std::string_view> components;
    while (!relative.empty()) {
        // Without a further slash, find returns npos, and the minimum makes the rest of the text
        // the last component.
        const size_t slash = std::min(relative.find('/'), relative.size());
        const std::string_view component = relative.substr(0, slash);
        if (!component.empty() && component != ".") components.push_back(component);
        relative.remove_prefix(std::min(slash + 1, relative.size()));
    }
    return components;
}

}  // namespace

BeneathFile OpenBeneath(int root, std::string_view relative) {
    BeneathFile file;
    const std::vector<std::string_view> components = Components(relative);
    // The whole path is checked before the disk is touched, so "a/../b" is refused even though it
    // would stay beneath the root.
    if (std::find(components.begin(), components.end(), "..") != components.end()) {
        file.reason = "\"..\" would lead outside the directory it must stay in";
        return file;
    }
    if (components.empty()) {
        file.reason = "it is a directory";
        return file;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        const EntryKind wanted = i + 1 == components.size() ? EntryKind::kRegularFile : EntryKind::kDirectory;
        std::string found;
        // On failure the descriptor is still -1, and matched holds the components found so far.
        if (!FindEntry(root, file.matched, components[i], wanted, found, file)) return file;
        // Later steps use the spelling on disk: if "Data" was found as "data", the next component
        // is looked for in "data".
        file.matched = Joined(file.matched, found);
    }
    // Non-blocking, so that a file swapped for a FIFO since it was looked at
    // cannot make the open wait for a writer.
    const int descriptor = OpenUnder(root, file.matched, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        // A link swapped in after the lookup can still surface here as EXDEV, so it gets the same
        // wording as one found during the walk.
        file.reason = errno == EXDEV ? DescribeMismatch({EntryKind::kOutside}, EntryKind::kRegularFile)
                                     : std::strerror(errno);
        return file;
    }
    struct stat status {};
    // Asks the open descriptor rather than the path, so the answer concerns the very file the
    // caller will read.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        file.reason = DescribeMismatch({S_ISDIR(status.st_mode) ? EntryKind::kDirectory : EntryKind::kOther},
                                       EntryKind::kRegularFile);
        return file;
    }
    // Set only after the last check; from here the caller owns the descriptor.
    file.descriptor = descriptor;
    return file;
}

}  // namespace flickwright::files

/*
 * Supplies the bytes of named files, either from beneath one directory or from a map in memory.
 * DirectorySourceFiles opens its directory once and resolves each later path from that handle
 * through files::OpenBeneath. Each regular file within the size limit has its identity noted
 * before it is read, and that list grows over the object's life.
 */
#include "authoring/source_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/beneath.h"

namespace flickwright::authoring {

namespace {

// No picture or sound a description names comes near this; a larger file
// is refused before it is read.
constexpr off_t kLargestSourceFile = off_t{1} << 28;

// "a/b/movie" gives "a/b", "/movie" gives "/" rather than an empty string, and a bare "movie"
// gives ".".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<DirectorySourceFiles> DirectorySourceFiles::ForDescription(const std::string& descriptionPath,
                                                                           std::string& error) {
    return ForDirectory(DirectoryOf(descriptionPath), error);
}

std::unique_ptr<DirectorySourceFiles> DirectorySourceFiles::ForDirectory(const std::string& directory,
                                                                         std::string& error) {
    // O_PATH gives a handle that serves only as a starting point for lookups, not for reading the
    // directory, and it keeps naming the same directory even if that is renamed. O_DIRECTORY makes
    // anything else fail here.
    const int handle = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        error = "cannot open the directory \"" + directory + "\": " + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, out of std::make_unique's reach. The new object owns the handle
    // and closes it in its destructor.
    return std::unique_ptr<DirectorySourceFiles>(new DirectorySourceFiles(handle));
}

DirectorySourceFiles::~DirectorySourceFiles() {
    if (directory_ >= 0) close(directory_);
}

bool DirectorySourceFiles::Read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) const {
    const files::BeneathFile opened = files::OpenBeneath(directory_, path);
    if (opened.descriptor < 0) {
        error = opened.reason;
        return false;
    }
    // Owned from here on, so each branch below sets `error` and falls through to the single close
    // instead of returning.
    const int file = opened.descriptor;
    struct stat status {};
    bool read = false;
    // Asking the open descriptor, not the path, ensures that the file examined is the one then
    // read.
    if (fstat(file, &status) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = "it is not a regular file";
    } else if (status.st_size > kLargestSourceFile) {
        error = "it is larger than 256 MiB";
    } else {
        // Noted before the reading starts, so a file whose read fails is listed too.
        identities_.push_back({status.st_dev, status.st_ino});
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(file, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file ended before its stated size, negative a real error; both leave
            // `done` short, which makes the result false below.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
        read = done == static_cast<size_t>(status.st_size);
        if (!read) error = "it could not be read to its end";
    }
    close(file);
    return read;
}

bool MemorySourceFiles::Read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) const {
    // The name must match exactly, letter case included. A miss gives the system's text for a
    // missing file and leaves `bytes` alone.
    const auto found = files_.find(path);
    if (found == files_.end()) {
        error = std::strerror(ENOENT);
        return false;
    }
    bytes = found->second;
    return true;
}

}  // namespace flickwright::authoring

#include "files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace flickwright::files {

namespace {

bool StatusOf(const std::string& path, struct stat& status) {
    if (path == "-") return fstat(STDOUT_FILENO, &status) == 0;
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (!StatusOf(path, status)) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

bool WouldOverwrite(const std::string& output, std::span<const FileIdentity> protectedFiles) {
    // Standard output was opened by whoever started the program; what it
    // names is theirs to choose.
    if (output == "-") return false;
    const std::optional<FileIdentity> identity = IdentityOf(output);
    return identity && std::find(protectedFiles.begin(), protectedFiles.end(), *identity) != protectedFiles.end();
}

bool WouldShareFile(const std::string& first, const std::string& second) {
    struct stat firstStatus {};
    struct stat secondStatus {};
    const bool firstExists = StatusOf(first, firstStatus);
    const bool secondExists = StatusOf(second, secondStatus);
    // Pictures and sound interleaved on one standard output are of no use
    // to anyone, whatever standard output is.
    if (first == "-" && second == "-") return true;
    if (firstExists && secondExists && S_ISCHR(firstStatus.st_mode) && S_ISCHR(secondStatus.st_mode)) return false;
    if (first == second) return true;
    return firstExists && secondExists && firstStatus.st_dev == secondStatus.st_dev &&
           firstStatus.st_ino == secondStatus.st_ino;
}

}  // namespace flickwright::files

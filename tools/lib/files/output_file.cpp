#include "files/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace flickwright::files {

namespace {

constexpr size_t kBufferBytes = size_t{1} << 16;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The mode a file created with fopen would get: read and write for all,
// less the process's umask.
mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

bool WriteFully(int descriptor, const uint8_t* bytes, size_t size, int& failure) {
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, ExistingFile existing, std::string& error) {
    std::unique_ptr<OutputFile> output(new OutputFile());
    output->path_ = path;
    output->existing_ = existing;
    output->buffer_.reserve(kBufferBytes);
    if (path == "-") {
        output->direct_ = true;
        output->descriptor_ = STDOUT_FILENO;
        output->writtenPath_ = "/dev/stdout";
        return output;
    }
    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
        output->direct_ = true;
        output->writtenPath_ = path;
        output->descriptor_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (output->descriptor_ < 0) {
            error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
            return nullptr;
        }
        return output;
    }
    if (exists && S_ISDIR(status.st_mode)) {
        error = Quoted(path) + " is a directory";
        return nullptr;
    }
    if (exists && existing == ExistingFile::kKeep) {
        error = Quoted(path) + " exists; give -y to replace it";
        return nullptr;
    }
    std::string temporary = DirectoryOf(path) + "/." + NameOf(path) + ".XXXXXX";
    output->descriptor_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (output->descriptor_ < 0) {
        error = "cannot create " + Quoted(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    output->writtenPath_ = temporary;
    fchmod(output->descriptor_, CreationMode());
    return output;
}

OutputFile::~OutputFile() {
    if (!committed_) Abandon();
}

bool OutputFile::Flush() {
    if (!failed_ && !buffer_.empty() && !WriteFully(descriptor_, buffer_.data(), buffer_.size(), writeErrno_)) {
        failed_ = true;
    }
    buffer_.clear();
    return !failed_;
}

bool OutputFile::Write(std::span<const uint8_t> bytes) {
    if (failed_ || descriptor_ < 0) return false;
    if (buffer_.size() + bytes.size() > kBufferBytes && !Flush()) return false;
    if (bytes.size() >= kBufferBytes) {
        failed_ = !WriteFully(descriptor_, bytes.data(), bytes.size(), writeErrno_);
        return !failed_;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::Finish(std::string& error) {
    const bool flushed = descriptor_ >= 0 && Flush();
    bool closed = true;
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) {
        closed = close(descriptor_) == 0;
        if (!closed && writeErrno_ == 0) writeErrno_ = errno;
        descriptor_ = -1;
    }
    if (flushed && closed) return true;
    error = "cannot write " + Quoted(path_) + ": " + std::strerror(writeErrno_ != 0 ? writeErrno_ : EIO);
    return false;
}

bool OutputFile::Commit(std::string& error) {
    if (direct_ || committed_) {
        committed_ = true;
        return true;
    }
    const int renamed = existing_ == ExistingFile::kKeep
                            ? renameat2(AT_FDCWD, writtenPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE)
                            : rename(writtenPath_.c_str(), path_.c_str());
    if (renamed != 0) {
        error = errno == EEXIST ? Quoted(path_) + " appeared while it was written; give -y to replace it"
                                : "cannot put " + Quoted(path_) + " in place: " + std::strerror(errno);
        Abandon();
        return false;
    }
    committed_ = true;
    return true;
}

void OutputFile::Abandon() {
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) close(descriptor_);
    descriptor_ = -1;
    buffer_.clear();
    if (!direct_ && !committed_ && !writtenPath_.empty()) unlink(writtenPath_.c_str());
    writtenPath_.clear();
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

bool WouldOverwrite(const std::string& output, std::span<const FileIdentity> protectedFiles) {
    if (output == "-") return false;
    const std::optional<FileIdentity> identity = IdentityOf(output);
    return identity && std::find(protectedFiles.begin(), protectedFiles.end(), *identity) != protectedFiles.end();
}

}  // namespace flickwright::files

#include "files/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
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

// Temporary files that a signal which ends the program removes first, so
// that an interrupted run (Ctrl-C, a closed pipe) leaves nothing beside its
// outputs. The handler may only read what it finds here, so the table is
// fixed and its entries atomic; the paths stay valid while listed.
constexpr size_t kListedTemporaries = 64;
std::array<std::atomic<const char*>, kListedTemporaries> gTemporaries{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void RemoveTemporariesAndEnd(int signal) {
    for (std::atomic<const char*>& entry : gTemporaries) {
        const char* path = entry.load();
        if (path != nullptr) unlink(path);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// Only signals that would end the program unhandled: a program that
// handles or ignores one itself abandons its outputs in its own way.
void InstallSignalCleanup() {
    static const bool installed = [] {
        for (const int signal : kEndingSignals) {
            struct sigaction previous {};
            if (sigaction(signal, nullptr, &previous) != 0) continue;
            if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = &RemoveTemporariesAndEnd;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(installed);
}

// The slot `path` took, or SIZE_MAX when the table is full (the file is
// then still removed on every other way out).
size_t ListTemporary(const char* path) {
    InstallSignalCleanup();
    for (size_t slot = 0; slot < kListedTemporaries; ++slot) {
        const char* empty = nullptr;
        if (gTemporaries[slot].compare_exchange_strong(empty, path)) return slot;
    }
    return SIZE_MAX;
}

void UnlistTemporary(size_t slot) {
    if (slot < kListedTemporaries) gTemporaries[slot].store(nullptr);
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
    struct stat linkStatus {};
    // A link that leads nowhere is still a name that a commit would take.
    const bool named = exists || lstat(path.c_str(), &linkStatus) == 0;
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
    if (named && existing == ExistingFile::kKeep) {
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
    output->listedSlot_ = ListTemporary(output->writtenPath_.c_str());
    // A replaced file keeps its permissions; a new one gets what fopen
    // would give it.
    fchmod(output->descriptor_, exists ? static_cast<mode_t>(status.st_mode & 07777) : CreationMode());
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
    if (!finished_) {
        finished_ = true;
        if (descriptor_ < 0 || !Flush()) failed_ = true;
        // The data must be on the disk before the name moves to it, or a
        // crash soon after the commit could leave an empty file where the
        // user's file was.
        if (!failed_ && !direct_ && fsync(descriptor_) != 0) {
            failed_ = true;
            writeErrno_ = errno;
        }
        if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) {
            if (close(descriptor_) != 0 && !failed_) {
                failed_ = true;
                writeErrno_ = errno;
            }
            descriptor_ = -1;
        }
    }
    if (!failed_) return true;
    error = "cannot write " + Quoted(path_) + ": " + std::strerror(writeErrno_ != 0 ? writeErrno_ : EIO);
    return false;
}

bool OutputFile::Commit(std::string& error) {
    if (!Finish(error)) {
        Abandon();
        return false;
    }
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
    UnlistTemporary(listedSlot_);
    return true;
}

void OutputFile::Abandon() {
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) close(descriptor_);
    descriptor_ = -1;
    buffer_.clear();
    if (!direct_ && !committed_ && !writtenPath_.empty()) unlink(writtenPath_.c_str());
    UnlistTemporary(listedSlot_);
    listedSlot_ = kNotListed;
    writtenPath_.clear();
}

}  // namespace flickwright::files

// Outputs that never destroy a user's file: bytes go to a temporary file
// beside the final name, which replaces (or, when asked, never replaces) a
// file of that name only once everything was written. A run that fails or
// is interrupted leaves nothing under either name. Standard output ("-"),
// character devices (/dev/null) and named pipes are written directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace flickwright::files {

enum class ExistingFile {
    kReplace,  // an existing file of the name is replaced when the output is committed
    kKeep,     // an existing file of the name is never replaced; creating or committing fails
};

class OutputFile {
public:
    // Starts the output for `path`. Null, with one line for a user in
    // `error`, when it cannot be made: its directory is missing or not
    // writable, it names a directory, or (with kKeep) a file of that name
    // exists.
    static std::unique_ptr<OutputFile> Create(const std::string& path, ExistingFile existing, std::string& error);

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Abandons the output unless it was committed.
    ~OutputFile();

    bool Write(std::span<const uint8_t> bytes);
    bool Write(const void* bytes, size_t size) { return Write({static_cast<const uint8_t*>(bytes), size}); }

    // Where the bytes go until the commit, for libraries that open files by
    // name or write through a descriptor of their own.
    const std::string& path() const { return path_; }
    const std::string& writtenPath() const { return writtenPath_; }
    int descriptor() const { return descriptor_; }
    // Standard output, a device or a pipe: nothing to rename, nothing to
    // remove.
    bool direct() const { return direct_; }

    // Writes out what is buffered, makes it durable and closes the file;
    // false, with the reason in `error`, when any byte did not arrive. A
    // second call gives the first one's answer.
    bool Finish(std::string& error);
    // Puts the file in place under its name, finishing it first if needed;
    // when that fails, the output is abandoned.
    bool Commit(std::string& error);
    // Removes the temporary file; the final name is never touched.
    void Abandon();

private:
    OutputFile() = default;
    bool Flush();

    std::string path_;
    std::string writtenPath_;
    ExistingFile existing_ = ExistingFile::kReplace;
    int descriptor_ = -1;
    bool direct_ = false;
    bool failed_ = false;
    int writeErrno_ = 0;
    bool finished_ = false;
    bool committed_ = false;
    std::vector<uint8_t> buffer_;
    // Where the temporary file is listed for removal on a signal.
    static constexpr size_t kNotListed = SIZE_MAX;
    size_t listedSlot_ = kNotListed;
};

}  // namespace flickwright::files

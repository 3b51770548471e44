// The files a description names, read only from beneath the description's
// own directory, so a description from a stranger cannot make the tool read
// any other file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/file_identity.h"

namespace flickwright::authoring {

class SourceFiles {
public:
    virtual ~SourceFiles() = default;
    // The bytes of `path` (relative, as the description gives it); false with
    // a reason for a person in `error`.
    virtual bool Read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) const = 0;
};

// Files beneath one directory of this machine, resolved as the POSIX host
// resolves a movie's files (files::OpenBeneath): from a handle on the
// directory, never leaving it, through symbolic links or otherwise, each
// name matched as written first, else ignoring letter case.
class DirectorySourceFiles final : public SourceFiles {
public:
    // The directory that holds `descriptionPath`; null with the reason in
    // `error` when it cannot be opened.
    static std::unique_ptr<DirectorySourceFiles> ForDescription(const std::string& descriptionPath, std::string& error);
    // `directory` itself.
    static std::unique_ptr<DirectorySourceFiles> ForDirectory(const std::string& directory, std::string& error);
    ~DirectorySourceFiles() override;

    bool Read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) const override;

    // The files read so far, which no output may replace.
    const std::vector<files::FileIdentity>& identities() const { return identities_; }

private:
    explicit DirectorySourceFiles(int directory) : directory_(directory) {}
    int directory_ = -1;
    mutable std::vector<files::FileIdentity> identities_;
};

// Files held in memory by name, for tests and the fuzz target.
class MemorySourceFiles final : public SourceFiles {
public:
    void Add(std::string path, std::vector<uint8_t> bytes) { files_[std::move(path)] = std::move(bytes); }
    bool Read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) const override;

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace flickwright::authoring

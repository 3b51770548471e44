// Writing a built movie so that nothing a person made is lost: the movie
// and, for a linked movie, every file of its volumes are written under
// temporary names and put in place together at the end, or none is. An
// existing file is replaced only when asked, and never one the build read.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "authoring/movie_builder.h"
#include "files/file_identity.h"
#include "files/output_file.h"

namespace flickwright::authoring {

struct OutputPlan {
    std::string moviePath;
    // For a linked movie: the directory that gets one folder per volume.
    std::string linkedDirectory;
    files::ExistingFile existing = files::ExistingFile::kKeep;
    // Files no output may name: the description and what it named.
    std::vector<files::FileIdentity> protectedFiles;
};

// One file to write. A file beneath the run's directory gets its folders
// made there, through no symbolic link.
struct PendingOutput {
    std::string path;
    std::span<const uint8_t> bytes;
    bool beneathDirectory = false;
};

// Writes `pending` so that nothing is under a final name until every file
// was written; false with one line for a person in `error`. `directory`
// (when not empty) is made first.
bool WriteOutputs(const std::vector<PendingOutput>& pending, const std::string& directory, files::ExistingFile existing,
                  const std::vector<files::FileIdentity>& protectedFiles, std::string& error);

// Where a linked file goes: DIRECTORY/VOLUME/PATH.
std::string LinkedFilePath(const std::string& directory, const LinkedFile& file);

// Writes everything; false with one line for a person in `error`. Until the
// last file is written nothing is under any final name; only a file of the
// same name that appears while they are put in place (without -y) can stop
// the renames part way, and that is said.
bool WriteMovie(const BuiltMovie& movie, const OutputPlan& plan, std::string& error);

}  // namespace flickwright::authoring

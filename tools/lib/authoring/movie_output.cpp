/*
 * Writes a set of files in two passes, so a failure while writing leaves none of them under its
 * final name. WriteMovie turns a built movie into a list of pending outputs and hands it to
 * WriteOutputs, which first compares all paths with the protected files, then makes folders,
 * writes and finishes each output, and commits them in a last loop. Failures travel back as false
 * with a line in the caller's error string.
 */
#include "authoring/movie_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace flickwright::authoring {

namespace {

// Makes the folders of `path` below `directory`, refusing any that is a
// symbolic link: the files of a linked movie stay beneath the directory.
bool MakeFolders(const std::string& directory, const std::string& path, std::string& error) {
    // Only parts followed by a slash become folders, so the file name at the end is left out:
    // "FW/sets/1" makes FW and then FW/sets.
    std::string folder = directory;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        folder += "/" + path.substr(start, slash - start);
        start = slash + 1;
        struct stat status {};
        // lstat looks at the link itself where stat would follow it, so a link to a directory
        // fails the S_ISDIR test below.
        if (lstat(folder.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                error = "\"" + folder + "\" is not a directory (a symbolic link is not followed)";
                return false;
            }
            continue;
        }
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the directory \"" + folder + "\": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

std::string LinkedFilePath(const std::string& directory, const LinkedFile& file) {
    return directory + "/" + file.volume + "/" + file.path;
}

bool WriteOutputs(const std::vector<PendingOutput>& pending, const std::string& directory, files::ExistingFile existing,
                  const std::vector<files::FileIdentity>& protectedFiles, std::string& error) {
    for (const PendingOutput& file : pending) {
        if (files::WouldOverwrite(file.path, protectedFiles)) {
            error = "\"" + file.path + "\" is a file this run reads; choose another output";
            return false;
        }
    }
    if (!directory.empty() && mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the directory \"" + directory + "\": " + std::strerror(errno);
        return false;
    }
    std::vector<std::unique_ptr<files::OutputFile>> outputs;
    for (const PendingOutput& file : pending) {
        if (file.beneathDirectory) {
            // The path must start with the directory and a slash, as LinkedFilePath builds it; the
            // + 1 skips that slash.
            const std::string relative = file.path.substr(directory.size() + 1);
            if (!MakeFolders(directory, relative, error)) return false;
            if (IsSymbolicLink(file.path)) {
                error = "\"" + file.path + "\" is a symbolic link; it is not followed";
                return false;
            }
        }
        std::unique_ptr<files::OutputFile> output = files::OutputFile::Create(file.path, existing, error);
        if (!output) return false;
        output->Write(file.bytes);
        if (!output->Finish(error)) return false;
        outputs.push_back(std::move(output));
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i]->Commit(error)) {
            // Here i counts the files already committed: a failure at i = 2 of 5 reports 2 of the
            // 5 in place, and at i = 0 there is nothing to add.
            if (i > 0)
                error +=
                    " (" + std::to_string(i) + " of the " + std::to_string(outputs.size()) + " files are in place)";
            return false;
        }
    }
    return true;
}

bool WriteMovie(const BuiltMovie& movie, const OutputPlan& plan, std::string& error) {
    // The pending entries only borrow the bytes, so the movie must stay alive until WriteOutputs
    // returns.
    std::vector<PendingOutput> pending{{plan.moviePath, movie.movie, false}};
    for (const LinkedFile& file : movie.linkedFiles) {
        pending.push_back({LinkedFilePath(plan.linkedDirectory, file), file.bytes, true});
    }
    return WriteOutputs(pending, plan.linkedDirectory, plan.existing, plan.protectedFiles, error);
}

}  // namespace flickwright::authoring

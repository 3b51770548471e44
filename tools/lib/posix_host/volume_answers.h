// Answers to directory requests given in advance: one directory per Amiga
// volume name, as a program collects them from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flickwright::posix_host {

class VolumeAnswers {
public:
    // Adds the directory for `volume` (a trailing colon dropped). False when
    // the name is empty or already has a directory. Names given here are
    // matched against the movie's Latin-1 names as files::MatchAmigaName
    // matches, so a name typed in UTF-8 in another letter case still fits.
    bool Add(std::string volume, std::string directory);

    // Whether `volume`, a name from a movie, has a directory.
    bool Knows(const std::string& volume) const { return Find(volume) != nullptr; }

    // Answers a request: finds the volume named in `prompt` and writes its
    // directory into `buffer`. 0 (cancelled) when the volume has no
    // directory or the directory does not fit in `capacity` with its
    // terminator; a cut path could name another directory.
    int32_t Answer(const char* prompt, char* buffer, int32_t capacity) const;

private:
    struct Entry {
        std::string volume;
        std::string directory;
    };
    const Entry* Find(const std::string& volume) const;

    std::vector<Entry> entries_;
};

}  // namespace flickwright::posix_host

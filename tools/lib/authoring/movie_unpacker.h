// A movie taken apart into a description and the files it names: every
// backdrop as an indexed PNG with its colour map, every cel as an indexed
// PNG, every sound as an 8-bit WAV, and a movie.toml that builds a movie
// playing exactly the same pictures and sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/diagnostic.h"
#include "inspect/inspection.h"

namespace flickwright::authoring {

struct UnpackedFile {
    std::string path;  // relative to the directory of movie.toml
    std::vector<uint8_t> bytes;
};

struct UnpackedMovie {
    std::string description;  // the text of movie.toml
    std::vector<UnpackedFile> files;
};

inline constexpr std::string_view kUnpackedDescription = "movie.toml";

// Takes apart a movie that opens: its records read from `movie`, its
// pictures, cel sets and sounds as the plugin's own code loaded them
// (`contents`, the movie's inspection with inspect::Contents::kKept), so
// that what is described is exactly what playback shows. Throws
// AuthoringError (naming `movieName`) when it did not open or cannot be
// described, with the record and its byte offset.
UnpackedMovie UnpackMovie(std::span<const uint8_t> movie, const std::string& movieName,
                          const inspect::Inspection& contents);

}  // namespace flickwright::authoring

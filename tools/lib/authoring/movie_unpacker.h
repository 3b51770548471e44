// A movie taken apart into a description and the files it names: every
// backdrop as an indexed PNG with its colour map, every cel as an indexed
// PNG, every sound as an 8-bit WAV, and a movie.toml that builds a movie
// playing exactly the same pictures and sound.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "authoring/diagnostic.h"
#include "format/record_reader.h"

namespace flickwright::authoring {

struct UnpackedFile {
    std::string path;  // relative to the directory of movie.toml
    std::vector<uint8_t> bytes;
};

struct UnpackedMovie {
    std::string description;  // the text of movie.toml
    std::vector<UnpackedFile> files;
};

// The bytes of a linked reference's file; false with a reason for a person.
using LinkedFileReader =
    std::function<bool(const format::LinkedReference& reference, std::vector<uint8_t>& bytes, std::string& error)>;

inline constexpr std::string_view kUnpackedDescription = "movie.toml";

// Takes apart a movie that opens. Throws AuthoringError (naming `movieName`)
// when it cannot be described, with the record and its byte offset.
UnpackedMovie UnpackMovie(std::span<const uint8_t> movie, const std::string& movieName, const LinkedFileReader& linked);

}  // namespace flickwright::authoring

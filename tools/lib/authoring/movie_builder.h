// A description and the pictures and sounds it names, made into a movie:
// its bytes, and for a linked movie the picture, set and sound files its
// records name, laid out one folder per Amiga volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/description.h"
#include "authoring/source_files.h"

namespace flickwright::authoring {

enum class ResourceLayout {
    kEmbedded,  // every file inside the movie, after its "y" record
    kLinked,    // the movie names each file by its Amiga path
};

// A file of a linked movie: `path` (UTF-8, "/"-separated) lies in the
// folder that stands for Amiga volume `volume`.
struct LinkedFile {
    std::string volume;
    std::string path;
    std::vector<uint8_t> bytes;
};

struct BuiltMovie {
    std::vector<uint8_t> movie;
    std::vector<LinkedFile> linkedFiles;  // empty when embedded
    uint32_t width = 0;                   // of the canvas: the first backdrop's size
    uint32_t height = 0;
};

// Builds the movie; throws AuthoringError for the first fault (in the
// description or a file it names) and adds warnings and notes to `warnings`.
BuiltMovie BuildMovie(const Description& description, const SourceFiles& files, ResourceLayout layout,
                      Warnings& warnings);

}  // namespace flickwright::authoring

// Amiga volume references: from a path and file name in a movie to a loaded
// resource, asking the user once per volume which directory stands for it.
#pragma once

#include <cstdint>

namespace flickwright {

struct Movie;

struct VolumeMapping {
    VolumeMapping* next;
    char volumeName[256];  // without its colon
    char directory[1024];  // the user's answer
};

// Kinds of referenced file.
enum : int32_t {
    kReferenceBackdrop = 0,
    kReferenceCelSet = 1,
    kReferenceSound = 2,
};

// Not 0 when the file was found and loaded, 0 otherwise.
int32_t ResolveReferencedFile(Movie& movie, int32_t kind, const char* path, const char* name) noexcept;

}  // namespace flickwright

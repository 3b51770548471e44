// The inspection's open of a movie with the plugin's code, watched: a host
// table that forwards to the POSIX host while it notes what the open asks
// of it, and the observer of the plugin's inspection hook.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "posix_host/posix_host.h"
#include "posix_host/volume_answers.h"

namespace flickwright::inspect {

// Resource kinds in the order of the plugin's reference kinds.
enum class ResourceKind { kBackdrop = 0, kCelSet = 1, kSound = 2 };
inline constexpr size_t kResourceKinds = 3;

// What the watched open saw.
struct OpenNotes {
    // The origins of the file records of each kind, in file order.
    std::array<std::vector<ResourceOrigin>, kResourceKinds> origins;
    // Periods by sample number, each once, in the order first used.
    std::vector<std::vector<uint16_t>> periods;
    // The colour maps of the set files, in the order of their records.
    std::vector<std::vector<uint16_t>> celSetColors;
    std::vector<VolumeRequest> volumes;
    // The first cap reached: the index of the plugin's Limit.
    std::optional<int32_t> limit;
    // A note could not be kept (memory ran out); the notes are incomplete.
    bool lost = false;
};

// While it lives, the plugin's code runs on a host table that forwards to
// the POSIX host, the host's directory requests are answered through
// `volumes`, and the inspection hook reports here; one at a time. It starts
// the host's failure notes afresh, so that they tell of this open.
class ObservedOpen {
public:
    ObservedOpen(const std::string& movie, posix_host::VolumeRequester& volumes);
    ObservedOpen(const ObservedOpen&) = delete;
    ObservedOpen& operator=(const ObservedOpen&) = delete;
    ~ObservedOpen();

    const OpenNotes& notes() const { return notes_; }

private:
    struct Watch;
    friend struct Watch;

    posix_host::VolumeRequester& volumes_;
    // The program's own requester, installed again when the open is over.
    posix_host::DirectoryRequester programRequester_;
    int64_t movieSize_ = 0;
    uintptr_t movieHandle_ = 0;  // 0 until the plugin opens the movie
    // Where the next read of the movie file starts, kept as the POSIX host
    // keeps it.
    int64_t moviePosition_ = 0;
    // The linked record whose file the next open is for.
    std::optional<ResourceKind> awaitingFile_;
    OpenNotes notes_;
};

}  // namespace flickwright::inspect

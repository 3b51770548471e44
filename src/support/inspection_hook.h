// Reports from the plugin's code to an inspector that links it as a static
// library: which cap of limits.h stopped an open, and what the readers took
// from the file that the Movie does not keep (the fields of a file record,
// the period of a sound trigger, the colours of a set file). Only a build with
// FW_INSPECTION_HOOK makes them; in every other build, the shipped module
// among them, each report is an empty function that compiles to nothing.
#pragma once

#include <cstdint>

namespace flickwright {

// The caps of limits.h.
enum class Limit : int32_t {
    kAllocationBytes,   // kMaxAllocationBytes
    kPictureArea,       // kMaxPictureArea
    kMovieBudget,       // kMovieBudgetBytes
    kResourcesPerKind,  // kMaxResourcesPerKind
    kCelsPerSet,        // kMaxCelsPerSet
    kCelCoverage,       // kMaxCelCoverage
};

#if defined(FW_INSPECTION_HOOK)

namespace inspection_hook {

// Where the reports go. Any function may be null. Like the host table's
// services they take no context: there is one inspector per process.
struct Observer {
    void (*limitReached)(Limit limit);
    // A file record's path and name fields (terminated or not), read just
    // now; `embedded` when the file follows them in the movie file.
    void (*fileRecord)(int32_t kind, const char* path, const char* name, bool embedded);
    // A sound trigger that starts sample `sample` with audio period `period`.
    void (*soundTrigger)(uint16_t sample, uint16_t period);
    // A colour word of the colour map of the set file being read, in file
    // order.
    void (*celSetColor)(uint16_t word);
};

// Sends every later report to `observer`, which stays the caller's; null
// sends none.
void InstallObserver(const Observer* observer) noexcept;

}  // namespace inspection_hook

void ReportLimitReached(Limit limit) noexcept;
void ReportFileRecord(int32_t kind, const char* path, const char* name, bool embedded) noexcept;
void ReportSoundTrigger(uint16_t sample, uint16_t period) noexcept;
void ReportCelSetColor(uint16_t word) noexcept;

#else

constexpr void ReportLimitReached(Limit) noexcept {}
constexpr void ReportFileRecord(int32_t, const char*, const char*, bool) noexcept {}
constexpr void ReportSoundTrigger(uint16_t, uint16_t) noexcept {}
constexpr void ReportCelSetColor(uint16_t) noexcept {}

#endif

}  // namespace flickwright

/*
 * Forwards reports to the one installed observer, held as a single process-wide pointer.
 * InstallObserver replaces that pointer, and every Report function reads it once into a local and
 * calls the matching function if both the observer and that function are non-null. With no
 * observer installed, a report does nothing.
 */
#include "support/inspection_hook.h"

#if defined(FW_INSPECTION_HOOK)

namespace flickwright {

namespace {

// Returned by reference so that InstallObserver can assign through it. The observer itself is not
// copied, so it must outlive its installation.
const inspection_hook::Observer*& InstalledObserver() noexcept {
    static const inspection_hook::Observer* observer = nullptr;
    return observer;
}

}  // namespace

namespace inspection_hook {

void InstallObserver(const Observer* observer) noexcept { InstalledObserver() = observer; }

}  // namespace inspection_hook

void ReportLimitReached(Limit limit) noexcept {
    const inspection_hook::Observer* observer = InstalledObserver();
    if (observer != nullptr && observer->limitReached != nullptr) observer->limitReached(limit);
}

void ReportFileRecord(int32_t kind, const char* path, const char* name, bool embedded) noexcept {
    const inspection_hook::Observer* observer = InstalledObserver();
    if (observer != nullptr && observer->fileRecord != nullptr) {
        observer->fileRecord(kind, path, name, embedded);
    }
}

void ReportSoundTrigger(uint16_t sample, uint16_t period) noexcept {
    const inspection_hook::Observer* observer = InstalledObserver();
    if (observer != nullptr && observer->soundTrigger != nullptr) {
        observer->soundTrigger(sample, period);
    }
}

void ReportCelSetColor(uint16_t word) noexcept {
    const inspection_hook::Observer* observer = InstalledObserver();
    if (observer != nullptr && observer->celSetColor != nullptr) observer->celSetColor(word);
}

}  // namespace flickwright

#endif

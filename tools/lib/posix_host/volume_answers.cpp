#include "volume_answers.h"

#include <cstring>
#include <utility>

#include "files/amiga_names.h"
#include "posix_host.h"

namespace flickwright::posix_host {

bool VolumeAnswers::Add(std::string volume, std::string directory) {
    if (!volume.empty() && volume.back() == ':') volume.pop_back();
    if (volume.empty() || Find(volume) != nullptr) return false;
    entries_.push_back({std::move(volume), std::move(directory)});
    return true;
}

int32_t VolumeAnswers::Answer(const char* prompt, char* buffer, int32_t capacity) const {
    if (prompt == nullptr || buffer == nullptr || capacity <= 0) return 0;
    const Entry* entry = Find(VolumeNameFromPrompt(prompt));
    if (entry == nullptr || entry->directory.size() >= static_cast<size_t>(capacity)) return 0;
    std::memcpy(buffer, entry->directory.c_str(), entry->directory.size() + 1);
    return 1;
}

const VolumeAnswers::Entry* VolumeAnswers::Find(const std::string& volume) const {
    if (volume.empty()) return nullptr;
    for (const Entry& entry : entries_) {
        if (files::MatchAmigaName(entry.volume, volume) != files::NameMatch::kNone) return &entry;
    }
    return nullptr;
}

}  // namespace flickwright::posix_host

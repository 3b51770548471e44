#include "inspect/observed_open.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "flickwright/plugin_abi.h"
#include "host/host_services.h"
#include "posix_host/posix_host.h"
#include "support/inspection_hook.h"

namespace flickwright::inspect {

namespace {

constexpr size_t kPathFieldBytes = 256;
constexpr size_t kNameFieldBytes = 32;

ObservedOpen*& Current() {
    static ObservedOpen* current = nullptr;
    return current;
}

// The POSIX host's service in `slot` of one of its service arrays.
template <typename Function>
Function PosixService(uintptr_t services, int slot) {
    return reinterpret_cast<Function>(reinterpret_cast<const FwHostFunction*>(services)[slot]);
}

template <typename Function>
FwHostFunction Slot(Function function) {
    return reinterpret_cast<FwHostFunction>(function);
}

// A field of the movie file as text: up to its terminator, or all of it.
std::string FieldText(const char* field, size_t width) {
    const void* end = std::memchr(field, '\0', width);
    return {field, end == nullptr ? width : static_cast<size_t>(static_cast<const char*>(end) - field)};
}

int64_t SaturatingSum(int64_t base, int64_t offset) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (offset > 0 && base > kMax - offset) return kMax;
    return base + offset;
}

}  // namespace

// The host services and hook reports, as plain functions: neither the host
// table nor the hook carries a context, so they find the open through
// Current(). Without one they only forward.
struct ObservedOpen::Watch {
    static const HostApi& Posix() { return *posix_host::PosixHostTable(); }

    // Notes go into containers that may throw, and the plugin's code that
    // calls here cannot take an exception, so a note that cannot be kept is
    // dropped and the notes say that they are incomplete.
    template <typename Action>
    static void Note(Action action) noexcept {
        ObservedOpen* open = Current();
        if (open == nullptr) return;
        try {
            action(*open);
        } catch (...) {
            open->notes_.lost = true;
        }
    }

    static bool IsMovie(FwFileHandle file) {
        const ObservedOpen* open = Current();
        return open != nullptr && file != 0 && file == open->movieHandle_;
    }

    static FwFileHandle Open(const char* path, int32_t mode, uintptr_t zero) {
        const FwFileHandle file = PosixService<FwOpenFunction>(Posix().fileServices, FW_FILE_OPEN)(path, mode, zero);
        if (file == 0) return file;
        Note([&](ObservedOpen& open) {
            if (open.movieHandle_ == 0) {
                open.movieHandle_ = file;
            } else if (open.awaitingFile_) {
                open.notes_.origins[static_cast<size_t>(*open.awaitingFile_)].back().hostFile =
                    posix_host::ResolvePath(path);
                open.awaitingFile_.reset();
            }
        });
        return file;
    }

    static void Seek(FwFileHandle file, int64_t offset, int32_t origin) {
        PosixService<FwSeekFunction>(Posix().fileServices, FW_FILE_SEEK)(file, offset, origin);
        if (!IsMovie(file)) return;
        ObservedOpen& open = *Current();
        int64_t base = 0;
        switch (origin) {
            case FW_SEEK_CURRENT: base = open.moviePosition_; break;
            case FW_SEEK_START: base = 0; break;
            case FW_SEEK_END: base = open.movieSize_; break;
            default: return;
        }
        open.moviePosition_ = std::max<int64_t>(0, SaturatingSum(base, offset));
    }

    static void Read(FwFileHandle file, void* buffer, uint32_t count) {
        PosixService<FwReadFunction>(Posix().fileServices, FW_FILE_READ)(file, buffer, count);
        if (IsMovie(file) && buffer != nullptr) {
            Current()->moviePosition_ = SaturatingSum(Current()->moviePosition_, count);
        }
    }

    static int32_t ReadByte(FwFileHandle file) {
        const int32_t byte = PosixService<FwReadByteFunction>(Posix().fileServices, FW_FILE_READ_BYTE)(file);
        if (IsMovie(file)) Current()->moviePosition_ = SaturatingSum(Current()->moviePosition_, 1);
        return byte;
    }

    // Through the POSIX host's own directory request, so that the host
    // opens files beneath what it answers as it does for the program's
    // opens.
    static int32_t AnswerRequest(const char* prompt, char* buffer, int32_t capacity) {
        int32_t chosen = 0;
        Note([&](ObservedOpen& open) {
            chosen = open.volumes_.Answer(prompt, buffer, capacity);
            VolumeRequest request{posix_host::VolumeNameFromPrompt(prompt), std::nullopt};
            if (chosen != 0) request.directory = std::string(buffer);
            open.notes_.volumes.push_back(std::move(request));
        });
        return chosen;
    }

    static void LimitReached(Limit limit) {
        Note([&](ObservedOpen& open) {
            if (!open.notes_.limit) open.notes_.limit = static_cast<int32_t>(limit);
        });
    }

    static void FileRecord(int32_t kind, const char* path, const char* name, bool embedded) {
        if (kind < 0 || static_cast<size_t>(kind) >= kResourceKinds) return;
        Note([&](ObservedOpen& open) {
            ResourceOrigin origin;
            origin.embedded = embedded;
            if (embedded) {
                origin.offset = static_cast<uint64_t>(open.moviePosition_);
            } else {
                origin.amigaPath = FieldText(path, kPathFieldBytes);
                origin.name = FieldText(name, kNameFieldBytes);
            }
            open.notes_.origins[static_cast<size_t>(kind)].push_back(std::move(origin));
            if (static_cast<ResourceKind>(kind) == ResourceKind::kCelSet) open.notes_.celSetColors.emplace_back();
            open.awaitingFile_.reset();
            if (!embedded) open.awaitingFile_ = static_cast<ResourceKind>(kind);
        });
    }

    static void SoundTrigger(uint16_t sample, uint16_t period) {
        Note([&](ObservedOpen& open) {
            std::vector<std::vector<uint16_t>>& periods = open.notes_.periods;
            if (periods.size() <= sample) periods.resize(size_t{sample} + 1);
            std::vector<uint16_t>& used = periods[sample];
            if (std::find(used.begin(), used.end(), period) == used.end()) used.push_back(period);
        });
    }

    // The plugin loads a set file right after its record, so its colours
    // belong to the last set record read.
    static void CelSetColor(uint16_t word) {
        Note([&](ObservedOpen& open) {
            if (!open.notes_.celSetColors.empty()) open.notes_.celSetColors.back().push_back(word);
        });
    }

    // The POSIX host's table with the watched file services in their slots.
    static HostApi* Table() {
        static HostApi table{};
        static std::array<FwHostFunction, FW_FILE_SERVICE_SLOTS> fileServices{};
        const HostApi& posix = Posix();
        std::copy_n(reinterpret_cast<const FwHostFunction*>(posix.fileServices), FW_FILE_SERVICE_SLOTS,
                    fileServices.begin());
        fileServices[FW_FILE_OPEN] = Slot(&Open);
        fileServices[FW_FILE_SEEK] = Slot(&Seek);
        fileServices[FW_FILE_READ] = Slot(&Read);
        fileServices[FW_FILE_READ_BYTE] = Slot(&ReadByte);
        table = posix;
        table.fileServices = reinterpret_cast<uintptr_t>(fileServices.data());
        return &table;
    }

    static const inspection_hook::Observer& Observer() {
        static const inspection_hook::Observer observer{&LimitReached, &FileRecord, &SoundTrigger, &CelSetColor};
        return observer;
    }
};

ObservedOpen::ObservedOpen(const std::string& movie, posix_host::VolumeRequester& volumes) : volumes_(volumes) {
    std::error_code error;
    const auto size = std::filesystem::file_size(movie, error);
    if (!error) movieSize_ = static_cast<int64_t>(std::min<uintmax_t>(size, std::numeric_limits<int64_t>::max()));
    // The program names the movie to the inspection as to its own open.
    posix_host::AddNamedFile(movie);
    posix_host::ClearFailure();
    volumes_.SetMovie(movie);
    programRequester_ = posix_host::InstallDirectoryRequester(&Watch::AnswerRequest);
    Current() = this;
    KeepHostApi(Watch::Table());
    inspection_hook::InstallObserver(&Watch::Observer());
}

ObservedOpen::~ObservedOpen() {
    inspection_hook::InstallObserver(nullptr);
    Current() = nullptr;
    posix_host::InstallDirectoryRequester(std::move(programRequester_));
}

}  // namespace flickwright::inspect

#include "player/open_failure.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "files/printable_text.h"
#include "flickwright/plugin_abi.h"
#include "format/record_reader.h"
#include "format/reference_rules.h"
#include "posix_host/posix_host.h"

namespace flickwright::player {

namespace host = posix_host;

namespace {

// Every record before the embedded files of any real movie lies within
// this; a larger file is examined only this far.
constexpr int64_t kMostBytesExamined = int64_t{64} << 20;
// As many bytes as a magic word, to show what a file holds instead.
constexpr size_t kStartBytesShown = 12;
// The tag and the two fields: what the plugin has read of a file record
// when it refuses the reference.
constexpr size_t kFileRecordBytes = 1 + format::kPathFieldWidth + format::kNameFieldWidth;

std::string Shown(const std::string& text) { return "'" + files::PrintableText(text) + "'"; }
std::string ShownPath(const std::string& path) { return "'" + files::PrintablePath(path) + "'"; }

// The first bytes of a file that is no movie may be anything: only
// printable ASCII is shown as it is.
std::string ShownBytes(std::span<const uint8_t> bytes) {
    std::string shown = "\"";
    for (const uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            shown.push_back(static_cast<char>(byte));
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
        shown += escape;
    }
    return shown + "\"";
}

std::vector<uint8_t> ReadStart(const std::string& movie, int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, kMostBytesExamined)));
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(host::ResolvePath(movie).c_str(), "rb"), &std::fclose);
    if (file == nullptr) return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    return bytes;
}

void AddVolumeOnce(std::vector<std::string>& volumes, const std::string& volume) {
    const bool known = std::any_of(volumes.begin(), volumes.end(), [&volume](const std::string& listed) {
        return host::CompareIgnoringCase(listed, volume) == 0;
    });
    if (!known) volumes.push_back(volume);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

// What keeps the movie from finding its files: volumes without a directory
// and files that are not where their volume's directory says.
struct MissingFiles {
    std::vector<std::string> volumes;
    std::vector<std::string> files;
    std::vector<std::string> volumesToGive;

    bool empty() const { return volumes.empty() && files.empty(); }
};

MissingFiles FindMissingFiles(const std::vector<format::LinkedReference>& references,
                              const host::VolumeRequester& requester) {
    MissingFiles missing;
    for (const format::LinkedReference& reference : references) {
        if (format::FaultOf(reference)) continue;
        const std::string volume = format::VolumeOf(reference.amigaPath.text);
        const std::optional<std::string> directory = requester.DirectoryWithoutAsking(volume);
        if (!directory) {
            AddVolumeOnce(missing.volumes, volume);
            AddVolumeOnce(missing.volumesToGive, volume);
            continue;
        }
        const format::VolumeFile file{.amigaPath = reference.amigaPath.text, .name = reference.name.text};
        const std::string path = format::HostPathOf(*directory, file);
        // A file that is there but cannot be opened is the host's to explain.
        if (!host::IsMissingBeneath(*directory, std::string_view(path).substr(directory->size()))) continue;
        missing.files.push_back(Shown(format::AmigaNameOf(reference)) + " in " + ShownPath(*directory));
        AddVolumeOnce(missing.volumesToGive, volume);
    }
    // Requests the records do not explain still went unanswered.
    for (const host::VolumeRequest& request : requester.requests()) {
        if (request.outcome != host::RequestOutcome::kCancelled || request.volume.empty()) continue;
        AddVolumeOnce(missing.volumes, request.volume);
        AddVolumeOnce(missing.volumesToGive, request.volume);
    }
    return missing;
}

std::string DescribeMissingFiles(const std::string& movie, const MissingFiles& missing) {
    std::vector<std::string> parts;
    if (!missing.volumes.empty()) {
        std::vector<std::string> names;
        for (const std::string& volume : missing.volumes) names.push_back(Shown(volume + ":"));
        const char* lead = names.size() == 1 ? "no directory for Amiga volume " : "no directory for Amiga volumes ";
        parts.push_back(lead + Joined(names, ", "));
    }
    if (!missing.files.empty()) parts.push_back("not found: " + Joined(missing.files, ", "));
    std::vector<std::string> options;
    for (const std::string& volume : missing.volumesToGive) {
        options.push_back("--volume " + ShellQuoted(files::PrintableText(volume) + "=DIR"));
    }
    return files::PrintablePath(movie) + ": " + Joined(parts, "; ") + "; give " + Joined(options, " ");
}

// A volume or file the host looked for and did not find.
std::optional<std::string> DescribeUnfoundFiles(const std::string& movie, const format::MovieRecords& records,
                                                const host::VolumeRequester& requester) {
    const host::HostFailure& failure = host::FirstFailure();
    if (failure.kind == host::HostFailure::Kind::kNone) return std::nullopt;
    const std::vector<host::VolumeRequest>& requests = requester.requests();
    if (!requests.empty() && requests.back().outcome == host::RequestOutcome::kDoesNotFit) {
        return "the directory for Amiga volume " + Shown(requests.back().volume + ":") + " does not fit in " +
               std::to_string(FW_PATH_CAPACITY - 1) + " bytes";
    }
    const MissingFiles missing = FindMissingFiles(format::LinkedReferences(records), requester);
    if (missing.empty()) return host::DescribeFailure(failure);
    return DescribeMissingFiles(movie, missing);
}

// The reference the plugin refused: the first one that breaks a rule and
// whose record it read to the end (it stops right there).
std::optional<std::string> DescribeRefusedReference(const std::string& movie, const format::MovieRecords& records,
                                                    int64_t furthest) {
    for (const format::LinkedReference& reference : format::LinkedReferences(records)) {
        const std::optional<format::ReferenceFault> fault = format::FaultOf(reference);
        if (!fault) continue;
        if (static_cast<int64_t>(reference.offset + kFileRecordBytes) > furthest) return std::nullopt;
        return files::PrintablePath(movie) + ": " + std::string(format::ResourceKindName(reference.kind)) + " " +
               std::to_string(reference.number) + ": " + format::DescribeFault(*fault, reference, &Shown);
    }
    return std::nullopt;
}

std::string DescribeNotAMovie(const std::string& movie, std::span<const uint8_t> bytes) {
    const std::string name = files::PrintablePath(movie);
    if (bytes.empty()) return name + " is not a Flickwright movie (it is empty)";
    return name + " is not a Flickwright movie (it starts with " +
           ShownBytes(bytes.first(std::min(bytes.size(), kStartBytesShown))) + ")";
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
    });
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string DescribeOpenFailure(const std::string& movie, const host::VolumeRequester& volumes) {
    const std::optional<host::FileReading> reading = host::FirstFileReading();
    if (!reading) {
        const host::HostFailure& failure = host::FirstFailure();
        if (failure.kind != host::HostFailure::Kind::kNone) return host::DescribeFailure(failure);
        // The plugin may give up before it opened anything; a movie the host
        // cannot open is still the likeliest reason to name.
        if (!host::CanOpen(movie)) return host::DescribeFailure(host::FirstFailure());
        return "\"" + files::PrintablePath(movie) + "\" did not open as a movie";
    }

    const std::vector<uint8_t> bytes = ReadStart(movie, reading->size);
    const format::MovieRecords records = format::ReadMovieRecords(bytes);
    if (auto unfound = DescribeUnfoundFiles(movie, records, volumes)) return *unfound;
    if (records.end == format::RecordsEnd::kNotAMovie) return DescribeNotAMovie(movie, bytes);
    if (auto refused = DescribeRefusedReference(movie, records, reading->furthest)) return *refused;
    return files::PrintablePath(movie) + ": reading stopped at byte " +
           std::to_string(std::min(reading->furthest, reading->size)) + " of " + std::to_string(reading->size);
}

}  // namespace flickwright::player

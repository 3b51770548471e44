/*
 * Runs two MD5 sums side by side, one over the picture rows and one over the sound samples, and
 * turns them into a pair of labelled text lines, which the parser here reads back. Open creates
 * both contexts and, when a path was given, the output file; the Take methods only feed the sums;
 * Finish closes them and writes the lines; Commit or Abandon then settles the file. Open has to
 * succeed first, since taking and finishing use the contexts without checking them.
 */
#include "player/md5_sink.h"

#include <array>
#include <cctype>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/md5.h>
}

namespace flickwright::player {

namespace {

constexpr size_t kDigestBytes = 16;
constexpr size_t kDigestDigits = 2 * kDigestBytes;
constexpr std::string_view kVideoLabel = "video";
constexpr std::string_view kAudioLabel = "audio";

// Takes digits of either case. The cast matters because isxdigit is undefined for a negative char,
// which a byte above 0x7F can be.
bool IsDigest(std::string_view text) {
    if (text.size() != kDigestDigits) return false;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

}  // namespace

// One running MD5, released with libavutil's own allocator.
struct Md5Sink::Hash {
    struct Release {
        void operator()(AVMD5* md5) const { av_free(md5); }
    };
    // The allocation can yield null; Md5Sink::Open tests for that before the context is set up or
    // fed.
    std::unique_ptr<AVMD5, Release> context{av_md5_alloc()};

    void Add(std::span<const uint8_t> bytes) { av_md5_update(context.get(), bytes.data(), bytes.size()); }
    // Closes the sum, so it is good for one call after the last Add. Each byte gives two digits,
    // high half first: 0x3F becomes "3f".
    std::string Digest() {
        std::array<uint8_t, kDigestBytes> digest{};
        av_md5_final(context.get(), digest.data());
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (const uint8_t byte : digest) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
        return text;
    }
};

std::string Md5Lines(const Md5Digests& digests) {
    return digests.video + "  " + std::string(kVideoLabel) + "\n" + digests.audio + "  " + std::string(kAudioLabel) +
           "\n";
}

std::optional<Md5Digests> ParseMd5Lines(std::string_view text, std::string& error) {
    std::optional<std::string> video;
    std::optional<std::string> audio;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a newline `end` is npos and the line is all that is left, so the last line needs
        // no line end.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank lines are skipped, so that the number in an error matches the text
        // as the user sees it.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // md5sum writes two spaces, or a space and '*' for a file read in
        // binary mode, between the digest and the name.
        const bool separated = line.size() > kDigestDigits + 2 && line[kDigestDigits] == ' ' &&
                               (line[kDigestDigits + 1] == ' ' || line[kDigestDigits + 1] == '*');
        // A line that is too short gives a shorter view here, not an error, and is refused below.
        // The length test in `separated` also keeps both index reads inside the line and leaves at
        // least one character for the label.
        const std::string_view digest = line.substr(0, kDigestDigits);
        const std::string_view label = separated ? line.substr(kDigestDigits + 2) : std::string_view();
        std::optional<std::string>* slot = label == kVideoLabel ? &video : label == kAudioLabel ? &audio : nullptr;
        if (!separated || !IsDigest(digest) || slot == nullptr) {
            error = "line " + std::to_string(lineNumber) + " is not \"<32 hex digits>  video\" or \"...  audio\"";
            return std::nullopt;
        }
        // A second digest for the same stream is refused even when it equals the first.
        if (slot->has_value()) {
            error = "the " + std::string(label) + " digest is given twice";
            return std::nullopt;
        }
        *slot = Lowered(digest);
    }
    // Empty text ends up here too; when both digests are missing, the video one is named.
    if (!video || !audio) {
        error = std::string("no ") + (video ? "audio" : "video") + " digest";
        return std::nullopt;
    }
    return Md5Digests{*video, *audio};
}

Md5Sink::Md5Sink() = default;

Md5Sink::Md5Sink(std::string path, files::ExistingFile existing) : path_(std::move(path)), existing_(existing) {}

Md5Sink::~Md5Sink() = default;

bool Md5Sink::Open(const StreamDescription&) {
    video_ = std::make_unique<Hash>();
    audio_ = std::make_unique<Hash>();
    if (!video_->context || !audio_->context) return FailOpen("out of memory for the MD5 of the output");
    av_md5_init(video_->context.get());
    av_md5_init(audio_->context.get());
    // Without a path `output_` stays null, which the later steps take as nothing to write and no
    // failure.
    if (!path_) return true;
    std::string error;
    output_ = files::OutputFile::Create(*path_, existing_, error);
    return output_ != nullptr || FailOpen(error);
}

SinkStatus Md5Sink::TakePicture(const Picture& picture) {
    // The sum has no mark between pictures: two pictures of 10 rows give the same digest as one of
    // 20 rows with the same bytes.
    for (uint32_t row = 0; row < picture.height; ++row) video_->Add(PictureRow(picture, row));
    return SinkStatus::kContinue;
}

SinkStatus Md5Sink::TakeSound(const SoundBuffer& sound) {
    // The samples are hashed as they lie in memory, in the machine's own byte order.
    const auto bytes = std::as_bytes(sound.samples);
    audio_->Add({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    return SinkStatus::kContinue;
}

bool Md5Sink::Finish() {
    // Stored before any writing, so digests() also works for a sink without a file.
    digests_ = {video_->Digest(), audio_->Digest()};
    if (!output_) return true;
    const std::string lines = Md5Lines(digests_);
    output_->Write(lines.data(), lines.size());
    std::string error;
    return output_->Finish(error) || FailOpen(error);
}

bool Md5Sink::Commit() {
    std::string error;
    return !output_ || output_->Commit(error) || FailOpen(error);
}

void Md5Sink::Abandon() {
    // PlayMovie abandons a sink whose Open failed as well, when there may be no file yet.
    if (output_) output_->Abandon();
}

}  // namespace flickwright::player

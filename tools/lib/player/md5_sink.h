// The MD5 of the pictures and of the sound, over exactly the bytes the raw
// outputs would write, and the two lines in md5sum's format that record
// them ("<32 hex digits>  video", then "... audio"). A run is checked
// against a recorded one by comparing the lines, without keeping the dump.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/output_file.h"
#include "player/sink.h"

struct AVMD5;

namespace flickwright::player {

// Each digest as 32 lowercase hexadecimal digits.
struct Md5Digests {
    std::string video;
    std::string audio;
    bool operator==(const Md5Digests&) const = default;
};

// "<video>  video\n<audio>  audio\n".
std::string Md5Lines(const Md5Digests& digests);

// Reads lines as Md5Lines writes them, in either order, also with md5sum's
// binary marker ("<hex> *video"), upper-case digits, CR LF line ends or
// blank lines. Null, with one line for a user in `error`, when the text
// does not give one digest for each stream.
std::optional<Md5Digests> ParseMd5Lines(std::string_view text, std::string& error);

class Md5Sink final : public Sink {
public:
    // Only hashes; the digests are there once the sink finished.
    Md5Sink();
    // Also writes Md5Lines to `path` ("-": standard output), created when
    // the sink opens and put in place when it commits.
    Md5Sink(std::string path, files::ExistingFile existing);
    ~Md5Sink() override;

    bool Open(const StreamDescription& stream) override;
    SinkStatus TakePicture(const Picture& picture) override;
    SinkStatus TakeSound(const SoundBuffer& sound) override;
    bool Finish() override;
    bool Commit() override;
    void Abandon() override;

    const Md5Digests& digests() const { return digests_; }

private:
    struct Hash;

    std::optional<std::string> path_;
    files::ExistingFile existing_ = files::ExistingFile::kReplace;
    std::unique_ptr<Hash> video_;
    std::unique_ptr<Hash> audio_;
    std::unique_ptr<files::OutputFile> output_;
    Md5Digests digests_;
};

}  // namespace flickwright::player

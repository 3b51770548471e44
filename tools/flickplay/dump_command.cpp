// flickplay dump: play a movie to the end as a host does and write every
// picture and every sound buffer, back to back, with a JSON summary; or
// print or check the MD5 of what it would write.
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "files/file_identity.h"
#include "files/output_file.h"
#include "flickplay/command.h"
#include "player/md5_sink.h"
#include "player/playback_loop.h"
#include "player/raw_sinks.h"
#include "player/session.h"
#include "posix_host/volume_answers.h"

namespace flickwright::flickplay {

namespace {

using Json = nlohmann::ordered_json;
using player::SeekRequest;

// Standard output, as the outputs name it.
constexpr const char* kStandardOutput = "-";

// A file of digests is two short lines; anything much longer is not one.
constexpr size_t kMaxVerifyFileBytes = 4096;

// Succeeds only when the whole text is one number in Number's range. std::from_chars skips no
// blanks and takes no plus sign, and for an unsigned type no minus sign either, so "12x", " 12"
// and "+12" all fail. On failure the caller must not rely on value.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

std::vector<SeekRequest> ParseSeeks(const std::vector<std::string>& texts) {
    std::vector<SeekRequest> seeks;
    for (const std::string& text : texts) {
        const size_t colon = text.find(':');
        SeekRequest seek;
        // Splits at the first colon: "5:1200" gives beforeCall 5 and ms 1200. In "5:12:00" the
        // second part is "12:00", where parsing stops at the colon, so the text is refused. The
        // test for npos has to come first, since colon + 1 would otherwise wrap to 0.
        if (colon == std::string::npos || !ParseNumber(std::string_view(text).substr(0, colon), seek.beforeCall) ||
            !ParseNumber(std::string_view(text).substr(colon + 1), seek.ms)) {
            throw UsageError{"--seek takes CALL:MS (two unsigned numbers, MS below 2^32), not \"" + text + "\""};
        }
        // Requests keep the order of the command line; nothing here sorts them or drops
        // duplicates.
        seeks.push_back(seek);
    }
    return seeks;
}

// Two outputs that are one file would interleave pictures, sound and the
// summary into garbage.
void RefuseSharedOutputs(const std::vector<std::string>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Starting at i + 1 compares each pair once and no output with itself.
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            // An empty name stands for an output that was not asked for, so two of them do not
            // clash.
            if (outputs[i].empty() || outputs[j].empty()) continue;
            if (!files::WouldShareFile(outputs[i], outputs[j])) continue;
            if (outputs[i] == kStandardOutput || outputs[j] == kStandardOutput) {
                throw UsageError{"only one output may go to standard output"};
            }
            throw UsageError{"outputs \"" + outputs[i] + "\" and \"" + outputs[j] + "\" are the same file"};
        }
    }
}

// The digests a run must give, read before anything plays.
player::Md5Digests ReadVerifyFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // One byte more than the limit is asked for, so that a file of exactly 4096 bytes passes while
    // a longer one shows itself by filling the buffer with 4097, without being read whole.
    std::string text(kMaxVerifyFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets both the fail and the end-of-file bits, which is the
    // normal case. Failure without end of file means that the file did not open or could not be
    // read.
    if (file.bad() || (!file && !file.eof())) throw UsageError{"--verify: cannot read \"" + path + "\""};
    text.resize(static_cast<size_t>(file.gcount()));
    std::string error = text.size() > kMaxVerifyFileBytes ? "it is too long for two lines of digests" : "";
    std::optional<player::Md5Digests> digests;
    // Parsing is skipped for a text that is too long, so digests stays empty and the reason
    // already in error reaches the message below.
    if (error.empty()) digests = player::ParseMd5Lines(text, error);
    if (!digests) throw UsageError{"--verify: \"" + path + "\" is not a file of dump's digests: " + error};
    return *digests;
}

// The streams whose digests differ, for one line on stderr; empty when
// none does.
std::string DescribeMismatch(const player::Md5Digests& expected, const player::Md5Digests& got) {
    // The case of both has to be tested first; either single test would otherwise return early and
    // hide the other stream.
    if (expected.video != got.video && expected.audio != got.audio) return "video and audio differ";
    if (expected.video != got.video) return "video differs";
    if (expected.audio != got.audio) return "audio differs";
    return {};
}

std::string SummaryText(const Json& values) {
    // An indent of -1 puts the JSON on one line. The replace handler swaps bytes that are not
    // UTF-8 for the replacement character, where the default handler would throw; an error text
    // can carry such bytes, for example from a file name.
    return values.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The summary of a movie that did not open, written whole or not at all.
void WriteOpenFailureSummary(const std::string& path, const std::string& reason) {
    if (path.empty()) return;
    std::string error;
    auto output = files::OutputFile::Create(path, files::ExistingFile::kReplace, error);
    // Failure to create the summary is dropped without a message, because the caller goes on to
    // print why the movie did not open and returns kExitFailed in either case.
    if (!output) return;
    const std::string text = SummaryText(Json{{"opened", false}, {"error", reason}});
    output->Write(text.data(), text.size());
    output->Commit(error);
}

// The summary of a movie that played: counted here, so that it is written,
// kept or abandoned together with the other outputs.
class SummarySink final : public player::Sink {
public:
    // videoFrames is the number the plugin gives before playback, while the packet counters grow
    // with what is really delivered; the summary lists both, and they need not agree.
    SummarySink(std::string path, const StreamInfo& stream, uint32_t videoFrames)
        : path_(std::move(path)), stream_(stream), videoFrames_(videoFrames) {}

    // Creates the output before the first packet, so a path that cannot be written fails early.
    // Finish and Commit use output_ without a test and therefore need an Open that succeeded.
    bool Open(const player::StreamDescription&) override {
        std::string error;
        output_ = files::OutputFile::Create(path_, files::ExistingFile::kReplace, error);
        return output_ != nullptr || FailOpen(error);
    }
    player::SinkStatus TakePicture(const player::Picture&) override {
        ++videoPackets_;
        return player::SinkStatus::kContinue;
    }
    player::SinkStatus TakeSound(const player::SoundBuffer&) override {
        ++audioPackets_;
        return player::SinkStatus::kContinue;
    }
    bool Finish() override {
        // The text can be built only here, once the last packet has been counted. Json is an
        // ordered type, so the keys are written in the order of this list.
        const std::string text = SummaryText(Json{{"opened", true},
                                                  {"width", stream_.width},
                                                  {"height", stream_.height},
                                                  {"lengthMs", stream_.lengthMs},
                                                  {"videoFrames", videoFrames_},
                                                  {"videoPackets", videoPackets_},
                                                  {"audioPackets", audioPackets_}});
        output_->Write(text.data(), text.size());
        std::string error;
        return output_->Finish(error) || FailOpen(error);
    }
    bool Commit() override {
        std::string error;
        return output_->Commit(error) || FailOpen(error);
    }
    void Abandon() override {
        // output_ is null when Open was not reached or failed, and then there is nothing to undo.
        if (output_) output_->Abandon();
    }

private:
    std::string path_;
    StreamInfo stream_;
    uint32_t videoFrames_;
    uint64_t videoPackets_ = 0;
    uint64_t audioPackets_ = 0;
    std::unique_ptr<files::OutputFile> output_;
};

// Run goes from cheap checks to costly work: first the options alone, then the movie, then the
// outputs against the files read, and only then playback. The chosen outputs sit in one SinkGroup,
// so a single pass through the movie feeds them all.
class DumpCommand final : public Command {
public:
    explicit DumpCommand(CLI::App& flickplay)
        : Command(flickplay.add_subcommand("dump", "Play a movie to the end, writing its pictures and sound")) {
        AddMovieOptions(*app_, options_);
        app_->add_option("--video", video_, "File for the pictures (width x height 32-bit words each; - for stdout)");
        app_->add_option("--audio", audio_, "File for the sound (3528 bytes per audio packet; - for stdout)");
        app_->add_option("--summary", summary_, "File for a JSON summary");
        app_->add_flag("--md5", md5_, "Print the MD5 of the pictures and of the sound instead of needing files");
        app_->add_option("--verify", verify_, "FILE of --md5 lines: exit 1 when a stream differs from it");
        // Without allow_extra_args(false) a list option would go on taking the arguments after it,
        // the movie's name included. This way each --seek takes one value and is repeated for
        // more.
        app_->add_option("--seek", seeks_, "K:MS: seek to MS milliseconds before call K of NextPacket")
            ->allow_extra_args(false);
    }

    int Run() override {
        const std::vector<SeekRequest> seeks = ParseSeeks(seeks_);
        RefuseMissingOutputs();
        // The digests go to standard output, which no other output may then take.
        RefuseSharedOutputs({video_, audio_, summary_, md5_ ? kStandardOutput : ""});
        std::optional<player::Md5Digests> expected;
        if (!verify_.empty()) expected = ReadVerifyFile(verify_);

        // Volumes come from --volume alone: dump does not register the search options, so it
        // neither looks beside the movie nor asks.
        player::Session session(options_.plugin, ParseVolumes(options_.volumes), posix_host::VolumeSources::kAnswersOnly);
        std::string error;
        StreamInfo stream{};
        Movie* movie = OpenMovie(session, options_.movie, stream, error);
        std::vector<ProtectedFile> inputs = FilesRead(session, options_.movie);
        ProtectFile(inputs, verify_, "the file given to --verify");
        // Has to come before the test for a null movie, because a failed open also writes a file,
        // the summary, which could otherwise replace something the run has read.
        RefuseOutputsOverInputs(std::vector<std::string>{video_, audio_, summary_}, inputs);
        if (movie == nullptr) {
            WriteOpenFailureSummary(summary_, error);
            PrintFailure(error);
            return kExitFailed;
        }

        player::SinkGroup outputs;
        if (!video_.empty()) {
            outputs.Add(std::make_unique<player::RawSink>(video_, player::RawStream::kPictures, files::ExistingFile::kReplace));
        }
        if (!audio_.empty()) {
            outputs.Add(std::make_unique<player::RawSink>(audio_, player::RawStream::kSound, files::ExistingFile::kReplace));
        }
        if (!summary_.empty()) {
            // The frame count is asked for now, while the movie is open and before playback
            // begins.
            outputs.Add(std::make_unique<SummarySink>(summary_, stream, session.plugin().getVideoFrames(movie)));
        }
        // Last, so that the digests are printed only once every file was
        // finished.
        const player::Md5Sink* digests = nullptr;
        // digests points into a sink that outputs owns, so it is valid for as long as outputs
        // lives. It is set whenever expected is, which lets the comparison after playback use it
        // without a null test.
        if (md5_ || expected) {
            // With --md5 the sink gets standard output to print to; for --verify alone it is built
            // without a path and serves only the comparison. Given both, one sink does both jobs.
            auto md5 = md5_ ? std::make_unique<player::Md5Sink>(kStandardOutput, files::ExistingFile::kReplace)
                            : std::make_unique<player::Md5Sink>();
            digests = md5.get();
            outputs.Add(std::move(md5));
        }
        const player::PlaybackResult result =
            player::PlayMovie(session.plugin(), movie, player::DescribeStream(stream), seeks, outputs);
        // Only the movie's own end counts as success; every other way for the loop to stop gives
        // an exit status of 1, and the digests are not compared.
        if (result.end != player::PlaybackEnd::kEndOfStream) {
            PrintFailure(player::DescribePlaybackEnd(result, outputs));
            return kExitFailed;
        }
        if (expected) {
            const std::string mismatch = DescribeMismatch(*expected, digests->digests());
            if (!mismatch.empty()) {
                PrintFailure(mismatch + " from \"" + verify_ + "\"");
                return kExitFailed;
            }
        }
        return kExitOpened;
    }

private:
    // Without digests to print or check, dump is for its two files.
    void RefuseMissingOutputs() const {
        if (md5_ || !verify_.empty()) return;
        if (video_.empty() || audio_.empty()) {
            // When both files are missing the message names --video; --audio is named only once
            // --video is there.
            throw UsageError{std::string(video_.empty() ? "--video" : "--audio") +
                             " is required (or --md5 or --verify, to hash instead of writing files)"};
        }
    }

    MovieOptions options_;
    std::string video_;
    std::string audio_;
    std::string summary_;
    bool md5_ = false;
    std::string verify_;
    std::vector<std::string> seeks_;
};

}  // namespace

std::unique_ptr<Command> AddDumpCommand(CLI::App& flickplay) { return std::make_unique<DumpCommand>(flickplay); }

}  // namespace flickwright::flickplay

#include "end_to_end_helpers.h"

#include <algorithm>
#include <cstring>

#include "linked_plugin.h"
#include "player/playback_loop.h"

namespace fwtest {

namespace {

namespace player = flickwright::player;

// Values the decoders must overwrite, or must leave alone where they own
// nothing.
constexpr uint32_t kUnwrittenWord = 0xDEADBEEF;
constexpr int32_t kUnwrittenField = 0x5A5A5A5A;
constexpr double kUnwrittenTime = 12345.5;
constexpr uint8_t kUnwrittenByte = 0x77;
constexpr size_t kGuardBytes = 64;

// The playback being recorded, and the size of its pictures. The entries
// below are plain functions, as a host holds them, so they find it here.
Playback* gPlayback = nullptr;
size_t gPictureWords = 0;

int32_t RecordNextPacket(Movie* movie, PacketInfo* info) {
    const int32_t result = NextPacket(movie, info);
    if (result == 0) {
        PlayedPacket packet{.stream = info->stream, .size = info->size, .time = info->time};
        std::memcpy(&packet.storedTime, info->data, sizeof packet.storedTime);
        gPlayback->packets.push_back(packet);
    }
    return result;
}

// The plugin decodes into the loop's buffer, with the fields around it set
// to values it must overwrite or keep, and the loop gets back what the
// plugin reported. Filling the buffer first shows any word the plugin
// leaves unwritten.
int32_t RecordDecodeVideoFrame(Movie* movie, void* packet, VideoFrameInfo* frame) {
    auto* words = static_cast<uint32_t*>(frame->planes[0]);
    std::fill_n(words, gPictureWords, kUnwrittenWord);
    void* planes[2] = {words, nullptr};
    int32_t pitches[2] = {kUnwrittenField, kUnwrittenField};
    VideoFrameInfo info{};
    info.planes = planes;
    info.pitches = pitches;
    info.field3 = kUnwrittenField;
    info.field4 = kUnwrittenField;
    info.time = kUnwrittenTime;
    info.field6 = kUnwrittenTime;
    DecodedPicture picture;
    picture.result = DecodeVideoFrame(movie, packet, &info);
    picture.pitch = pitches[0];
    picture.otherPitchesUntouched = pitches[1] == kUnwrittenField;
    picture.field3 = info.field3;
    picture.field4 = info.field4;
    picture.time = info.time;
    picture.field6 = info.field6;
    gPlayback->pictures.push_back(std::move(picture));
    frame->pitches[0] = pitches[0];
    frame->field3 = info.field3;
    frame->field4 = info.field4;
    frame->time = info.time;
    frame->field6 = info.field6;
    return gPlayback->pictures.back().result;
}

// The plugin decodes into a buffer with guard bytes after its 3528, which
// it must not touch; the loop gets the 3528 bytes and the outputs.
int32_t RecordDecodeAudioFrame(Movie* movie, void* packet, AudioFrameInfo* frame) {
    std::vector<uint8_t> buffer(FW_AUDIO_FRAME_BYTES + kGuardBytes, kUnwrittenByte);
    AudioFrameInfo info{};
    info.buffer = buffer.data();
    info.unused1 = static_cast<uint32_t>(kUnwrittenField);
    info.bytesWritten = kUnwrittenField;
    info.filled = kUnwrittenField;
    DecodedSound sound;
    sound.result = DecodeAudioFrame(movie, packet, &info);
    sound.bytesWritten = info.bytesWritten;
    sound.filled = info.filled;
    sound.unused1 = info.unused1;
    sound.bytesAfterBufferUntouched =
        std::all_of(buffer.begin() + FW_AUDIO_FRAME_BYTES, buffer.end(), [](uint8_t b) { return b == kUnwrittenByte; });
    gPlayback->sounds.push_back(std::move(sound));
    std::memcpy(frame->buffer, buffer.data(), FW_AUDIO_FRAME_BYTES);
    frame->unused1 = info.unused1;
    frame->bytesWritten = info.bytesWritten;
    frame->filled = info.filled;
    return gPlayback->sounds.back().result;
}

// Keeps what the loop hands over with each decoded record, and has enough
// once `maxPackets` packets arrived.
class RecordingSink final : public player::Sink {
public:
    explicit RecordingSink(size_t maxPackets) : maxPackets_(maxPackets) {}

    bool Open(const player::StreamDescription&) override { return true; }
    player::SinkStatus TakePicture(const player::Picture& picture) override {
        std::vector<uint32_t>& words = gPlayback->pictures.back().words;
        words.resize(picture.bytes.size() / sizeof(uint32_t));
        std::memcpy(words.data(), picture.bytes.data(), words.size() * sizeof(uint32_t));
        return Counted();
    }
    player::SinkStatus TakeSound(const player::SoundBuffer& sound) override {
        gPlayback->sounds.back().samples.assign(sound.samples.begin(), sound.samples.end());
        return Counted();
    }
    bool Commit() override { return true; }
    void Abandon() override {}

private:
    player::SinkStatus Counted() {
        return ++taken_ >= maxPackets_ ? player::SinkStatus::kDone : player::SinkStatus::kContinue;
    }

    size_t maxPackets_;
    size_t taken_ = 0;
};

}  // namespace

bool DecodedSound::BothSidesEqual() const {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != samples[i + 1]) return false;
    }
    return true;
}

Playback PlayPackets(Movie* movie, const StreamInfo& stream, size_t maxPackets) {
    Playback playback;
    if (maxPackets == 0) return playback;
    player::PluginEntries plugin = LinkedPlugin();
    plugin.nextPacket = &RecordNextPacket;
    plugin.decodeVideoFrame = &RecordDecodeVideoFrame;
    plugin.decodeAudioFrame = &RecordDecodeAudioFrame;
    gPlayback = &playback;
    gPictureWords = size_t{stream.width} * stream.height;
    RecordingSink sink(maxPackets);
    const player::PlaybackResult result = player::PlayMovie(plugin, movie, player::DescribeStream(stream), {}, sink);
    gPlayback = nullptr;
    playback.lastResult = result.lastResult;
    return playback;
}

}  // namespace fwtest

/*
 * Plays a movie from the plugin into a sink: it opens the sink, pulls packets one at a time,
 * decodes each into a buffer reused for the whole run and hands the result on. Seeks come from the
 * caller's schedule and from the sink's own directions. When the sink asks to stop or says it is
 * done, the run ends well, with Finish and Commit; a failure of the plugin or the sink leads to
 * Abandon instead. Helpers work out the stream's description beforehand and put the outcome into
 * words afterwards.
 */
#include "player/playback_loop.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace flickwright::player {

namespace {

constexpr int32_t kVideoStream = 0;
constexpr int32_t kAudioStream = 1;
constexpr double kPacketStepSeconds = 0.04;

// Bytes of one row of the loop's picture buffer, whose rows lie back to
// back; 0 when a row does not fit the 32-bit pitch the sinks are told.
uint32_t RowBytes(uint32_t width) {
    // The widest row that fits is 1073741823 pixels, or 4294967292 bytes; one pixel more makes
    // 2^32 and gives 0.
    const uint64_t bytes = uint64_t{width} * 4;
    return bytes > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(bytes);
}

// Leaves `words` alone when it returns false. The product of two 32-bit sides always fits 64 bits;
// the division by 4 makes sure the size in bytes fits size_t too. A width of 0 also has a row of 0
// bytes but is no error, hence the separate test.
bool PictureWords(uint32_t width, uint32_t height, size_t& words) {
    const uint64_t total = uint64_t{width} * uint64_t{height};
    if (total > std::numeric_limits<size_t>::max() / 4 || (width != 0 && RowBytes(width) == 0)) return false;
    words = static_cast<size_t>(total);
    return true;
}

// Finishes and commits the sink at a good end; a sink that cannot finish
// turns the end into a failure and leaves nothing behind.
void FinishSink(Sink& sink, PlaybackResult& result) {
    // Commit is tried only after Finish succeeded, and a failure of either ends in Abandon.
    if (sink.Finish() && sink.Commit()) return;
    sink.Abandon();
    result.end = PlaybackEnd::kSinkFailed;
}

PlaybackEnd EndForResult(int32_t result) {
    if (result == -1) return PlaybackEnd::kEndOfStream;
    if (result == -2) return PlaybackEnd::kOutOfMemory;
    return PlaybackEnd::kUnexpectedResult;
}

}  // namespace

// Cuts to whole milliseconds instead of rounding: 1.9999 s gives 1999.
uint32_t PacketMs(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;  // also NaN
    // Converting a double of 2^32 or more to uint32_t is undefined, so such times, infinity
    // included, are held at the largest value.
    if (ms >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(ms);
}

// The plugin's clock is a running sum of 0.04 s steps, and it makes pairs of
// packets while the sum, cut to milliseconds, lies below the length; the
// same sum here gives the same count.
uint64_t CountVideoPackets(uint32_t lengthMs) {
    uint64_t packets = 0;
    // A length of 100 ms counts the packets at 0, 40 and 80 ms, so 3; a length of 0 counts none.
    for (double time = 0.0; PacketMs(time) < lengthMs; time += kPacketStepSeconds) ++packets;
    return packets;
}

StreamDescription DescribeStream(const StreamInfo& stream) {
    StreamDescription description;
    description.width = stream.width;
    description.height = stream.height;
    description.pitch = RowBytes(stream.width);
    description.sampleRate = stream.sampleRate;
    description.channels = stream.audioChannels;
    description.lengthMs = stream.lengthMs;
    description.videoPackets = CountVideoPackets(stream.lengthMs);
    return description;
}

PlaybackResult PlayMovie(const PluginEntries& plugin, ::Movie* movie, const StreamDescription& described,
                         std::span<const SeekRequest> seeks, Sink& sink) {
    PlaybackResult result;
    size_t pictureWords = 0;
    // Checked before the sink is opened, so on this way out there is nothing to abandon.
    if (!PictureWords(described.width, described.height, pictureWords)) {
        result.end = PlaybackEnd::kPictureTooLarge;
        return result;
    }
    // The pictures are read from the loop's own buffer, so its pitch is the
    // one sinks must use, whatever the caller described.
    StreamDescription stream = described;
    stream.pitch = RowBytes(stream.width);
    // Abandon follows even a failed Open, so a sink must bear it when only partly set up.
    if (!sink.Open(stream)) {
        sink.Abandon();
        result.end = PlaybackEnd::kSinkFailed;
        return result;
    }
    std::vector<uint32_t> picture(pictureWords);
    std::vector<int16_t> sound(FW_AUDIO_FRAME_BYTES / sizeof(int16_t));
    std::vector<SeekRequest> schedule(seeks.begin(), seeks.end());
    // The stable sort keeps the caller's order among seeks set for the same call, since they are
    // all made, one after another.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const SeekRequest& a, const SeekRequest& b) { return a.beforeCall < b.beforeCall; });
    auto nextSeek = schedule.begin();

    for (uint64_t call = 0;; ++call) {
        // The schedule is sorted and `call` rises by one from 0, so testing for equality skips no
        // entry. Seeks set for a call the run does not reach are not made.
        for (; nextSeek != schedule.end() && nextSeek->beforeCall == call; ++nextSeek) {
            plugin.seekVideo(movie, nextSeek->ms);
        }
        // Asked after the scheduled seeks, so when both want one before the same packet, the
        // sink's seek is made last.
        const Direction direction = sink.BeforePacket();
        if (direction.kind == Direction::Kind::kStop) break;
        if (direction.kind == Direction::Kind::kSeek) plugin.seekVideo(movie, direction.seekMs);

        PacketInfo packet{};
        result.lastResult = plugin.nextPacket(movie, &packet);
        // The end of the stream does not end the run by itself: the sink may stop, seek back or
        // simply go on, and NextPacket is then called again. Such turns also count in `call`, so
        // scheduled seeks can still fall due after the end.
        if (result.lastResult == -1) {
            const Direction after = sink.AtEndOfStream();
            if (after.kind == Direction::Kind::kStop) break;
            if (after.kind == Direction::Kind::kSeek) plugin.seekVideo(movie, after.seekMs);
            continue;
        }
        if (result.lastResult != 0) {
            // `lastResult` keeps the plugin's number, which DescribePlaybackEnd shows for a result
            // it has no words for.
            result.end = EndForResult(result.lastResult);
            sink.Abandon();
            return result;
        }

        SinkStatus status = SinkStatus::kContinue;
        if (packet.stream == kVideoStream) {
            void* planes[1] = {picture.data()};
            int32_t pitches[1] = {0};
            VideoFrameInfo frame{};
            frame.planes = planes;
            frame.pitches = pitches;
            plugin.decodeVideoFrame(movie, packet.data, &frame);
            const auto bytes = std::as_bytes(std::span<const uint32_t>(picture));
            // The sink gets a view of the loop's buffer, which the next picture overwrites, so it
            // must copy whatever it wants to keep. The same holds for the sound below.
            status = sink.TakePicture(Picture{
                .bytes = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                .width = stream.width,
                .height = stream.height,
                .pitch = stream.pitch,
                .time = packet.time,
                .timeMs = PacketMs(packet.time),
                .index = result.videoPackets,
            });
            ++result.videoPackets;
        } else if (packet.stream == kAudioStream) {
            AudioFrameInfo frame{};
            frame.buffer = sound.data();
            plugin.decodeAudioFrame(movie, packet.data, &frame);
            status = sink.TakeSound(SoundBuffer{
                .samples = sound,
                .time = packet.time,
                .timeMs = PacketMs(packet.time),
                .index = result.audioPackets,
            });
            ++result.audioPackets;
        }
        // Freed after decoding but before the status is looked at, so the packet is released on
        // each way out below, and also when its stream is neither of the two.
        plugin.freePacket(packet.data);
        if (status == SinkStatus::kFailed) {
            sink.Abandon();
            result.end = PlaybackEnd::kSinkFailed;
            return result;
        }
        if (status == SinkStatus::kDone) break;
    }
    // Each break above is a good end. The value is set first because FinishSink replaces it when
    // the sink cannot finish or commit.
    result.end = PlaybackEnd::kEndOfStream;
    FinishSink(sink, result);
    return result;
}

// Empty for a good end. For a failed sink its own message is preferred, with a general one when it
// left none.
std::string DescribePlaybackEnd(const PlaybackResult& result, const Sink& sink) {
    switch (result.end) {
        case PlaybackEnd::kEndOfStream: return {};
        case PlaybackEnd::kOutOfMemory: return "the plugin ran out of memory making a packet";
        case PlaybackEnd::kUnexpectedResult: return "NextPacket returned " + std::to_string(result.lastResult);
        case PlaybackEnd::kPictureTooLarge: return "the movie's picture is too large";
        case PlaybackEnd::kSinkFailed: return sink.Error().empty() ? "cannot write the output" : sink.Error();
    }
    return {};
}

}  // namespace flickwright::player

#include "player/playback_loop.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace flickwright::player {

namespace {

constexpr int32_t kVideoStream = 0;
constexpr int32_t kAudioStream = 1;

bool PictureBytes(uint32_t width, uint32_t height, size_t& bytes) {
    const uint64_t total = uint64_t{width} * uint64_t{height};
    if (total > std::numeric_limits<size_t>::max() / 4) return false;
    bytes = static_cast<size_t>(total) * 4;
    return true;
}

}  // namespace

PlaybackResult PlayMovie(const PluginEntries& plugin, Movie* movie, uint32_t width, uint32_t height,
                         std::vector<SeekRequest> seeks, const FrameSink& video, const FrameSink& audio) {
    PlaybackResult result;
    size_t pictureBytes = 0;
    if (!PictureBytes(width, height, pictureBytes)) {
        result.end = PlaybackEnd::kPictureTooLarge;
        return result;
    }
    std::vector<uint8_t> picture(pictureBytes);
    std::vector<uint8_t> sound(FW_AUDIO_FRAME_BYTES);
    std::stable_sort(seeks.begin(), seeks.end(),
                     [](const SeekRequest& a, const SeekRequest& b) { return a.beforeCall < b.beforeCall; });
    auto nextSeek = seeks.begin();

    for (uint64_t call = 0;; ++call) {
        for (; nextSeek != seeks.end() && nextSeek->beforeCall == call; ++nextSeek) plugin.seekVideo(movie, nextSeek->ms);
        PacketInfo packet{};
        result.lastResult = plugin.nextPacket(movie, &packet);
        if (result.lastResult != 0) {
            result.end = result.lastResult == -1   ? PlaybackEnd::kEndOfStream
                         : result.lastResult == -2 ? PlaybackEnd::kOutOfMemory
                                                   : PlaybackEnd::kUnexpectedResult;
            return result;
        }
        bool kept = true;
        if (packet.stream == kVideoStream) {
            std::fill(picture.begin(), picture.end(), uint8_t{0});
            void* planes[1] = {picture.data()};
            int32_t pitches[1] = {0};
            VideoFrameInfo frame{};
            frame.planes = planes;
            frame.pitches = pitches;
            plugin.decodeVideoFrame(movie, packet.data, &frame);
            ++result.videoPackets;
            kept = video(picture.data(), picture.size());
        } else if (packet.stream == kAudioStream) {
            std::fill(sound.begin(), sound.end(), uint8_t{0});
            AudioFrameInfo frame{};
            frame.buffer = sound.data();
            plugin.decodeAudioFrame(movie, packet.data, &frame);
            ++result.audioPackets;
            kept = audio(sound.data(), sound.size());
        }
        plugin.freePacket(packet.data);
        if (!kept) {
            result.end = PlaybackEnd::kSinkFailed;
            return result;
        }
    }
}

}  // namespace flickwright::player

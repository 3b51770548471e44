#include "end_to_end_helpers.h"

#include <cstring>

namespace fwtest {

namespace {

// Values the decoders must overwrite, or must leave alone where they own
// nothing.
constexpr uint32_t kUnwrittenWord = 0xDEADBEEF;
constexpr int32_t kUnwrittenField = 0x5A5A5A5A;
constexpr double kUnwrittenTime = 12345.5;
constexpr uint8_t kUnwrittenByte = 0x77;
constexpr size_t kGuardBytes = 64;

DecodedPicture DecodePicture(Movie* movie, void* packet, uint32_t width, uint32_t height) {
    DecodedPicture picture;
    picture.words.assign(size_t{width} * height, kUnwrittenWord);
    void* planes[2] = {picture.words.data(), nullptr};
    int32_t pitches[2] = {kUnwrittenField, kUnwrittenField};
    VideoFrameInfo info{};
    info.planes = planes;
    info.pitches = pitches;
    info.field3 = kUnwrittenField;
    info.field4 = kUnwrittenField;
    info.time = kUnwrittenTime;
    info.field6 = kUnwrittenTime;
    picture.result = DecodeVideoFrame(movie, packet, &info);
    picture.pitch = pitches[0];
    picture.otherPitchesUntouched = pitches[1] == kUnwrittenField;
    picture.field3 = info.field3;
    picture.field4 = info.field4;
    picture.time = info.time;
    picture.field6 = info.field6;
    return picture;
}

DecodedSound DecodeSound(Movie* movie, void* packet) {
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
    sound.bytesAfterBufferUntouched = true;
    for (size_t i = FW_AUDIO_FRAME_BYTES; i < buffer.size(); ++i) {
        if (buffer[i] != kUnwrittenByte) sound.bytesAfterBufferUntouched = false;
    }
    sound.samples.resize(FW_AUDIO_FRAME_BYTES / sizeof(int16_t));
    std::memcpy(sound.samples.data(), buffer.data(), FW_AUDIO_FRAME_BYTES);
    return sound;
}

}  // namespace

bool DecodedSound::BothSidesEqual() const {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != samples[i + 1]) return false;
    }
    return true;
}

Playback PlayPackets(Movie* movie, uint32_t width, uint32_t height, size_t maxPackets) {
    Playback playback;
    while (playback.packets.size() < maxPackets) {
        PacketInfo info{};
        playback.lastResult = NextPacket(movie, &info);
        if (playback.lastResult != 0) break;
        PlayedPacket packet{.stream = info.stream, .size = info.size, .time = info.time};
        std::memcpy(&packet.storedTime, info.data, sizeof packet.storedTime);
        playback.packets.push_back(packet);
        if (info.stream == 0) {
            playback.pictures.push_back(DecodePicture(movie, info.data, width, height));
        } else {
            playback.sounds.push_back(DecodeSound(movie, info.data));
        }
        FreePacket(info.data);
    }
    return playback;
}

}  // namespace fwtest

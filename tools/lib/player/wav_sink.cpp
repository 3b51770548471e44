/*
 * Writes the sound track as 16-bit PCM in one of two ways, chosen in Open. A direct output gets
 * its finished header first and then raw samples; any other goes through libsndfile, which
 * completes the header on closing. A null soundFile_ marks the direct way for TakeSound and
 * Finish, and output_ carries the result through Finish to Commit or Abandon.
 */
#include "player/wav_sink.h"

#include <array>
#include <limits>

#include <sndfile.h>

#include "flickwright/plugin_abi.h"

namespace flickwright::player {

namespace {

constexpr uint32_t kBytesPerSample = 2;
constexpr size_t kHeaderBytes = 44;

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    PutU16(at, value & 0xFFFFu);
    PutU16(at + 2, value >> 16);
}

}  // namespace

WavSink::~WavSink() { CloseSoundFile(); }

void WavSink::CloseSoundFile() {
    if (soundFile_ != nullptr) sf_close(soundFile_);
    soundFile_ = nullptr;
}

// The canonical header of a PCM WAV file: RIFF, a 16-byte fmt chunk and the
// data chunk's size, all little-endian.
bool WavSink::WriteHeader(const StreamDescription& stream) {
    const uint64_t dataBytes = stream.videoPackets * FW_AUDIO_FRAMES_PER_PACKET * stream.channels * kBytesPerSample;
    // The RIFF size field counts all that follows its first 8 bytes, so the data plus 36 header
    // bytes must fit in 32 bits. The product above is 64-bit and so can be compared before it is
    // narrowed.
    if (dataBytes > std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8)) {
        return FailOpen("the sound is too long for a WAV file");
    }
    const uint32_t blockAlign = stream.channels * kBytesPerSample;
    std::array<uint8_t, kHeaderBytes> header{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                             'f', 'm', 't', ' ', 16, 0, 0, 0};
    PutU32(&header[4], static_cast<uint32_t>(dataBytes + kHeaderBytes - 8));
    PutU16(&header[20], 1);  // integer PCM
    PutU16(&header[22], stream.channels);
    PutU32(&header[24], stream.sampleRate);
    // Bytes per second: stereo has a block of 2 * 2 = 4 bytes, so 22050 Hz gives 88200.
    PutU32(&header[28], stream.sampleRate * blockAlign);
    PutU16(&header[32], blockAlign);
    PutU16(&header[34], kBytesPerSample * 8);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    PutU32(&header[40], static_cast<uint32_t>(dataBytes));
    return output_->Write(header.data(), header.size()) || FailOpen("cannot write \"" + path_ + "\"");
}

bool WavSink::Open(const StreamDescription& stream) {
    std::string error;
    output_ = files::OutputFile::Create(path_, existing_, error);
    if (!output_) return FailOpen(error);
    channels_ = stream.channels;
    if (output_->direct()) return WriteHeader(stream);
    SF_INFO info{};
    info.samplerate = static_cast<int>(stream.sampleRate);
    info.channels = static_cast<int>(stream.channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor open when libsndfile closes, since output_ still needs it to
    // finish.
    soundFile_ = sf_open_fd(output_->descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (soundFile_ == nullptr) return FailOpen("cannot write \"" + path_ + "\": " + sf_strerror(nullptr));
    return true;
}

SinkStatus WavSink::TakeSound(const SoundBuffer& sound) {
    if (soundFile_ == nullptr) {
        if (output_->Write(sound.samples.data(), sound.samples.size_bytes())) return SinkStatus::kContinue;
        std::string error;
        // Write tells only that it failed; the reason passed on comes from Finish.
        output_->Finish(error);
        return Fail(error);
    }
    // libsndfile counts frames, not samples: 1764 stereo samples are 882 frames.
    const auto frames = static_cast<sf_count_t>(sound.samples.size() / channels_);
    if (sf_writef_short(soundFile_, sound.samples.data(), frames) == frames) return SinkStatus::kContinue;
    return Fail("cannot write \"" + path_ + "\": " + sf_strerror(soundFile_));
}

bool WavSink::Finish() {
    if (soundFile_ != nullptr) {
        // Closing fills in the header's sizes.
        sf_write_sync(soundFile_);
        const int closed = sf_close(soundFile_);
        // Cleared before the result is checked, so that a later Abandon or the destructor does not
        // close the handle twice.
        soundFile_ = nullptr;
        if (closed != 0) return FailOpen("cannot write \"" + path_ + "\": " + sf_error_number(closed));
    }
    std::string error;
    return output_->Finish(error) || FailOpen(error);
}

bool WavSink::Commit() {
    std::string error;
    return output_->Commit(error) || FailOpen(error);
}

void WavSink::Abandon() {
    CloseSoundFile();
    // output_ is null when Open was not called or could not create the file.
    if (output_) output_->Abandon();
}

}  // namespace flickwright::player

/*
 * Decodes sound files held in memory to mono floats, changes their rate, turns them into signed
 * bytes and writes mono WAVs. libsndfile never sees a disk file: it works through five callbacks
 * that share one MemoryFile, which either reads a caller's bytes or grows an output vector.
 * ReadSound yields the DecodedSound that Resample alters in place, and its samples can then go to
 * EightBitSamples or straight to a 16-bit WAV. Both WAV writers differ only in the sample format
 * and the write call they hand to WriteWav.
 */
#include "authoring/sound_io.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace flickwright::authoring {

namespace {

// A file in memory behind libsndfile's virtual I/O: reading from `bytes`,
// or writing into `out`.
struct MemoryFile {
    // A view, not a copy, so the caller's bytes must stay alive until the handle is closed.
    std::span<const uint8_t> bytes;
    // Null means reading; this pointer alone decides which of the two buffers size() measures.
    std::vector<uint8_t>* out = nullptr;
    sf_count_t position = 0;

    // While writing, this is the length so far, so it changes with WriteFrom.
    sf_count_t size() const {
        return out != nullptr ? static_cast<sf_count_t>(out->size()) : static_cast<sf_count_t>(bytes.size());
    }
};

// `user` is the address given to sf_open_virtual, so the MemoryFile must stay where it is until
// sf_close.
MemoryFile& FileOf(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t Length(void* user) { return FileOf(user).size(); }

// A `whence` other than SEEK_SET and SEEK_CUR counts from the end: offset -4 in 100 bytes gives
// 96. A target before the start fails and leaves the position alone; one past the end is accepted,
// and ReadInto and WriteFrom cope with it.
sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
    MemoryFile& file = FileOf(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : file.size();
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    file.position = target;
    return target;
}

sf_count_t ReadInto(void* out, sf_count_t count, void* user) {
    MemoryFile& file = FileOf(user);
    // After a seek past the end the difference is negative (position 120 of 100 bytes gives -20);
    // raising it to 0 makes the read report the end of the file instead of copying a negative
    // count.
    const sf_count_t available = std::max<sf_count_t>(0, file.size() - file.position);
    const sf_count_t taken = std::min(count, available);
    if (taken > 0) std::memcpy(out, file.bytes.data() + file.position, static_cast<size_t>(taken));
    file.position += taken;
    return taken;
}

sf_count_t WriteFrom(const void* data, sf_count_t count, void* user) {
    MemoryFile& file = FileOf(user);
    // Grows the vector only when the write passes its end. At 100 bytes, 4 bytes written at
    // position 4 overwrite in place, as when a header is filled in later, while 4 bytes at
    // position 98 grow it to 102. A gap left by a seek is filled with zeros.
    const auto end = static_cast<size_t>(file.position + count);
    if (file.out->size() < end) file.out->resize(end);
    std::memcpy(file.out->data() + file.position, data, static_cast<size_t>(count));
    file.position += count;
    return count;
}

sf_count_t Tell(void* user) { return FileOf(user).position; }

// The initializer is positional, so the order must stay that of SF_VIRTUAL_IO: length, seek, read,
// write, tell.
SF_VIRTUAL_IO MemoryIo() { return {Length, SeekTo, ReadInto, WriteFrom, Tell}; }

// Sounds longer than this are refused before their samples are read; one
// sound of a movie holds at most 64 MiB.
constexpr sf_count_t kLongestSound = sf_count_t{1} << 27;

// A mono WAV of `format` samples at `rate`; `write` puts the samples in.
template <typename Write>
std::vector<uint8_t> WriteWav(int format, uint32_t rate, Write write) {
    std::vector<uint8_t> out;
    MemoryFile file{.out = &out};
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{.samplerate = static_cast<int>(rate), .channels = 1, .format = SF_FORMAT_WAV | format};
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr) throw std::logic_error(std::string("libsndfile cannot write a WAV: ") + sf_strerror(nullptr));
    write(sound);
    // Has to come before `out` is returned: closing brings the WAV header's lengths up to date
    // through WriteFrom, which still writes into `out`.
    sf_close(sound);
    return out;
}

}  // namespace

bool ReadSound(std::span<const uint8_t> bytes, DecodedSound& sound, std::string& error) {
    MemoryFile file{.bytes = bytes};
    SF_VIRTUAL_IO io = MemoryIo();
    // libsndfile wants the format field zero when opening for reading; it then fills in the
    // structure from the file.
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (handle == nullptr) {
        // No handle exists after a failed open, so the reason is fetched with a null one.
        error = sf_strerror(nullptr);
        return false;
    }
    // Checked before the buffer below is sized from these header values, and each failure from
    // here on has to close the handle first.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames > kLongestSound) {
        sf_close(handle);
        error = info.frames > kLongestSound ? "the sound is longer than 128 Mi samples" : "the sound has no channels";
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t frames = sf_readf_float(handle, interleaved.data(), info.frames);
    sf_close(handle);
    sound.rate = static_cast<uint32_t>(info.samplerate);
    // Sized by the frames actually decoded, not the count the header announced, so a file that
    // ends early gives a shorter sound rather than trailing silence. A negative result counts as
    // none.
    sound.samples.assign(static_cast<size_t>(std::max<sf_count_t>(frames, 0)), 0.0f);
    const auto channels = static_cast<size_t>(info.channels);
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        double sum = 0;
        // Samples lie frame by frame: in stereo, channel 1 of frame 3 is at 3 * 2 + 1 = 7.
        // Averaging keeps the mix in range, so 0.5 and -0.25 give 0.125.
        for (size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
        sound.samples[i] = static_cast<float>(sum / static_cast<double>(channels));
    }
    return true;
}

bool Resample(DecodedSound& sound, uint32_t rate, std::string& error) {
    // With no samples only the rate label changes, and the converter is not called.
    if (rate == sound.rate || sound.samples.empty()) {
        sound.rate = rate;
        return true;
    }
    const double ratio = static_cast<double>(rate) / sound.rate;
    // Room for the expected length plus a margin of 16: 1000 samples from 44100 to 22050 give 500
    // + 16 = 516. The surplus is cut off below, once the converter has said how many it produced.
    std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(sound.samples.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = sound.samples.data();
    data.input_frames = static_cast<long>(sound.samples.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    // The 1 is the channel count, which holds because ReadSound has already mixed to mono. `sound`
    // is untouched until this succeeds.
    const int failure = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
    if (failure != 0) {
        error = src_strerror(failure);
        return false;
    }
    out.resize(static_cast<size_t>(data.output_frames_gen));
    sound.samples = std::move(out);
    sound.rate = rate;
    return true;
}

std::vector<uint8_t> EightBitSamples(std::span<const float> samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size());
    for (float sample : samples) {
        // NaN and infinity become silence, since NaN would pass through the clamp and has no
        // defined integer conversion. Otherwise 0.5 gives 64, and +1.0 gives 128, which the clamp
        // lowers to 127. Clamping also catches the overshoot a sinc resampler can add.
        const double scaled = std::isfinite(sample) ? std::nearbyint(static_cast<double>(sample) * 128) : 0.0;
        bytes.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::clamp(scaled, -128.0, 127.0))));
    }
    return bytes;
}

// 8-bit WAV samples are written from 16-bit values, which libsndfile turns
// into bytes by dropping the low byte: exactly the value given.
std::vector<uint8_t> WriteEightBitWav(std::span<const uint8_t> signedSamples, uint32_t rate) {
    std::vector<short> samples;
    samples.reserve(signedSamples.size());
    // Reading the byte as signed first keeps its sign: 0xFF is -1, becomes -256, and ends up in
    // the unsigned WAV as 127, one below the midpoint of 128.
    for (uint8_t byte : signedSamples) samples.push_back(static_cast<short>(static_cast<int8_t>(byte) * 256));
    return WriteWav(SF_FORMAT_PCM_U8, rate, [&](SNDFILE* sound) {
        sf_writef_short(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    });
}

std::vector<uint8_t> WriteSixteenBitWav(std::span<const float> samples, uint32_t rate) {
    return WriteWav(SF_FORMAT_PCM_16, rate, [&](SNDFILE* sound) {
        // Without clipping, a full-scale +1.0 would wrap to the most negative value.
        sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // The count is in frames, which equals the number of samples because WriteWav opens a mono
        // file.
        sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    });
}

}  // namespace flickwright::authoring

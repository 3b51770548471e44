#include "host/host_reader.h"
#include "movie/movie.h"
#include "resources/sound_sample.h"
#include "support/allocation.h"
#include "support/limits.h"

namespace flickwright {

namespace {

constexpr uint32_t kVoiceHeaderBytes = 20;

// The FORM length rounded up to even, then without its top bit.
uint32_t FormSize(uint32_t length) noexcept { return (length + (length & 1u)) & 0x7FFFFFFFu; }

// A chunk length without its top bit, then rounded up to cover the pad byte.
uint32_t ChunkSize(uint32_t length) noexcept { return (length & 0x7FFFFFFFu) + (length & 1u); }

void ReadVoiceHeader(HostReader& reader, SoundSample& sample) noexcept {
    sample.oneShotHiSamples = reader.ReadU32();
    sample.repeatHiSamples = reader.ReadU32();
    sample.samplesPerHiCycle = reader.ReadU32();
    sample.samplesPerSec = reader.ReadU16();
    sample.ctOctave = reader.ReadU8();
    sample.sCompression = reader.ReadU8();
    sample.volume = reader.ReadU32();
}

// A VHDR shorter than its 20 bytes of fields holds no header we can trust,
// so it is passed over whole and the fields stay 0. A longer one gives its
// first 20 bytes; either way the next chunk is taken at its declared end.
void TakeVoiceHeader(HostReader& reader, SoundSample& sample, uint32_t declaredBytes, uint32_t chunkSize) noexcept {
    if (declaredBytes < kVoiceHeaderBytes) {
        reader.Skip(chunkSize);
        return;
    }
    ReadVoiceHeader(reader, sample);
    if (chunkSize > kVoiceHeaderBytes) reader.Skip(chunkSize - kVoiceHeaderBytes);
}

// The BODY with its pad byte, in one Read straight into the sample. The
// buffer starts zeroed, so a file that ends early leaves silence behind
// the bytes it had. An empty BODY leaves `data` null with `length` 0.
bool TakeBody(HostReader& reader, Movie& movie, SoundSample& sample, uint32_t chunkSize) noexcept {
    sample.length = chunkSize;
    if (chunkSize == 0) return true;
    sample.data = static_cast<int8_t*>(AllocateZeroed(chunkSize, &movie.budget));
    if (sample.data == nullptr) return false;
    reader.ReadBytes(sample.data, chunkSize);
    return true;
}

}  // namespace

int32_t LoadSoundSample(Movie& movie, FwFileHandle file) noexcept {
    SoundSample* sample = AppendNewResource(movie, movie.samples, movie.sampleByNumber, movie.sampleCount);
    if (sample == nullptr) return 0;

    HostReader reader(file);
    reader.ReadId();  // "FORM", not examined
    const uint32_t formSize = FormSize(reader.ReadU32());
    reader.ReadId();  // the form type, not examined
    if (formSize <= 4) return 1;

    // 64-bit, so adding a chunk of up to 2^31 bytes never wraps the count.
    uint64_t consumed = 4;
    while (!reader.AtEnd() && consumed < formSize) {
        const uint32_t id = reader.ReadId();
        const uint32_t declared = reader.ReadU32();
        const uint32_t chunkSize = ChunkSize(declared);
        if (id == ChunkId("BODY")) return TakeBody(reader, movie, *sample, chunkSize) ? 1 : 0;
        if (id == ChunkId("VHDR")) {
            TakeVoiceHeader(reader, *sample, declared & 0x7FFFFFFFu, chunkSize);
        } else {
            reader.Skip(chunkSize);
        }
        consumed += 8 + uint64_t{chunkSize};
    }
    return 1;
}

}  // namespace flickwright

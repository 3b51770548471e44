#include <optional>

#include "host/host_reader.h"
#include "movie/movie.h"
#include "resources/chunk_walk.h"
#include "resources/sound_sample.h"
#include "support/allocation.h"
#include "support/limits.h"

namespace flickwright {

namespace {

constexpr uint32_t kVoiceHeaderBytes = 20;

// The FORM length rounded up to even, then without its top bit.
uint32_t FormSize(uint32_t length) noexcept { return (length + (length & 1u)) & 0x7FFFFFFFu; }

void ReadVoiceHeader(HostReader& reader, SoundSample& sample) noexcept {
    sample.oneShotHiSamples = reader.ReadU32();
    sample.repeatHiSamples = reader.ReadU32();
    sample.samplesPerHiCycle = reader.ReadU32();
    sample.samplesPerSec = reader.ReadU16();
    sample.ctOctave = reader.ReadU8();
    sample.sCompression = reader.ReadU8();
    sample.volume = reader.ReadU32();
}

// The BODY with its pad byte, in one Read straight into the sample. The
// buffer starts zeroed, so a file that ends early leaves silence behind
// the bytes it had. An empty BODY leaves `data` null with `length` 0.
bool TakeBody(HostReader& reader, Movie& movie, SoundSample& sample, uint32_t bytes) noexcept {
    sample.length = bytes;
    if (bytes == 0) return true;
    sample.data = static_cast<int8_t*>(AllocateZeroed(bytes, &movie.budget));
    if (sample.data == nullptr) return false;
    reader.ReadBytes(sample.data, bytes);
    return true;
}

}  // namespace

int32_t LoadSoundSample(Movie& movie, FwFileHandle file) noexcept {
    SoundSample* sample = AppendNewResource(movie, movie.samples, movie.sampleByNumber, movie.sampleCount);
    if (sample == nullptr) return 0;

    HostReader reader(file);
    const uint32_t formSize = FormSize(ReadFormLength(reader));
    if (formSize <= 4) return 1;

    ChunkWalk walk(reader, formSize, PadPolicy::kAlways);
    while (const std::optional<ChunkHeader> chunk = walk.Next()) {
        if (chunk->id == ChunkId("BODY")) return TakeBody(reader, movie, *sample, chunk->span) ? 1 : 0;
        // A VHDR shorter than its 20 bytes of fields holds no header we can
        // trust, so it is passed over whole and the fields stay 0. A longer
        // one gives its first 20 bytes; either way the next chunk is taken
        // at the end of its span.
        if (chunk->id == ChunkId("VHDR") && chunk->size >= kVoiceHeaderBytes) {
            ReadVoiceHeader(reader, *sample);
            walk.SkipRest(*chunk, kVoiceHeaderBytes);
        } else {
            walk.Skip(*chunk);
        }
    }
    return 1;
}

}  // namespace flickwright

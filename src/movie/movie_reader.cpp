#include "movie/movie_reader.h"

#include <cstring>
#include <utility>

#include "host/host_reader.h"
#include "host/host_services.h"
#include "movie/frame_completion.h"
#include "movie/frame_index.h"
#include "movie/teardown.h"
#include "support/limits.h"

namespace flickwright {

namespace {

constexpr uint32_t kMagicBytes = 12;
// Compared in this order; both lead to the same reading.
constexpr const char* kMagicWords[] = {"xVignettiser", "xFlickwright"};

constexpr uint32_t kPathFieldBytes = 256;
constexpr uint32_t kNameFieldBytes = 32;
constexpr uint32_t kCelSetNoteBytes = 32;

constexpr uint16_t kNoBackdropPicture = 0xFFFF;
// Display times this short are shown for 6 ticks.
constexpr int32_t kShortestDuration = 6;
// Half the Amiga PAL clock divided by an audio period gives samples per second.
constexpr double kPalClock = 7093789.2;

// An IFF writer pads a chunk of odd size with one 0x00 byte, which may end an
// embedded picture or set file. No tag is 0x00.
constexpr uint8_t kPadByte = 0x00;

constexpr uint32_t kStreamFlagVideo = 1;

// What the record loop knows besides the Movie, only while the file is read.
struct ReaderState {
    Movie& movie;
    HostReader reader;
    int32_t currentFrame = 0;
    int32_t placementFrame = 0;
    CelSet* celSet = nullptr;
    int32_t originX = 0;
    int32_t originY = 0;
    bool embedded = false;
    bool ended = false;
    bool padMayFollow = false;  // the record just read was an embedded picture or set file
};

// The entry that frame records fill. Records that write the frame table need
// one, and there is none before the frame-count record.
MovieFrame* CurrentFrame(ReaderState& state) noexcept {
    if (state.movie.frames == nullptr) return nullptr;
    return &state.movie.frames[state.currentFrame];
}

bool HasTerminator(const char* field, size_t width) noexcept { return std::memchr(field, '\0', width) != nullptr; }

// A file record: path and name fields, then the file itself, either found
// through its Amiga path or embedded right here in the movie file.
bool ReadFileRecord(ReaderState& state, int32_t kind, int32_t (*loadEmbedded)(Movie&, FwFileHandle)) noexcept {
    char path[kPathFieldBytes] = {};
    char name[kNameFieldBytes] = {};
    state.reader.ReadBytes(path, kPathFieldBytes);
    state.reader.ReadBytes(name, kNameFieldBytes);
    ReportFileRecord(kind, path, name, state.embedded);
    if (state.embedded) return loadEmbedded(state.movie, state.movie.fileHandle) != 0;
    if (!HasTerminator(path, sizeof(path)) || !HasTerminator(name, sizeof(name))) return false;
    return ResolveReferencedFile(state.movie, kind, path, name) != 0;
}

bool HandleBackdropFile(ReaderState& state) noexcept {
    if (!ReadFileRecord(state, kReferenceBackdrop, &LoadBackdrop)) return false;
    state.padMayFollow = state.embedded;
    return true;
}

bool HandleCelSetFile(ReaderState& state) noexcept {
    if (!ReadFileRecord(state, kReferenceCelSet, &LoadCelSet)) return false;
    state.padMayFollow = state.embedded;
    return true;
}

bool HandleSoundFile(ReaderState& state) noexcept {
    return ReadFileRecord(state, kReferenceSound, &LoadSoundSample);
}

bool HandleFrameSelect(ReaderState& state) noexcept {
    state.reader.Skip(8);
    const uint16_t frame = state.reader.ReadU16();
    if (frame > state.movie.frameCount) return false;
    state.currentFrame = frame;
    return true;
}

bool HandleCelSetSelect(ReaderState& state) noexcept {
    char note[kCelSetNoteBytes];
    state.reader.ReadBytes(note, kCelSetNoteBytes);
    const uint16_t number = state.reader.ReadU16();
    const int16_t originX = state.reader.ReadS16();
    const int16_t originY = state.reader.ReadS16();
    state.reader.Skip(4);
    if (number >= state.movie.celSetCount) return false;
    CelSet* set = state.movie.celSetByNumber[number];
    if (set == nullptr) return false;
    state.celSet = set;
    state.placementFrame = state.currentFrame;
    state.originX = originX;
    state.originY = originY;
    return true;
}

// The cel a placement's number picks: numbers count from 1, and 0 picks the
// first cel as 1 does.
Cel* PlacedCel(const CelSet& set, uint16_t number) noexcept {
    const uint32_t index = number == 0 ? 0 : number - 1u;
    if (index >= set.celCount) return nullptr;
    return set.celByIndex[index];
}

bool HandleCelPlacement(ReaderState& state) noexcept {
    const uint16_t number = state.reader.ReadU16();
    const int16_t x = state.reader.ReadS16();
    const int16_t y = state.reader.ReadS16();
    const uint16_t layer = state.reader.ReadU16();
    for (int i = 0; i < 4; ++i) state.reader.ReadU8();

    Movie& movie = state.movie;
    if (movie.frames == nullptr || state.celSet == nullptr) return false;
    if (state.placementFrame > movie.frameCount || layer >= kLayerCount) return false;
    const Cel* cel = PlacedCel(*state.celSet, number);
    if (cel == nullptr) return false;

    auto* placement = AllocateRecord<CelPlacement>(&movie.budget);
    if (placement == nullptr) return false;
    placement->width = static_cast<int32_t>(cel->width);
    placement->height = static_cast<int32_t>(cel->height);
    placement->x = state.originX + cel->xOffset + x;
    placement->y = state.originY + cel->yOffset + y;
    placement->pixels = cel->pixels;
    CelPlacement*& head = movie.frames[state.placementFrame].layers[layer];
    placement->next = head;
    head = placement;
    ++state.placementFrame;
    return true;
}

bool HandleBackdropSelect(ReaderState& state) noexcept {
    const uint16_t number = state.reader.ReadU16();
    state.reader.ReadU8();
    state.reader.ReadU8();
    MovieFrame* frame = CurrentFrame(state);
    if (frame == nullptr) return false;
    Backdrop* backdrop = state.movie.blankBackdrop;
    if (number != kNoBackdropPicture) {
        if (number >= state.movie.backdropCount) return false;
        backdrop = state.movie.backdropByNumber[number];
        if (backdrop == nullptr) return false;
    }
    frame->backdrop = backdrop;
    // A colour table the frame already has wins over the picture's own.
    if (frame->paletteRgb == nullptr) {
        frame->paletteRgb = &backdrop->colors[0][0];
        frame->paletteCount = static_cast<int32_t>(backdrop->colorCount);
        frame->paletteOwned = 0;
    }
    return true;
}

bool HandleScrollStart(ReaderState& state) noexcept {
    const int16_t speed = state.reader.ReadS16();
    const int16_t maxSpeed = state.reader.ReadS16();
    const int16_t acceleration = state.reader.ReadS16();
    const uint16_t axis = state.reader.ReadU16();
    MovieFrame* frame = CurrentFrame(state);
    if (frame == nullptr) return false;
    auto* scroll = AllocateRecord<ScrollMotion>(&state.movie.budget);
    if (scroll == nullptr) return false;
    scroll->horizontal = axis == 0 ? 1 : 0;
    scroll->speed = speed;
    scroll->maxSpeed = maxSpeed;
    scroll->acceleration = acceleration;
    ReleaseBlock(frame->scroll);
    frame->scroll = scroll;
    return true;
}

// The low 16 bits of the rate, truncated toward zero. Period 0 gives an
// infinite quotient, taken as the largest rate the conversion can hold,
// whose low 16 bits are all ones.
uint16_t RateOfPeriod(uint16_t period) noexcept {
    if (period == 0) return 0xFFFF;
    const double rate = kPalClock / (2.0 * period);
    return static_cast<uint16_t>(static_cast<uint32_t>(rate));
}

bool HandleSoundTrigger(ReaderState& state) noexcept {
    const uint16_t number = state.reader.ReadU16();
    state.reader.ReadU8();
    state.reader.ReadU8();
    const uint16_t volume = state.reader.ReadU16();
    const uint16_t period = state.reader.ReadU16();
    const uint16_t mask = state.reader.ReadU16();
    MovieFrame* frame = CurrentFrame(state);
    if (frame == nullptr || number >= state.movie.sampleCount) return false;
    SoundSample* sample = state.movie.sampleByNumber[number];
    if (sample == nullptr) return false;
    if (volume == 0) return true;
    ReportSoundTrigger(number, period);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if ((mask & (1u << channel)) == 0) continue;
        frame->sounds[channel] = sample;
        frame->soundRates[channel] = RateOfPeriod(period);
        frame->soundVolumes[channel] = static_cast<uint8_t>(volume);
    }
    return true;
}

bool HandleDuration(ReaderState& state) noexcept {
    const uint16_t ticks = state.reader.ReadU16();
    MovieFrame* frame = CurrentFrame(state);
    if (frame == nullptr) return false;
    frame->durationTicks = ticks < kShortestDuration ? kShortestDuration : ticks;
    return true;
}

bool HandleColorCycling(ReaderState& state) noexcept {
    uint16_t rows[5][kCycleSlotCount];
    for (auto& row : rows) {
        for (uint16_t& value : row) value = state.reader.ReadU16();
    }
    MovieFrame* frame = CurrentFrame(state);
    if (frame == nullptr) return false;
    for (int slot = 0; slot < kCycleSlotCount; ++slot) {
        CycleRange& range = frame->cycles[slot];
        range.low = rows[0][slot];
        range.high = rows[1][slot];
        range.reverse = rows[3][slot];
        range.mode = rows[4][slot] == 0 ? int32_t{kCycleStop} : int32_t{rows[4][slot]};
    }
    return true;
}

bool HandlePalette(ReaderState& state) noexcept {
    uint8_t words[kFramePaletteColors][2];
    for (auto& word : words) {
        word[0] = state.reader.ReadU8();
        word[1] = state.reader.ReadU8();
    }
    MovieFrame* frame = CurrentFrame(state);
    if (frame == nullptr) return false;
    auto* table = AllocateArray<uint8_t>(kFramePaletteColors * 3, &state.movie.budget);
    if (table == nullptr) return false;
    // 4-bit components scaled by 16, so the brightest is 240.
    for (int i = 0; i < kFramePaletteColors; ++i) {
        table[3 * i] = static_cast<uint8_t>((words[i][0] & 0x0F) << 4);
        table[3 * i + 1] = static_cast<uint8_t>(words[i][1] & 0xF0);
        table[3 * i + 2] = static_cast<uint8_t>((words[i][1] & 0x0F) << 4);
    }
    if (frame->paletteOwned != 0) ReleaseBlock(frame->paletteRgb);
    frame->paletteRgb = table;
    frame->paletteCount = kFramePaletteColors;
    frame->paletteOwned = 1;
    return true;
}

// A new frame table replaces the old one; the old table goes first, so the
// table and its count agree at every moment.
bool HandleFrameCount(ReaderState& state) noexcept {
    const uint16_t frames = state.reader.ReadU16();
    Movie& movie = state.movie;
    ReleaseFrameTable(movie.frames, movie.frameCount);
    movie.frames = nullptr;
    movie.frameCount = frames;
    movie.frames = AllocateArray<MovieFrame>(uint64_t{frames} + 1, &movie.budget);
    state.currentFrame = 0;
    return movie.frames != nullptr;
}

template <uint32_t kPayloadBytes>
bool HandlePassedOver(ReaderState& state) noexcept {
    state.reader.Skip(kPayloadBytes);
    return true;
}

bool HandleEmpty(ReaderState&) noexcept { return true; }

bool HandleEmbeddedFiles(ReaderState& state) noexcept {
    state.embedded = true;
    return true;
}

bool HandleEnd(ReaderState& state) noexcept {
    state.ended = true;
    return true;
}

using RecordHandler = bool (*)(ReaderState&) noexcept;

// Handlers by tag, "a" to "z".
constexpr RecordHandler kRecordHandlers[26] = {
    &HandleBackdropFile,    // a
    &HandleCelSetFile,      // b
    &HandleFrameSelect,     // c
    &HandleCelSetSelect,    // d
    &HandleCelPlacement,    // e
    &HandleBackdropSelect,  // f
    &HandleScrollStart,     // g
    &HandleSoundTrigger,    // h
    &HandleDuration,        // i
    &HandleSoundFile,       // j
    &HandleColorCycling,   // k
    &HandlePalette,         // l
    &HandlePassedOver<10>,  // m
    &HandleEmpty,           // n
    &HandleEmpty,           // o
    &HandleEmpty,           // p
    &HandleEmpty,           // q
    &HandleEmpty,           // r
    &HandleEmpty,           // s
    &HandleEmpty,           // t
    &HandleEmpty,           // u
    &HandlePassedOver<26>,  // v
    &HandleFrameCount,      // w
    &HandlePassedOver<32>,  // x
    &HandleEmbeddedFiles,   // y
    &HandleEnd,             // z
};

// Reads records up to a "z" record or the end of the file.
bool ReadRecords(Movie& movie) noexcept {
    ReaderState state{.movie = movie, .reader = HostReader(movie.fileHandle)};
    while (!state.ended && !state.reader.AtEnd()) {
        const uint8_t tag = state.reader.ReadU8();
        if (std::exchange(state.padMayFollow, false) && tag == kPadByte) continue;
        if (tag < 'a' || tag > 'z') return false;
        if (!kRecordHandlers[tag - 'a'](state)) return false;
    }
    return true;
}

// Whether the file starts with one of the magic words. A file of fewer than
// 12 bytes leaves zeros in the buffer, which no magic word holds.
bool CheckMagic(FwFileHandle file) noexcept {
    char magic[kMagicBytes] = {};
    HostRead(file, magic, kMagicBytes);
    for (const char* word : kMagicWords) {
        if (std::memcmp(magic, word, kMagicBytes) == 0) return true;
    }
    return false;
}

// The canvas takes the size of the first picture loaded.
bool AllocateCanvas(Movie& movie) noexcept {
    movie.width = kDefaultWidth;
    movie.height = kDefaultHeight;
    if (movie.backdropCount != 0 && movie.backdrops != nullptr) {
        movie.width = movie.backdrops->width;
        movie.height = movie.backdrops->height;
    }
    if (!PictureAreaFits(movie.width, movie.height)) return false;
    movie.canvas = AllocateArray<uint8_t>(uint64_t{movie.width} * movie.height, &movie.budget);
    return movie.canvas != nullptr;
}

void FillStreamInfo(const Movie& movie, StreamInfo& stream) noexcept {
    stream.width = movie.width;
    stream.height = movie.height;
    stream.lengthMs = movie.totalMs;
    stream.sampleRate = FW_AUDIO_SAMPLE_RATE;
    stream.audioChannels = FW_AUDIO_CHANNELS;
    stream.word5 = 0;
    stream.word6 = 0;
    stream.word7 = 1;
    stream.flags |= kStreamFlagVideo;
    stream.word10 = 0.0;
}

}  // namespace

Movie* OpenVideo(const char* fileName, StreamInfo* stream) noexcept {
    MovieGuard movie(AllocateMovie());
    if (!movie) return nullptr;

    const uintptr_t openArgument = HostTakesOpenArgument() ? stream->openArgument : 0;
    movie->fileHandle = OpenFile(fileName, 0, openArgument);
    if (movie->fileHandle == 0) return nullptr;
    if (!CheckMagic(movie->fileHandle)) return nullptr;
    HostSeek(movie->fileHandle, 0, FW_SEEK_END);
    HostSeek(movie->fileHandle, 0, FW_SEEK_START);

    movie->blankBackdrop = AllocateRecord<Backdrop>(&movie->budget);
    if (movie->blankBackdrop == nullptr) return nullptr;
    if (!ReadRecords(*movie)) return nullptr;
    HostClose(movie->fileHandle);
    movie->fileHandle = 0;
    // Every picture is decoded; playback needs no work buffers.
    ReleasePlanarWork(movie->planarWork);

    // Playback needs a frame table; a movie that never gave its frame count has none.
    if (movie->frames == nullptr) return nullptr;
    CompleteFrameTable(*movie);
    // Like every other allocation of the open, an index failing fails the movie.
    if (!IndexFrameTable(*movie)) return nullptr;
    if (!AllocateCanvas(*movie)) return nullptr;
    // With the canvas size known, no frame may draw more cel pixels than
    // the cap allows; a movie that asks for more counts as out of memory.
    if (!CelDrawingFitsTheCanvas(*movie)) return nullptr;
    FillStreamInfo(*movie, *stream);
    return movie.release();
}

}  // namespace flickwright

#include "movie/frame_completion.h"

#include "movie/cel_clip.h"
#include "support/limits.h"

namespace flickwright {

namespace {

// The running scroll as the frames so far have left it.
struct ScrollState {
    int32_t position = 0;
    int32_t speed = 0;
    int32_t acceleration = 0;
    int32_t maxSpeed = 0;
    bool horizontal = true;
};

// Signed 32-bit sums that wrap around instead of overflowing: a scroll that
// runs long enough without a picture to wrap by keeps adding its speed.
int32_t WrappingSum(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

uint32_t Magnitude(int32_t value) noexcept {
    const auto bits = static_cast<uint32_t>(value);
    return value < 0 ? 0u - bits : bits;
}

// The length the scroll wraps around: the backdrop's width or height, 0
// without a backdrop.
int32_t WrapLength(const ScrollState& state, const Backdrop* backdrop) noexcept {
    if (backdrop == nullptr) return 0;
    return state.horizontal ? backdrop->width : backdrop->height;
}

// The offset a frame stores: the running position where it lies within
// 0..length, otherwise its non-negative remainder, which the compositor can
// draw from. Without a length to wrap by the backdrop stays put.
int32_t StoredOffset(int32_t position, int32_t length) noexcept {
    if (length == 0) return 0;
    if (position >= 0 && position <= length) return position;
    const int32_t remainder = position % length;
    return remainder < 0 ? remainder + length : remainder;
}

// Moves the running scroll by one frame and stores the frame's offsets.
void StepScroll(ScrollState& state, MovieFrame& frame) noexcept {
    frame.scrollX = 0;
    frame.scrollY = 0;
    if (state.speed == 0 && state.acceleration == 0) return;
    state.position = WrappingSum(state.position, state.speed);
    state.speed = WrappingSum(state.speed, state.acceleration);
    if (Magnitude(state.speed) >= Magnitude(state.maxSpeed)) state.acceleration = 0;
    const int32_t length = WrapLength(state, frame.backdrop);
    if (state.position > length) state.position -= length;
    if (state.position < 0) state.position += length;
    const int32_t offset = StoredOffset(state.position, length);
    if (state.horizontal) {
        frame.scrollX = offset;
    } else {
        frame.scrollY = offset;
    }
}

// A scroll record restarts the running scroll at this frame, at offset 0.
void StartScroll(ScrollState& state, const ScrollMotion& motion, MovieFrame& frame) noexcept {
    frame.scrollX = 0;
    frame.scrollY = 0;
    state.speed = motion.speed;
    state.maxSpeed = motion.maxSpeed;
    state.acceleration = motion.acceleration;
    state.horizontal = motion.horizontal != 0;
    // An acceleration that would drive the speed away from its limit never starts.
    if ((state.acceleration > 0 && state.speed > state.maxSpeed) ||
        (state.acceleration < 0 && state.speed < state.maxSpeed)) {
        state.acceleration = 0;
    }
    state.position = 0;
}

}  // namespace

bool CelDrawingFitsTheCanvas(const Movie& movie) noexcept {
    if (movie.frames == nullptr) return true;
    const uint64_t area = uint64_t{movie.width} * movie.height;
    for (int64_t i = 0; i <= movie.frameCount; ++i) {
        uint64_t drawn = 0;
        for (const CelPlacement* layer : movie.frames[i].layers) {
            for (const CelPlacement* placement = layer; placement != nullptr; placement = placement->next) {
                if (const std::optional<CelClip> clip = ClipCel(*placement, movie.width, movie.height)) {
                    drawn += uint64_t{clip->width} * clip->height;
                }
                if (!CelDrawingFits(drawn, area)) return false;
            }
        }
    }
    return true;
}

void CompleteFrameTable(Movie& movie) noexcept {
    if (movie.frames == nullptr) return;
    ScrollState scroll;
    Backdrop* previousBackdrop = nullptr;
    int32_t previousDuration = 0;
    uint32_t totalMs = 0;
    for (int32_t i = 1; i <= movie.frameCount; ++i) {
        MovieFrame& frame = movie.frames[i];
        if (frame.backdrop == nullptr) frame.backdrop = previousBackdrop;
        if (frame.durationTicks == 0) frame.durationTicks = previousDuration;
        StepScroll(scroll, frame);
        if (frame.scroll != nullptr) StartScroll(scroll, *frame.scroll, frame);
        previousBackdrop = frame.backdrop;
        previousDuration = frame.durationTicks;
        totalMs += kMsPerTick * static_cast<uint32_t>(frame.durationTicks);
    }
    movie.totalMs = totalMs;
}

}  // namespace flickwright

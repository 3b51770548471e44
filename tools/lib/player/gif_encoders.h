// GIF frames encoded on several threads, with packets identical, byte for
// byte, to those of one encoder given every frame in order.
//
// libavcodec's GIF encoder carries two things from one frame to the next:
// the palette of the first frame it was given (a later frame with the same
// palette uses the global colour table and stores only the rectangle that
// changed) and the frame before (which that rectangle is found against). A
// fresh encoder given the animation's first frame and then the frame just
// before a batch of consecutive frames is in the state the one encoder
// would have reached there, so batches are encoded apart and their packets
// handed on in order. A thread that takes the batch after the one it just
// encoded keeps its encoder, so with one thread there is only the one
// encoder.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVCodecParameters;
struct AVPacket;

namespace flickwright::player {

// Time stamps of GIF frames are in hundredths of a second, as their delays.
inline constexpr int kGifTicksPerSecond = 100;

// A picture as the encoder takes it: palette indices row after row, and its
// colours (0xAARRGGBB, opaque).
struct GifPicture {
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> palette{};
};

// A picture given to the encoder at a time stamp in centiseconds; a run too
// long for one delay gives its picture several times.
struct GifFrame {
    std::shared_ptr<const GifPicture> picture;
    int64_t pts = 0;
};

// How the work is shared: 0 for either lets the size of the pictures and
// the machine decide.
struct GifParallelism {
    uint32_t threads = 0;
    uint32_t batchFrames = 0;  // frames one thread encodes in a row
};

// The stream parameters of GIF frames of `width` × `height`, from an
// encoder opened as the threads open theirs; 0 or the library's error.
int DescribeGifStream(uint32_t width, uint32_t height, AVCodecParameters* parameters);

class GifEncoders {
public:
    // Hands on one packet; 0 or the library's error.
    using PacketWriter = std::function<int(AVPacket* packet)>;

    GifEncoders(uint32_t width, uint32_t height, GifParallelism parallelism);
    // Stops the threads once their current batch is done; packets not
    // handed on are dropped.
    ~GifEncoders();
    GifEncoders(const GifEncoders&) = delete;
    GifEncoders& operator=(const GifEncoders&) = delete;

    // Starts the threads; false when not even one could be started.
    bool Start();

    // Queues `frame` and hands `write` the packets of every batch finished
    // so far, in order, first waiting for the oldest when too many wait.
    // 0, or the first error of an encoder or of `write`.
    int Add(GifFrame frame, const PacketWriter& write);
    // Encodes the frames left and hands `write` every packet still to come.
    int Finish(const PacketWriter& write);

    struct Batch;  // consecutive frames, and what one thread made of them

private:
    void Work();
    void Submit();
    int Hand(bool all, const PacketWriter& write);

    uint32_t width_;
    uint32_t height_;
    uint32_t threadCount_;
    uint32_t batchFrames_;
    size_t mostWaiting_;  // batches queued or being encoded at the most
    GifFrame first_;      // the first frame of the animation
    std::unique_ptr<Batch> filling_;
    uint64_t nextNumber_ = 0;

    std::mutex mutex_;
    std::condition_variable queued_;    // a batch to encode, or the end
    std::condition_variable finished_;  // a batch was encoded
    std::deque<Batch*> queue_;          // not yet taken by a thread
    std::deque<std::unique_ptr<Batch>> inOrder_;  // submitted, not yet handed on
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace flickwright::player

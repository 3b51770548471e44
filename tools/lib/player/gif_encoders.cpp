#include "player/gif_encoders.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace flickwright::player {

namespace {

// A thread for each core up to this many; beyond it the muxer and the
// playback in front of it set the pace.
constexpr uint32_t kMostThreads = 8;
// A fresh encoder is first given two frames whose packets are dropped, so
// a batch of 32 spends about one part in 16 on that.
constexpr uint32_t kMostBatchFrames = 32;
// Each thread has one batch being encoded and one waiting for it, and the
// pictures of all of them together take at most this much memory (unless
// a single frame per batch already takes more).
constexpr size_t kBatchesPerThread = 2;
constexpr size_t kQueuedBytes = size_t{256} << 20;
constexpr uint64_t kNoBatch = UINT64_MAX;

struct PacketRelease {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketHold = std::unique_ptr<AVPacket, PacketRelease>;

// Left to the machine and the picture size: a thread per core, as many as
// two full batches each leave room for, then the longest batches that fit.
GifParallelism ChooseParallelism(uint32_t width, uint32_t height, GifParallelism given) {
    const size_t pictureBytes = std::max<size_t>(size_t{width} * height, 1);
    GifParallelism chosen = given;
    if (chosen.threads == 0) {
        const size_t roomFor = kQueuedBytes / (pictureBytes * kBatchesPerThread * kMostBatchFrames);
        chosen.threads = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
        chosen.threads = static_cast<uint32_t>(std::clamp<size_t>(roomFor, 1, chosen.threads));
    }
    if (chosen.batchFrames == 0) {
        const size_t fits = kQueuedBytes / (pictureBytes * kBatchesPerThread * chosen.threads);
        chosen.batchFrames = static_cast<uint32_t>(std::clamp<size_t>(fits, 1, kMostBatchFrames));
    }
    return chosen;
}

// One GIF encoder of libavcodec with the frame it fills.
class FrameEncoder {
public:
    FrameEncoder() = default;
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;
    ~FrameEncoder() { Close(); }

    // A fresh encoder; 0 or the library's error.
    int Open(uint32_t width, uint32_t height) {
        Close();
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
        if (codec == nullptr) return AVERROR_ENCODER_NOT_FOUND;
        context_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) return AVERROR(ENOMEM);
        context_->width = static_cast<int>(width);
        context_->height = static_cast<int>(height);
        context_->pix_fmt = AV_PIX_FMT_PAL8;
        context_->time_base = {1, kGifTicksPerSecond};
        // Only the changed rectangle of a frame is stored; unchanged pixels
        // are not made transparent, which would tie a frame's colours to the
        // last.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "gifflags", "offsetting", 0);
        const int result = avcodec_open2(context_, codec, &options);
        av_dict_free(&options);
        if (result < 0) return result;
        frame_->format = AV_PIX_FMT_PAL8;
        frame_->width = context_->width;
        frame_->height = context_->height;
        return av_frame_get_buffer(frame_, 0);
    }

    // Encodes `frame`, adding its packets to `kept` (dropping them when
    // null); 0 or the library's error.
    int Encode(const GifFrame& frame, std::vector<PacketHold>* kept) {
        int result = av_frame_make_writable(frame_);
        if (result < 0) return result;
        const GifPicture& picture = *frame.picture;
        const auto width = static_cast<size_t>(frame_->width);
        for (int row = 0; row < frame_->height; ++row) {
            std::memcpy(frame_->data[0] + static_cast<size_t>(row) * static_cast<size_t>(frame_->linesize[0]),
                        picture.indices.data() + static_cast<size_t>(row) * width, width);
        }
        std::memcpy(frame_->data[1], picture.palette.data(), sizeof picture.palette);
        frame_->pts = frame.pts;
        result = avcodec_send_frame(context_, frame_);
        return result < 0 ? result : Receive(kept);
    }

    const AVCodecContext* context() const { return context_; }
    bool open() const { return context_ != nullptr; }

    // The batch this encoder can go on with, having encoded the one before.
    uint64_t nextBatch = kNoBatch;

private:
    int Receive(std::vector<PacketHold>* kept) {
        for (;;) {
            const int result = avcodec_receive_packet(context_, packet_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
            if (result < 0) return result;
            if (kept == nullptr) {
                av_packet_unref(packet_);
                continue;
            }
            PacketHold held(av_packet_alloc());
            if (!held) return AVERROR(ENOMEM);
            av_packet_move_ref(held.get(), packet_);
            kept->push_back(std::move(held));
        }
    }

    void Close() {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
        nextBatch = kNoBatch;
    }

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace

struct GifEncoders::Batch {
    uint64_t number = 0;
    // What a fresh encoder is given before the batch: the animation's first
    // frame and the one just before the batch (no picture for batch 0).
    GifFrame first;
    GifFrame previous;
    std::vector<GifFrame> frames;
    // Set by the thread that encoded it.
    std::vector<PacketHold> packets;
    int result = 0;
    bool done = false;
};

namespace {

int EncodeBatch(GifEncoders::Batch& batch, FrameEncoder& encoder, uint32_t width, uint32_t height) {
    int result = 0;
    if (!encoder.open() || encoder.nextBatch != batch.number) {
        if ((result = encoder.Open(width, height)) < 0) return result;
        for (const GifFrame* primer : {&batch.first, &batch.previous}) {
            if (primer->picture && (result = encoder.Encode(*primer, nullptr)) < 0) return result;
        }
    }
    encoder.nextBatch = kNoBatch;
    for (const GifFrame& frame : batch.frames) {
        if ((result = encoder.Encode(frame, &batch.packets)) < 0) return result;
    }
    // The GIF encoder hands each frame's packet back at once (it keeps no
    // frames waiting), so nothing is left in an encoder at the end.
    encoder.nextBatch = batch.number + 1;
    return 0;
}

}  // namespace

int DescribeGifStream(uint32_t width, uint32_t height, AVCodecParameters* parameters) {
    FrameEncoder encoder;
    const int result = encoder.Open(width, height);
    return result < 0 ? result : avcodec_parameters_from_context(parameters, encoder.context());
}

GifEncoders::GifEncoders(uint32_t width, uint32_t height, GifParallelism parallelism)
    : width_(width), height_(height), filling_(std::make_unique<Batch>()) {
    const GifParallelism chosen = ChooseParallelism(width, height, parallelism);
    threadCount_ = chosen.threads;
    batchFrames_ = chosen.batchFrames;
    mostWaiting_ = kBatchesPerThread * threadCount_;
    filling_->number = nextNumber_++;
}

GifEncoders::~GifEncoders() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool GifEncoders::Start() {
    try {
        while (threads_.size() < threadCount_) threads_.emplace_back(&GifEncoders::Work, this);
    } catch (const std::system_error&) {
        // The threads that did start share the work.
    }
    return !threads_.empty();
}

void GifEncoders::Work() {
    FrameEncoder encoder;
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            batch = queue_.front();
            queue_.pop_front();
        }
        int result = 0;
        try {
            result = EncodeBatch(*batch, encoder, width_, height_);
        } catch (const std::bad_alloc&) {
            result = AVERROR(ENOMEM);
        }
        {
            const std::lock_guard lock(mutex_);
            batch->result = result;
            batch->done = true;
        }
        finished_.notify_all();
    }
}

void GifEncoders::Submit() {
    auto next = std::make_unique<Batch>();
    next->number = nextNumber_++;
    next->first = first_;
    next->previous = filling_->frames.back();
    Batch* batch = filling_.get();
    {
        const std::lock_guard lock(mutex_);
        inOrder_.push_back(std::move(filling_));
        queue_.push_back(batch);
    }
    queued_.notify_one();
    filling_ = std::move(next);
}

int GifEncoders::Hand(bool all, const PacketWriter& write) {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            if (inOrder_.empty()) return 0;
            const Batch& oldest = *inOrder_.front();
            if (!oldest.done && !all && inOrder_.size() <= mostWaiting_) return 0;
            finished_.wait(lock, [&oldest] { return oldest.done; });
            batch = std::move(inOrder_.front());
            inOrder_.pop_front();
        }
        if (batch->result < 0) return batch->result;
        for (const PacketHold& packet : batch->packets) {
            if (const int result = write(packet.get()); result < 0) return result;
        }
    }
}

int GifEncoders::Add(GifFrame frame, const PacketWriter& write) {
    if (!first_.picture) first_ = frame;
    filling_->frames.push_back(std::move(frame));
    if (filling_->frames.size() >= batchFrames_) Submit();
    return Hand(false, write);
}

int GifEncoders::Finish(const PacketWriter& write) {
    if (!filling_->frames.empty()) Submit();
    return Hand(true, write);
}

}  // namespace flickwright::player

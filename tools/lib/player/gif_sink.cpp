#include "player/gif_sink.h"

#include <cmath>

#include "player/av_errors.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace flickwright::player {

namespace {

// A frame's delay is a 16-bit count of centiseconds.
constexpr int64_t kLongestDelay = 65535;
constexpr uint32_t kOpaque = 0xFF000000u;

int64_t Centiseconds(double seconds) { return std::llround(seconds * kGifTicksPerSecond); }

}  // namespace

struct GifSink::Encoding {
    ~Encoding() {
        encoders.reset();
        if (muxing) DiscardTrailer();
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Packets come back from the encoders in the order of their frames.
    int Write(AVPacket* packet) {
        av_packet_rescale_ts(packet, {1, kGifTicksPerSecond}, stream->time_base);
        packet->stream_index = stream->index;
        return av_interleaved_write_frame(format, packet);
    }

    // The muxer holds the last packet given until the trailer, and nothing
    // else releases it; an output given up takes its trailer into a buffer
    // that is thrown away, so nothing more reaches the file.
    void DiscardTrailer() {
        AVIOContext* file = format->pb;
        if (avio_open_dyn_buf(&format->pb) < 0) {
            format->pb = file;
            return;
        }
        av_write_trailer(format);
        uint8_t* discarded = nullptr;
        avio_close_dyn_buf(format->pb, &discarded);
        av_free(discarded);
        format->pb = file;
    }

    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    std::unique_ptr<GifEncoders> encoders;
    bool muxing = false;  // between the header and the trailer
    GifEncoders::PacketWriter writer = [this](AVPacket* packet) { return Write(packet); };
};

GifSink::GifSink(std::string path, files::ExistingFile existing, uint32_t scale, PixelAspect aspect,
                 GifParallelism parallelism)
    : path_(std::move(path)), existing_(existing), scale_(scale), aspect_(aspect), parallelism_(parallelism) {}

GifSink::~GifSink() = default;

bool GifSink::Open(const StreamDescription& stream) {
    const auto size = ScalePictureSize({stream.width, stream.height}, scale_, aspect_);
    if (!size) return FailOpen("the scaled picture would be larger than " + std::to_string(kMaxScaledSide) + " pixels a side");
    if (size->width > 65535 || size->height > 65535) return FailOpen("a GIF picture is at most 65535 pixels a side");
    scaler_ = PictureScaler({stream.width, stream.height}, *size);
    current_.assign(size_t{size->width} * size->height, 0);
    packetCentiseconds_ = kGifTicksPerSecond / std::max<uint32_t>(stream.frameRate, 1);
    QuietAvLibraries();
    std::string error;
    output_ = files::OutputFile::Create(path_, existing_, error);
    if (!output_) return FailOpen(error);

    encoding_ = std::make_unique<Encoding>();
    Encoding& encoding = *encoding_;
    int result = avformat_alloc_output_context2(&encoding.format, nullptr, "gif", output_->writtenPath().c_str());
    if (result < 0) return FailOpen("cannot set up GIF output: " + AvError(result));
    encoding.stream = avformat_new_stream(encoding.format, nullptr);
    if (encoding.stream == nullptr) return FailOpen("cannot add the GIF stream");
    result = DescribeGifStream(size->width, size->height, encoding.stream->codecpar);
    if (result < 0) return FailOpen("cannot open the GIF encoder: " + AvError(result));
    encoding.stream->time_base = {1, kGifTicksPerSecond};
    encoding.encoders = std::make_unique<GifEncoders>(size->width, size->height, parallelism_);
    if (!encoding.encoders->Start()) return FailOpen("cannot start a thread for the GIF encoder");

    result = avio_open(&encoding.format->pb, output_->writtenPath().c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return FailOpen("cannot open \"" + path_ + "\": " + AvError(result));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);
    result = avformat_write_header(encoding.format, &options);
    av_dict_free(&options);
    if (result < 0) return FailOpen("cannot write the GIF header: " + AvError(result));
    encoding.muxing = true;
    return true;
}

bool GifSink::AddFrame(GifFrame frame) {
    const int result = encoding_->encoders->Add(std::move(frame), encoding_->writer);
    return result >= 0 || FailOpen("cannot encode a GIF frame: " + AvError(result));
}

bool GifSink::WriteHeld(int64_t endCentiseconds) {
    if (!IndexPicture(held_, indexed_)) {
        return FailOpen("a picture has more than 256 colours, which GIF cannot hold");
    }
    auto picture = std::make_shared<GifPicture>();
    picture->indices = std::move(indexed_.indices);
    // The plugin's words leave the top byte 0, which reads as transparent
    // in a palette; every colour here is opaque.
    for (uint32_t i = 0; i < 256; ++i) {
        picture->palette[i] = i < indexed_.colorCount ? (indexed_.colors[i] | kOpaque) : kOpaque;
    }
    // The muxer takes each delay from the next frame's time; a run longer
    // than one delay can say is written as several frames.
    int64_t start = heldStart_;
    for (; endCentiseconds - start > kLongestDelay; start += kLongestDelay) {
        if (!AddFrame({picture, start})) return false;
    }
    if (!AddFrame({picture, start})) return false;
    finalDelay_ = endCentiseconds - start;
    return true;
}

SinkStatus GifSink::TakePicture(const Picture& picture) {
    scaler_.Scale(picture, current_.data(), scaler_.output().width);
    const int64_t start = Centiseconds(picture.time);
    end_ = start + packetCentiseconds_;
    if (holding_ && current_ == held_) return SinkStatus::kContinue;
    if (holding_ && !WriteHeld(start)) return SinkStatus::kFailed;
    held_.swap(current_);
    if (current_.size() != held_.size()) current_.assign(held_.size(), 0);
    heldStart_ = start;
    holding_ = true;
    return SinkStatus::kContinue;
}

bool GifSink::Finish() {
    if (holding_ && !WriteHeld(end_)) return false;
    holding_ = false;
    Encoding& encoding = *encoding_;
    int result = encoding.encoders->Finish(encoding.writer);
    if (result < 0) return FailOpen("cannot encode a GIF frame: " + AvError(result));
    // The muxer gives the last frame this delay, there being no next
    // frame's time to take it from.
    av_opt_set_int(encoding.format->priv_data, "final_delay", finalDelay_, 0);
    result = av_write_trailer(encoding.format);
    encoding.muxing = false;
    if (result >= 0) result = avio_closep(&encoding.format->pb);
    if (result < 0) return FailOpen("cannot write \"" + path_ + "\": " + AvError(result));
    std::string error;
    return output_->Finish(error) || FailOpen(error);
}

bool GifSink::Commit() {
    std::string error;
    return output_->Commit(error) || FailOpen(error);
}

void GifSink::Abandon() {
    encoding_.reset();
    if (output_) output_->Abandon();
}

}  // namespace flickwright::player

#include "player/gif_sink.h"

#include <cmath>
#include <cstring>

#include "player/av_errors.h"
#include "player/indexed_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace flickwright::player {

namespace {

// A frame's delay is a 16-bit count of centiseconds.
constexpr int64_t kLongestDelay = 65535;
constexpr uint32_t kOpaque = 0xFF000000u;

int64_t Centiseconds(double seconds) { return std::llround(seconds * 100.0); }

}  // namespace

struct GifSink::Encoding {
    ~Encoding() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // 0, or the library's error code.
    int Encode(AVFrame* picture) {
        int result = avcodec_send_frame(codec, picture);
        while (result >= 0) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
            if (result < 0) break;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(format, packet);
        }
        return result;
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    IndexedPicture indexed;
};

GifSink::GifSink(std::string path, files::ExistingFile existing, uint32_t scale, PixelAspect aspect)
    : path_(std::move(path)), existing_(existing), scale_(scale), aspect_(aspect) {}

GifSink::~GifSink() = default;

bool GifSink::Open(const StreamDescription& stream) {
    const auto size = ScalePictureSize({stream.width, stream.height}, scale_, aspect_);
    if (!size) return FailOpen("the scaled picture would be larger than " + std::to_string(kMaxScaledSide) + " pixels a side");
    if (size->width > 65535 || size->height > 65535) return FailOpen("a GIF picture is at most 65535 pixels a side");
    scaler_ = PictureScaler({stream.width, stream.height}, *size);
    current_.assign(size_t{size->width} * size->height, 0);
    packetCentiseconds_ = 100 / std::max<uint32_t>(stream.frameRate, 1);
    QuietAvLibraries();
    std::string error;
    output_ = files::OutputFile::Create(path_, existing_, error);
    if (!output_) return FailOpen(error);

    encoding_ = std::make_unique<Encoding>();
    Encoding& encoding = *encoding_;
    int result = avformat_alloc_output_context2(&encoding.format, nullptr, "gif", output_->writtenPath().c_str());
    if (result < 0) return FailOpen("cannot set up GIF output: " + AvError(result));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    encoding.codec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    encoding.frame = av_frame_alloc();
    encoding.packet = av_packet_alloc();
    if (encoding.codec == nullptr || encoding.frame == nullptr || encoding.packet == nullptr) {
        return FailOpen("cannot set up the GIF encoder");
    }
    encoding.codec->width = static_cast<int>(size->width);
    encoding.codec->height = static_cast<int>(size->height);
    encoding.codec->pix_fmt = AV_PIX_FMT_PAL8;
    encoding.codec->time_base = {1, 100};
    // Only the changed rectangle of a frame is stored; unchanged pixels are
    // not made transparent, which would tie a frame's colours to the last.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "gifflags", "offsetting", 0);
    result = avcodec_open2(encoding.codec, codec, &options);
    av_dict_free(&options);
    if (result < 0) return FailOpen("cannot open the GIF encoder: " + AvError(result));
    encoding.stream = avformat_new_stream(encoding.format, nullptr);
    if (encoding.stream == nullptr) return FailOpen("cannot add the GIF stream");
    avcodec_parameters_from_context(encoding.stream->codecpar, encoding.codec);
    encoding.stream->time_base = encoding.codec->time_base;

    encoding.frame->format = AV_PIX_FMT_PAL8;
    encoding.frame->width = encoding.codec->width;
    encoding.frame->height = encoding.codec->height;
    result = av_frame_get_buffer(encoding.frame, 0);
    if (result >= 0) result = avio_open(&encoding.format->pb, output_->writtenPath().c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return FailOpen("cannot open \"" + path_ + "\": " + AvError(result));
    options = nullptr;
    av_dict_set(&options, "loop", "0", 0);
    result = avformat_write_header(encoding.format, &options);
    av_dict_free(&options);
    if (result < 0) return FailOpen("cannot write the GIF header: " + AvError(result));
    return true;
}

bool GifSink::WriteHeld(int64_t endCentiseconds) {
    Encoding& encoding = *encoding_;
    if (!IndexPicture(held_, encoding.indexed)) {
        return FailOpen("a picture has more than 256 colours, which GIF cannot hold");
    }
    AVFrame* frame = encoding.frame;
    int result = av_frame_make_writable(frame);
    if (result < 0) return FailOpen("cannot allocate a GIF frame: " + AvError(result));
    const size_t width = static_cast<size_t>(frame->width);
    for (int row = 0; row < frame->height; ++row) {
        std::memcpy(frame->data[0] + static_cast<size_t>(row) * static_cast<size_t>(frame->linesize[0]),
                    encoding.indexed.indices.data() + static_cast<size_t>(row) * width, width);
    }
    // The plugin's words leave the top byte 0, which reads as transparent
    // in a palette; every colour here is opaque.
    auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = i < encoding.indexed.colourCount ? (encoding.indexed.colours[i] | kOpaque) : kOpaque;
    }
    // The muxer takes each delay from the next frame's time; a run longer
    // than one delay can say is written as several frames.
    int64_t start = heldStart_;
    while (endCentiseconds - start > kLongestDelay) {
        frame->pts = start;
        if ((result = encoding.Encode(frame)) < 0) return FailOpen("cannot encode a GIF frame: " + AvError(result));
        start += kLongestDelay;
        if ((result = av_frame_make_writable(frame)) < 0) return FailOpen("cannot allocate a GIF frame: " + AvError(result));
    }
    frame->pts = start;
    if ((result = encoding.Encode(frame)) < 0) return FailOpen("cannot encode a GIF frame: " + AvError(result));
    av_opt_set_int(encoding.format->priv_data, "final_delay", endCentiseconds - start, 0);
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
    int result = encoding.Encode(nullptr);
    if (result >= 0) result = av_write_trailer(encoding.format);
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

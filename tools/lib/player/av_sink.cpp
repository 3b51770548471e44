/*
 * Encodes a movie's pictures and sound with FFmpeg and muxes them into one MP4 or Matroska file.
 * Open creates the output, both encoders and the container header; the calls after it use the
 * state built there, so it must have succeeded first. Pictures are scaled, converted to yuv420p
 * unless the output is lossless, and encoded one by one, while lossy sound passes through a fifo
 * that cuts it into frames of the encoder's size. Finish empties the fifo and the encoders and
 * closes the file, and Commit comes after it. Library failures travel as exceptions inside this
 * code and leave it as return values.
 */
#include "player/av_sink.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "player/av_errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace flickwright::player {

namespace {

// Bits per second for all channels together; the lossless sound encoder is not given a rate.
constexpr int64_t kAacBitRate = 128000;
constexpr const char* kH264Preset = "medium";
// Constant quality instead of a fixed bit rate: a lower number keeps more detail and makes a
// larger file.
constexpr const char* kH264Crf = "18";

// FFmpeg's free functions of this shape take the address of a pointer so that they can null it. A
// deleter receives the pointer by value, so it passes the address of its own copy.
template <typename Type, void (*Free)(Type**)>
struct Freer {
    void operator()(Type* pointer) const { Free(&pointer); }
};
using CodecContext = std::unique_ptr<AVCodecContext, Freer<AVCodecContext, avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, Freer<AVFrame, av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, Freer<AVPacket, av_packet_free>>;
using Resampler = std::unique_ptr<SwrContext, Freer<SwrContext, swr_free>>;

// This library's free function takes the pointer itself, not its address, so Freer does not fit
// it; the same holds for the fifo below.
struct ColorConverterFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// yuv420p takes pictures of even sides; an odd side gains one black row or
// column.
uint32_t EvenSide(uint32_t side) { return side + (side & 1); }

// A library call that failed, with what was being done; caught in Open and
// the Take calls, which turn it into the sink's failure.
struct Failure {
    std::string reason;
};

// FFmpeg reports errors as negative numbers. Zero and positive results, such as a count of
// converted samples, pass.
void Check(int result, const std::string& doing) {
    if (result < 0) throw Failure{"cannot " + doing + ": " + AvError(result)};
}

// For calls that report failure only by returning null: there is no error code to put into words,
// so the reason names just the step.
template <typename Pointer>
Pointer Require(Pointer pointer, const std::string& doing) {
    if (pointer == nullptr) throw Failure{"cannot " + doing};
    return pointer;
}

}  // namespace

// All the state of one output. The destructor body runs before the members are destroyed, so the
// container and its streams go first and the encoders after them. It writes no trailer: a file
// dropped before Finish stays incomplete.
struct AvSink::Encoding {
    ~Encoding() {
        if (format != nullptr) {
            // Finish has already closed the file on the normal path, and avio_closep left null
            // here, so this closes it only after a failure or an abandoned run.
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Hands what an encoder has ready to the muxer.
    void Drain(AVCodecContext* codec, AVStream* stream) {
        // One frame sent may yield no packet or several, as encoders hold pictures back to reorder
        // them. EAGAIN means that the encoder wants more input, EOF that it is flushed; neither is
        // a failure.
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            Check(result, "encode");
            // The encoder counts in its own time base, but the muxer may have chosen another for
            // the stream when the header was written. At 25 pictures a second, picture 3 has time
            // 3 in units of 1/25; in a stream of 1/1000 it becomes 120.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer orders the packets of both streams by time. It takes over the packet's
            // data and leaves the packet blank, so the next round can use it again.
            Check(av_interleaved_write_frame(format, packet.get()), "write");
        }
    }

    // Encodes one frame (null: the end of the stream) and writes its packets.
    void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        // Each earlier send was followed by a full drain, so the encoder has room for this frame
        // and EAGAIN is not expected here.
        Check(avcodec_send_frame(codec, frame), "encode");
        Drain(codec, stream);
    }

    AVFormatContext* format = nullptr;
    CodecContext video;
    CodecContext audio;
    // Both streams belong to `format` and are freed with it.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<SwsContext, ColorConverterFree> color;
    Resampler resampler;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo;
    Frame videoFrame;
    Frame audioFrame;
    Packet packet;
    PictureScaler scaler;
    std::vector<uint32_t> rgb;  // the scaled picture, padded with black to the encoded size
    // Converted sound, one plane per channel; members so that their memory is reused between
    // calls.
    std::vector<float> planes[2];
    // The time of the next picture, counted in pictures, and below it that of the next sound
    // frame, counted in samples per channel. Each matches its encoder's time base.
    int64_t videoPts = 0;
    int64_t audioPts = 0;
};

namespace {

using Encoding = AvSink::Encoding;

// Finds, configures and opens an encoder by name, and consumes `options`. The container must exist
// already, because its flags decide how the encoder delivers its headers.
CodecContext OpenEncoder(const char* name, Encoding& encoding, const std::function<void(AVCodecContext&)>& setUp,
                         AVDictionary* options) {
    const AVCodec* codec = Require(avcodec_find_encoder_by_name(name), std::string("find the ") + name + " encoder");
    CodecContext context(Require(avcodec_alloc_context3(codec), "allocate an encoder"));
    setUp(*context);
    // Such containers keep the codec's headers once in the file header instead of in the packets.
    // The flag must be set before the encoder opens, which then makes them available for AddStream
    // to copy.
    if (encoding.format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Opening replaces the dictionary with the entries it did not use, so it is freed whatever the
    // result, and before Check can throw.
    const int result = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    Check(result, std::string("open the ") + name + " encoder");
    return context;
}

// Takes an opened encoder, since the parameters copied include the headers that opening produces.
// The time base is only a proposal to the muxer.
AVStream* AddStream(Encoding& encoding, const AVCodecContext& codec) {
    AVStream* stream = Require(avformat_new_stream(encoding.format, nullptr), "add a stream");
    Check(avcodec_parameters_from_context(stream->codecpar, &codec), "describe a stream");
    stream->time_base = codec.time_base;
    return stream;
}

void OpenVideo(Encoding& encoding, const AvSettings& settings, PictureSize encoded, int frameRate) {
    AVDictionary* options = nullptr;
    if (!settings.lossless) {
        av_dict_set(&options, "preset", kH264Preset, 0);
        av_dict_set(&options, "crf", kH264Crf, 0);
    }
    auto setUp = [&](AVCodecContext& codec) {
        codec.width = static_cast<int>(encoded.width);
        codec.height = static_cast<int>(encoded.height);
        codec.time_base = {1, frameRate};
        codec.framerate = {frameRate, 1};
        codec.sample_aspect_ratio = {1, 1};
        if (settings.lossless) {
            // The scaler's 32-bit pixels go to the encoder as they are, without a colour
            // conversion.
            codec.pix_fmt = AV_PIX_FMT_0RGB32;
        } else {
            // The conversion below uses the BT.601 matrix into the limited
            // range, and the stream says so.
            codec.pix_fmt = AV_PIX_FMT_YUV420P;
            codec.colorspace = AVCOL_SPC_SMPTE170M;
            codec.color_range = AVCOL_RANGE_MPEG;
        }
    };
    encoding.video = OpenEncoder(settings.lossless ? "ffv1" : "libx264", encoding, setUp, options);
    encoding.videoStream = AddStream(encoding, *encoding.video);
    encoding.videoStream->avg_frame_rate = {frameRate, 1};
    encoding.videoStream->r_frame_rate = {frameRate, 1};

    encoding.videoFrame.reset(Require(av_frame_alloc(), "allocate a picture"));
    // The buffer's size is worked out from these three fields, so they are set before it is
    // requested.
    encoding.videoFrame->format = encoding.video->pix_fmt;
    encoding.videoFrame->width = encoding.video->width;
    encoding.videoFrame->height = encoding.video->height;
    Check(av_frame_get_buffer(encoding.videoFrame.get(), 0), "allocate a picture");
    if (settings.lossless) return;

    // Zero is black. A scaled width of 321 is encoded as 322, and the extra column keeps this zero
    // because the scaler fills only its own picture.
    encoding.rgb.assign(size_t{encoded.width} * encoded.height, 0);
    // Both sizes are the same, so only the pixel format changes; the filter matters for the colour
    // planes, which have half the width and height.
    encoding.color.reset(Require(sws_getContext(encoding.video->width, encoding.video->height, AV_PIX_FMT_0RGB32,
                                                 encoding.video->width, encoding.video->height, AV_PIX_FMT_YUV420P,
                                                 SWS_BICUBIC, nullptr, nullptr, nullptr),
                                  "set up the colour conversion"));
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Full-range input (1) becomes limited-range output (0). Brightness is unchanged at 0, and
    // contrast and saturation are 1.0 in 16.16 fixed point, which is 1 << 16.
    Check(sws_setColorspaceDetails(encoding.color.get(), bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16),
          "set up the colour conversion");
}

void OpenAudio(Encoding& encoding, const AvSettings& settings, const StreamDescription& stream) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, static_cast<int>(stream.channels));
    auto setUp = [&](AVCodecContext& codec) {
        codec.sample_rate = static_cast<int>(stream.sampleRate);
        // One tick is one sample, so sound times are plain sample counts.
        codec.time_base = {1, codec.sample_rate};
        av_channel_layout_copy(&codec.ch_layout, &layout);
        if (settings.lossless) {
            codec.sample_fmt = AV_SAMPLE_FMT_S16;
        } else {
            codec.sample_fmt = AV_SAMPLE_FMT_FLTP;
            codec.bit_rate = kAacBitRate;
        }
    };
    encoding.audio = OpenEncoder(settings.lossless ? "pcm_s16le" : "aac", encoding, setUp, nullptr);
    encoding.audioStream = AddStream(encoding, *encoding.audio);
    encoding.audioFrame.reset(Require(av_frame_alloc(), "allocate a sound frame"));
    if (settings.lossless) return;

    // The encoder takes planar float frames of its own size; the movie's
    // interleaved 16-bit buffers are converted and gathered until one is full.
    SwrContext* resampler = nullptr;
    // The rate is the same on both sides, so only the sample format and its arrangement change and
    // no samples wait inside the converter for a flush at the end.
    Check(swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLTP, encoding.audio->sample_rate, &layout,
                              AV_SAMPLE_FMT_S16, encoding.audio->sample_rate, 0, nullptr),
          "set up the sound conversion");
    // Owned before swr_init, so that a failure there still frees it.
    encoding.resampler.reset(resampler);
    Check(swr_init(resampler), "set up the sound conversion");
    // Room for one encoder frame to begin with; the fifo grows when a write needs more.
    encoding.fifo.reset(Require(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, layout.nb_channels, encoding.audio->frame_size),
                                "allocate a sound buffer"));
}

// The fifo's first `samples` frames as one encoder frame.
void EncodeGathered(Encoding& encoding, int samples) {
    AVFrame* frame = encoding.audioFrame.get();
    // The encoder may still hold the previous buffer. This drops only our reference, and as it
    // also resets the fields, they are all set again below.
    av_frame_unref(frame);
    frame->format = encoding.audio->sample_fmt;
    frame->sample_rate = encoding.audio->sample_rate;
    Check(av_channel_layout_copy(&frame->ch_layout, &encoding.audio->ch_layout), "allocate a sound frame");
    // An encoder that wants whole frames gets the last one padded with silence.
    const bool smallLast = encoding.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    // With a frame size of 1024 and 300 samples left, the frame has 300 samples, or 1024 of which
    // the last 724 are silent.
    frame->nb_samples = smallLast ? samples : encoding.audio->frame_size;
    Check(av_frame_get_buffer(frame, 0), "allocate a sound frame");
    // Silence fills the whole frame first and the gathered samples then overwrite its start, so
    // the order matters.
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           encoding.audio->sample_fmt);
    if (av_audio_fifo_read(encoding.fifo.get(), reinterpret_cast<void**>(frame->extended_data), samples) != samples) {
        throw Failure{"cannot read back the gathered sound"};
    }
    frame->pts = encoding.audioPts;
    encoding.audioPts += frame->nb_samples;
    encoding.Encode(encoding.audio.get(), encoding.audioStream, frame);
}

}  // namespace

AvSink::AvSink(std::string path, files::ExistingFile existing, AvSettings settings)
    : path_(std::move(path)), existing_(existing), settings_(settings) {}

// Defined here because deleting the Encoding needs its complete type.
AvSink::~AvSink() = default;

bool AvSink::Open(const StreamDescription& stream) {
    const auto scaled = ScalePictureSize({stream.width, stream.height}, settings_.scale, settings_.aspect);
    if (!scaled) return FailOpen("the scaled picture would be larger than " + std::to_string(kMaxScaledSide) + " pixels a side");
    // Lossless output keeps odd sides, as its pixel format does not share colour between
    // neighbouring pixels.
    const PictureSize encoded = settings_.lossless ? *scaled : PictureSize{EvenSide(scaled->width), EvenSide(scaled->height)};
    QuietAvLibraries();
    const bool mp4 = settings_.container == AvContainer::kMp4;
    std::string error;
    output_ = files::OutputFile::Create(path_, existing_, error);
    if (!output_) return FailOpen(error);
    if (mp4 && output_->direct()) {
        return FailOpen("MP4 needs a file it can go back in; give a file name, or write Matroska (-f mkv) to a pipe");
    }
    encoding_ = std::make_unique<Encoding>();
    Encoding& encoding = *encoding_;
    try {
        // The container comes first: the encoders read its flags and the streams are added to it.
        // The header comes last, as it describes both streams.
        Check(avformat_alloc_output_context2(&encoding.format, nullptr, mp4 ? "mp4" : "matroska",
                                             output_->writtenPath().c_str()),
              "set up the container");
        encoding.packet.reset(Require(av_packet_alloc(), "allocate a packet"));
        encoding.scaler = PictureScaler({stream.width, stream.height}, *scaled);
        OpenVideo(encoding, settings_, encoded, static_cast<int>(stream.frameRate));
        OpenAudio(encoding, settings_, stream);
        // The muxer opens the file by name; the MP4 muxer opens it again to
        // move its index to the front, so that players can start before the
        // whole file has arrived.
        Check(avio_open(&encoding.format->pb, output_->writtenPath().c_str(), AVIO_FLAG_WRITE),
              "open \"" + path_ + "\"");
        AVDictionary* options = nullptr;
        if (mp4) av_dict_set(&options, "movflags", "+faststart", 0);
        const int result = avformat_write_header(encoding.format, &options);
        av_dict_free(&options);
        Check(result, "write the header of \"" + path_ + "\"");
    } catch (const Failure& failure) {
        return FailOpen(failure.reason);
    }
    return true;
}

SinkStatus AvSink::TakePicture(const Picture& picture) {
    Encoding& encoding = *encoding_;
    AVFrame* frame = encoding.videoFrame.get();
    try {
        // The encoder may still refer to the last picture's buffer; in that case the frame gets
        // one of its own, so that drawing does not change a picture already queued.
        Check(av_frame_make_writable(frame), "allocate a picture");
        if (settings_.lossless) {
            // The line size is in bytes and may include padding, while the scaler takes pixels: a
            // row of 321 pixels is 1284 bytes, and if padded to 1344 the step is 336.
            encoding.scaler.Scale(picture, reinterpret_cast<uint32_t*>(frame->data[0]),
                                  static_cast<size_t>(frame->linesize[0]) / 4);
        } else {
            encoding.scaler.Scale(picture, encoding.rgb.data(), static_cast<size_t>(frame->width));
            const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(encoding.rgb.data())};
            const int stride[1] = {frame->width * 4};
            sws_scale(encoding.color.get(), source, stride, 0, frame->height, frame->data, frame->linesize);
        }
        // One frame per packet at a constant 25 a second, counted from the
        // first picture.
        frame->pts = encoding.videoPts++;
        encoding.Encode(encoding.video.get(), encoding.videoStream, frame);
    } catch (const Failure& failure) {
        return Fail(failure.reason);
    }
    return SinkStatus::kContinue;
}

SinkStatus AvSink::TakeSound(const SoundBuffer& sound) {
    Encoding& encoding = *encoding_;
    const int channels = encoding.audio->ch_layout.nb_channels;
    // Samples per channel: 3528 interleaved values in stereo are 1764.
    const int samples = static_cast<int>(sound.samples.size() / static_cast<size_t>(channels));
    try {
        if (settings_.lossless) {
            AVFrame* frame = encoding.audioFrame.get();
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = encoding.audio->sample_rate;
            frame->nb_samples = samples;
            Check(av_channel_layout_copy(&frame->ch_layout, &encoding.audio->ch_layout), "allocate a sound frame");
            Check(av_frame_get_buffer(frame, 0), "allocate a sound frame");
            // Packed samples keep all channels interleaved in the first plane, as the movie's
            // buffer does, so one copy is enough.
            std::memcpy(frame->data[0], sound.samples.data(), sound.samples.size_bytes());
            frame->pts = encoding.audioPts;
            encoding.audioPts += samples;
            encoding.Encode(encoding.audio.get(), encoding.audioStream, frame);
            return SinkStatus::kContinue;
        }
        uint8_t* planes[2] = {};
        for (int c = 0; c < channels && c < 2; ++c) {
            encoding.planes[c].resize(static_cast<size_t>(samples));
            planes[c] = reinterpret_cast<uint8_t*>(encoding.planes[c].data());
        }
        const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(sound.samples.data())};
        const int converted = swr_convert(encoding.resampler.get(), planes, samples, input, samples);
        Check(converted, "convert the sound");
        if (av_audio_fifo_write(encoding.fifo.get(), reinterpret_cast<void**>(planes), converted) != converted) {
            throw Failure{"cannot gather the sound"};
        }
        // What does not fill a frame waits for the next call or for Finish. With frames of 1024, a
        // buffer of 1764 gives one frame and leaves 740; another 1764 makes 2504, which gives two
        // and leaves 456.
        while (av_audio_fifo_size(encoding.fifo.get()) >= encoding.audio->frame_size) {
            EncodeGathered(encoding, encoding.audio->frame_size);
        }
    } catch (const Failure& failure) {
        return Fail(failure.reason);
    }
    return SinkStatus::kContinue;
}

bool AvSink::Finish() {
    Encoding& encoding = *encoding_;
    try {
        // Lossless sound has no fifo. Here less than one frame is left, because TakeSound has
        // encoded the full ones.
        if (encoding.fifo && av_audio_fifo_size(encoding.fifo.get()) > 0) {
            EncodeGathered(encoding, av_audio_fifo_size(encoding.fifo.get()));
        }
        // A null frame ends a stream and makes the encoder release what it held back. Both must be
        // drained before the trailer, and neither takes frames afterwards.
        encoding.Encode(encoding.video.get(), encoding.videoStream, nullptr);
        encoding.Encode(encoding.audio.get(), encoding.audioStream, nullptr);
        Check(av_write_trailer(encoding.format), "finish \"" + path_ + "\"");
        // Closing writes out what is still buffered, so a late write error, such as a full disk,
        // can first show here.
        Check(avio_closep(&encoding.format->pb), "write \"" + path_ + "\"");
    } catch (const Failure& failure) {
        return FailOpen(failure.reason);
    }
    std::string error;
    return output_->Finish(error) || FailOpen(error);
}

bool AvSink::Commit() {
    std::string error;
    return output_->Commit(error) || FailOpen(error);
}

// Can be called after a failed Open, even one that created no output. The encoding goes first so
// that its file is closed before the output is abandoned.
void AvSink::Abandon() {
    encoding_.reset();
    if (output_) output_->Abandon();
}

}  // namespace flickwright::player

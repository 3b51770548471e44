/*
 * Serves a picture file held in memory to libavformat through read and seek callbacks, then
 * decodes it with libavcodec. The constructor does the one-off work: it opens the file with the
 * iff demuxer, opens the matching decoder and keeps the first packet. Decode sends that same
 * packet again on every call and receives one frame, which Indices copies out, so Indices needs a
 * Decode before it.
 */
#include "libav_ilbm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace fwbench {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "libav reference: %s\n", what);
    std::exit(2);
}

struct MemoryFile {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

// Copies the next bytes out and moves the position on. Asked for 65536 bytes at a time, a
// 100000-byte file gives 65536, then 34464, then AVERROR_EOF, the code libavformat expects at the
// end.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const size_t left = file->bytes.size() - file->position;
    const size_t count = std::min(left, static_cast<size_t>(size));
    if (count == 0) return AVERROR_EOF;
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<int>(count);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<int64_t>(file->bytes.size());
    if ((whence & AVSEEK_SIZE) != 0) return size;
    int64_t target = offset;
    // The low two bits hold the origin; the mask drops flags such as AVSEEK_FORCE that may come
    // with it.
    if ((whence & 3) == SEEK_CUR) target += static_cast<int64_t>(file->position);
    if ((whence & 3) == SEEK_END) target += size;
    // The end itself is a valid target. Keeping the position within the size stops the subtraction
    // in ReadPacket from wrapping.
    if (target < 0 || target > size) return -1;
    file->position = static_cast<size_t>(target);
    return target;
}

}  // namespace

struct LibavIlbmDecoder::State {
    MemoryFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

LibavIlbmDecoder::LibavIlbmDecoder(std::span<const uint8_t> file) : state_(std::make_unique<State>()) {
    State& s = *state_;
    // The bytes are not copied, and the I/O context will point at s.file, which stays put because
    // State lives on the heap.
    s.file.bytes = file;
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    s.io = avio_alloc_context(buffer, kBufferSize, 0, &s.file, ReadPacket, nullptr, SeekFile);
    s.format = avformat_alloc_context();
    if (s.io == nullptr || s.format == nullptr) Fail("out of memory");
    s.format->pb = s.io;
    if (avformat_open_input(&s.format, nullptr, av_find_input_format("iff"), nullptr) < 0) Fail("cannot open");
    if (avformat_find_stream_info(s.format, nullptr) < 0) Fail("no stream info");
    const AVCodecParameters* parameters = s.format->streams[0]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) Fail("no decoder");
    s.codec = avcodec_alloc_context3(decoder);
    if (s.codec == nullptr || avcodec_parameters_to_context(s.codec, parameters) < 0) Fail("no codec context");
    if (avcodec_open2(s.codec, decoder, nullptr) < 0) Fail("cannot open the decoder");
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (s.packet == nullptr || s.frame == nullptr) Fail("out of memory");
    if (av_read_frame(s.format, s.packet) < 0) Fail("no picture packet");
}

LibavIlbmDecoder::~LibavIlbmDecoder() {
    State& s = *state_;
    av_frame_free(&s.frame);
    av_packet_free(&s.packet);
    avcodec_free_context(&s.codec);
    avformat_close_input(&s.format);
    // Closing the input leaves a caller-supplied I/O context alone, so it is freed here. The
    // buffer is taken from the context because libavformat may have replaced the first one.
    if (s.io != nullptr) av_freep(&s.io->buffer);
    avio_context_free(&s.io);
}

void LibavIlbmDecoder::Decode() {
    State& s = *state_;
    if (avcodec_send_packet(s.codec, s.packet) < 0) Fail("decode failed");
    if (avcodec_receive_frame(s.codec, s.frame) < 0) Fail("no picture decoded");
}

std::vector<uint8_t> LibavIlbmDecoder::Indices() const {
    const State& s = *state_;
    if (s.frame->format != AV_PIX_FMT_PAL8) Fail("the decoder gave no palette indices");
    const auto width = static_cast<size_t>(s.frame->width);
    const auto height = static_cast<size_t>(s.frame->height);
    std::vector<uint8_t> indices(width * height);
    // Rows are copied one by one because linesize may be wider than the picture.
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(indices.data() + y * width, s.frame->data[0] + y * static_cast<size_t>(s.frame->linesize[0]),
                    width);
    }
    return indices;
}

}  // namespace fwbench

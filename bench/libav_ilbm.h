// libavcodec's IFF ILBM picture decoder as the reference for our planar
// decoder: the demuxer reads the whole file from memory once (so the decoder
// gets its header and palette data as it would from a file), then only the
// decode of the BODY packet is timed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fwbench {

class LibavIlbmDecoder {
public:
    // Opens the picture file; failures end the program with a message, as a
    // benchmark without its reference means nothing.
    explicit LibavIlbmDecoder(std::span<const uint8_t> file);
    ~LibavIlbmDecoder();
    LibavIlbmDecoder(const LibavIlbmDecoder&) = delete;
    LibavIlbmDecoder& operator=(const LibavIlbmDecoder&) = delete;

    // Decodes the picture's BODY once.
    void Decode();
    // The palette indices of the last decoded picture, row after row with
    // no gaps (the decoder's PAL8 output).
    std::vector<uint8_t> Indices() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fwbench

// The one byte reader every loader uses on a host file. Header integers are
// composed big-endian from single ReadByte calls, each byte in its own
// statement (in `high << 8 | ReadByte()` the order of the reads would be
// unspecified); bulk data comes with one Read; skips are relative seeks.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"
#include "host/host_services.h"

namespace flickwright {

class HostReader {
public:
    explicit HostReader(FwFileHandle file) noexcept : file_(file) {}

    FwFileHandle file() const noexcept { return file_; }

    // Every result of the host's ReadByte is taken as a byte of the file.
    uint8_t ReadU8() noexcept { return static_cast<uint8_t>(HostReadByte(file_)); }

    uint16_t ReadU16() noexcept {
        const uint16_t high = ReadU8();
        const uint16_t low = ReadU8();
        return static_cast<uint16_t>(high << 8 | low);
    }

    int16_t ReadS16() noexcept { return static_cast<int16_t>(ReadU16()); }

    uint32_t ReadU32() noexcept {
        const uint32_t high = ReadU16();
        const uint32_t low = ReadU16();
        return high << 16 | low;
    }

    int32_t ReadS32() noexcept { return static_cast<int32_t>(ReadU32()); }

    // Four bytes read one at a time, in file order (a chunk identifier).
    uint32_t ReadId() noexcept { return ReadU32(); }

    // The rest of an identifier whose first byte has been read already.
    uint32_t ReadIdAfter(uint8_t first) noexcept {
        const uint32_t second = ReadU8();
        const uint32_t rest = ReadU16();
        return uint32_t{first} << 24 | second << 16 | rest;
    }

    // One host Read of `count` bytes; how many arrived is not examined.
    void ReadBytes(void* buffer, uint32_t count) noexcept { HostRead(file_, buffer, count); }

    // Passes over `count` bytes with a seek from the current position. The
    // offset is 64-bit, so a count above INT32_MAX stays a forward skip.
    void Skip(uint32_t count) noexcept {
        HostSeek(file_, static_cast<int64_t>(count), FW_SEEK_CURRENT);
    }

    bool AtEnd() const noexcept { return HostAtEnd(file_); }

private:
    FwFileHandle file_;
};

// A chunk identifier as the reader composes it: "BODY" is 0x424F4459.
constexpr uint32_t ChunkId(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

}  // namespace flickwright

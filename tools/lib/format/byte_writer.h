// Building the bytes of the formats the plugin reads: big-endian integers,
// fixed-width text fields and IFF chunks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flickwright::format {

class ByteWriter {
public:
    ByteWriter& U8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ByteWriter& U16(uint16_t value) {
        U8(static_cast<uint8_t>(value >> 8));
        return U8(static_cast<uint8_t>(value));
    }
    ByteWriter& S16(int16_t value) { return U16(static_cast<uint16_t>(value)); }
    ByteWriter& U32(uint32_t value) {
        U16(static_cast<uint16_t>(value >> 16));
        return U16(static_cast<uint16_t>(value));
    }
    ByteWriter& S32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    ByteWriter& Bytes(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // The characters of `text` as they are, without a terminator.
    ByteWriter& Text(std::string_view text) {
        for (char c : text) U8(static_cast<uint8_t>(c));
        return *this;
    }
    // `text` in a field of `width` bytes, the rest NUL. Text longer than the
    // field is cut at the field's width (so the field holds no NUL at all).
    ByteWriter& Field(std::string_view text, size_t width) {
        for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return *this;
    }
    ByteWriter& Zeros(size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Standard IFF writers put a 0x00 pad byte after every chunk of odd size;
// the unpadded form starts the next chunk right after the data.
enum class Padding { kStandard, kNone };

// A chunk of any kind, written as it is.
struct RawChunk {
    std::string id;  // 4 characters
    std::vector<uint8_t> data;
};

// Appends one chunk: the 4-character id, the size as a big-endian u32, the
// data, and with kStandard a pad byte when the size is odd.
inline void AppendChunk(ByteWriter& out, std::string_view id, std::span<const uint8_t> data, Padding padding) {
    out.Text(id.substr(0, 4)).U32(static_cast<uint32_t>(data.size())).Bytes(data);
    if (padding == Padding::kStandard && data.size() % 2 != 0) out.U8(0);
}

// A FORM of `type` around `chunks` (already laid out chunk after chunk): the
// length field counts the type and the chunks.
inline std::vector<uint8_t> Form(std::string_view type, std::span<const uint8_t> chunks) {
    ByteWriter out;
    out.Text("FORM").U32(static_cast<uint32_t>(4 + chunks.size())).Text(type.substr(0, 4)).Bytes(chunks);
    return out.Take();
}

}  // namespace flickwright::format

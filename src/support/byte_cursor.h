// A cursor over bytes already in memory (the one bulk Read of a chunk).
// Nothing reads past the end: Next gives nothing there and Take gives what
// is left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace flickwright {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::optional<uint8_t> Next() noexcept {
        if (bytes_.empty()) return std::nullopt;
        const uint8_t byte = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return byte;
    }

    // The next `count` bytes, or fewer when the data ends first.
    std::span<const uint8_t> Take(size_t count) noexcept {
        const size_t taken = std::min(count, bytes_.size());
        const std::span<const uint8_t> run = bytes_.first(taken);
        bytes_ = bytes_.subspan(taken);
        return run;
    }

    size_t remaining() const noexcept { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace flickwright

// Caps on sizes taken from files. No real movie comes near them; reaching one
// counts as a failed allocation, which every loader already handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace flickwright {

// The largest single block the plugin will ask for.
inline constexpr uint64_t kMaxAllocationBytes = uint64_t{1} << 30;

// Overflow-checked product of sizes; empty when it overflows or passes
// kMaxAllocationBytes.
constexpr std::optional<size_t> CheckedBytes(uint64_t a, uint64_t b, uint64_t c = 1) {
    if (a == 0 || b == 0 || c == 0) return size_t{0};
    if (a > kMaxAllocationBytes || b > kMaxAllocationBytes || c > kMaxAllocationBytes) return std::nullopt;
    const uint64_t ab = a * b;  // both at most 2^30: no overflow
    if (ab > kMaxAllocationBytes) return std::nullopt;
    const uint64_t abc = ab * c;
    if (abc > kMaxAllocationBytes) return std::nullopt;
    return static_cast<size_t>(abc);
}

}  // namespace flickwright

// The plugin's one allocation point. Every heap block of the plugin comes from
// here, zero-filled, and goes back through ReleaseBlock. Failure is a null
// result, never an exception, so each caller turns it into its own failure
// result (null, 0, -2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "support/limits.h"

namespace flickwright {

// What one movie may still allocate while it opens. Blocks charged to a
// budget are not refunded when released: a file that makes and drops tables
// over and over runs out like one that keeps them.
struct AllocationBudget {
    uint64_t remaining;
};

// A zero-filled block of `bytes` bytes, or null. A request of 0 bytes gives a
// valid, non-null block. Requests above kMaxAllocationBytes fail.
// With a budget, the block is charged to it and fails when the budget cannot
// cover it.
void* AllocateZeroed(size_t bytes, AllocationBudget* budget = nullptr) noexcept;

// Releases a block from AllocateZeroed; null is ignored.
void ReleaseBlock(void* block) noexcept;

// A block that one open keeps for work it repeats, and that is charged to
// the budget at its high-water mark: growing it charges only the bytes
// beyond the largest size it ever had, so using it again, or replacing it
// with a block no larger, charges nothing more.
struct WorkBlock {
    uint8_t* data;     // null when none is held
    size_t size;       // bytes at data
    size_t highWater;  // the largest size charged so far
};

// Makes `block` hold at least `bytes` bytes. A held block that is large
// enough stays as it is, contents and all; otherwise it is released and a
// new zero-filled block of `bytes` bytes takes its place, or none when that
// cannot be had (false).
bool ReserveWorkBlock(WorkBlock& block, size_t bytes, AllocationBudget* budget) noexcept;

// Releases the held block. The high-water mark stays, as released blocks
// are not refunded.
void ReleaseWorkBlock(WorkBlock& block) noexcept;

// A zero-filled record. The records of the plugin are plain data, so the
// all-zero bytes are their valid empty state.
template <typename Record>
Record* AllocateRecord(AllocationBudget* budget = nullptr) noexcept {
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>,
                  "records are plain data");
    return static_cast<Record*>(AllocateZeroed(sizeof(Record), budget));
}

// A zero-filled array of `count` records, or null when the size overflows or
// cannot be had.
template <typename Record>
Record* AllocateArray(uint64_t count, AllocationBudget* budget = nullptr) noexcept {
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>,
                  "records are plain data");
    const auto bytes = CheckedBytes(count, sizeof(Record));
    if (!bytes) return nullptr;
    return static_cast<Record*>(AllocateZeroed(*bytes, budget));
}

#if defined(FW_TEST_HOOKS)
// Test and fuzz builds only: make allocations fail on demand and count what
// is live. The shipped module has none of this.
namespace allocation_hook {

struct AllocationStats {
    size_t liveBlocks = 0;
    size_t liveBytes = 0;
    size_t allocationsMade = 0;  // successful and failed requests since the last reset
};

// Makes the `number`-th allocation from now fail (1 = the next one); 0 fails none.
void FailAllocationNumber(size_t number) noexcept;
// Makes every allocation of more than `bytes` bytes fail; SIZE_MAX fails none.
void FailAllocationsAbove(size_t bytes) noexcept;
// Clears both failure settings and the request count (live counts stay).
void ResetAllocationHook() noexcept;
AllocationStats GetAllocationStats() noexcept;

}  // namespace allocation_hook
#endif

}  // namespace flickwright

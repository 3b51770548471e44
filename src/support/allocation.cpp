#include "support/allocation.h"

#include <cstdlib>

namespace flickwright {

namespace {

// Takes `bytes` from the budget, or reports that it cannot.
bool Charge(AllocationBudget* budget, size_t bytes) noexcept {
    if (budget == nullptr) return true;
    if (bytes > budget->remaining) {
        ReportLimitReached(Limit::kMovieBudget);
        return false;
    }
    budget->remaining -= bytes;
    return true;
}

bool FitsOneBlock(size_t bytes) noexcept {
    if (bytes <= kMaxAllocationBytes) return true;
    ReportLimitReached(Limit::kAllocationBytes);
    return false;
}

// A zero-filled block of `bytes` bytes for which the budget pays `charge`.
void* AllocateCharged(size_t bytes, size_t charge, AllocationBudget* budget) noexcept;

}  // namespace

void* AllocateZeroed(size_t bytes, AllocationBudget* budget) noexcept { return AllocateCharged(bytes, bytes, budget); }

bool ReserveWorkBlock(WorkBlock& block, size_t bytes, AllocationBudget* budget) noexcept {
    if (block.data != nullptr && block.size >= bytes) return true;
    // The old contents are not needed, so the old block goes first.
    ReleaseWorkBlock(block);
    const size_t charge = bytes > block.highWater ? bytes - block.highWater : 0;
    block.data = static_cast<uint8_t*>(AllocateCharged(bytes, charge, budget));
    if (block.data == nullptr) return false;
    block.size = bytes;
    if (bytes > block.highWater) block.highWater = bytes;
    return true;
}

void ReleaseWorkBlock(WorkBlock& block) noexcept {
    ReleaseBlock(block.data);
    block.data = nullptr;
    block.size = 0;
}

#if !defined(FW_TEST_HOOKS)

namespace {

void* AllocateCharged(size_t bytes, size_t charge, AllocationBudget* budget) noexcept {
    if (!FitsOneBlock(bytes) || !Charge(budget, charge)) return nullptr;
    // calloc(0) may return null; a zero-byte request still gets a real block.
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

}  // namespace

void ReleaseBlock(void* block) noexcept { std::free(block); }

#else

namespace {

// Each block carries its size in front of it so that the live byte count can
// be kept without a table.
struct alignas(std::max_align_t) BlockHeader {
    size_t bytes;
};

struct HookState {
    size_t failNumber = 0;  // 0: none
    size_t failAbove = SIZE_MAX;
    allocation_hook::AllocationStats stats;
};

HookState& State() noexcept {
    static HookState state;
    return state;
}

void* AllocateCharged(size_t bytes, size_t charge, AllocationBudget* budget) noexcept {
    HookState& state = State();
    ++state.stats.allocationsMade;
    if (state.failNumber != 0 && --state.failNumber == 0) return nullptr;
    if (bytes > state.failAbove || !FitsOneBlock(bytes) || !Charge(budget, charge)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->bytes = bytes;
    ++state.stats.liveBlocks;
    state.stats.liveBytes += bytes;
    return header + 1;
}

}  // namespace

void ReleaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    HookState& state = State();
    --state.stats.liveBlocks;
    state.stats.liveBytes -= header->bytes;
    std::free(header);
}

namespace allocation_hook {

void FailAllocationNumber(size_t number) noexcept { State().failNumber = number; }
void FailAllocationsAbove(size_t bytes) noexcept { State().failAbove = bytes; }

void ResetAllocationHook() noexcept {
    HookState& state = State();
    state.failNumber = 0;
    state.failAbove = SIZE_MAX;
    state.stats.allocationsMade = 0;
}

AllocationStats GetAllocationStats() noexcept { return State().stats; }

}  // namespace allocation_hook

#endif

}  // namespace flickwright

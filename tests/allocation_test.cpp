// The allocation point and its test hook.
#include <cstdint>

#include <gtest/gtest.h>

#include "support/allocation.h"

namespace {

using namespace flickwright;
namespace hook = flickwright::allocation_hook;

class AllocationTest : public ::testing::Test {
protected:
    void SetUp() override { hook::ResetAllocationHook(); }
    void TearDown() override { hook::ResetAllocationHook(); }
};

TEST_F(AllocationTest, BlocksAreZeroFilledAndZeroBytesIsAValidBlock) {
    auto* bytes = static_cast<uint8_t*>(AllocateZeroed(64));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
    void* empty = AllocateZeroed(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 2u);
    EXPECT_EQ(hook::GetAllocationStats().liveBytes, 64u);
    ReleaseBlock(bytes);
    ReleaseBlock(empty);
    ReleaseBlock(nullptr);
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
    EXPECT_EQ(hook::GetAllocationStats().liveBytes, 0u);
}

TEST_F(AllocationTest, FailsExactlyTheNthRequest) {
    hook::FailAllocationNumber(3);
    void* first = AllocateZeroed(1);
    void* second = AllocateZeroed(1);
    void* third = AllocateZeroed(1);
    void* fourth = AllocateZeroed(1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(hook::GetAllocationStats().allocationsMade, 4u);
    ReleaseBlock(first);
    ReleaseBlock(second);
    ReleaseBlock(fourth);
}

TEST_F(AllocationTest, FailsRequestsAboveASize) {
    hook::FailAllocationsAbove(100);
    void* small = AllocateZeroed(100);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(AllocateZeroed(101), nullptr);
    ReleaseBlock(small);
}

TEST_F(AllocationTest, ArraysRefuseOverflowingAndOversizedCounts) {
    struct Wide {
        uint8_t bytes[256];
    };
    EXPECT_EQ(AllocateArray<Wide>(UINT64_MAX / 2), nullptr);
    EXPECT_EQ(AllocateArray<Wide>((kMaxAllocationBytes / 256) + 1), nullptr);
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
}

TEST_F(AllocationTest, BudgetIsChargedAndNotRefunded) {
    AllocationBudget budget{100};
    void* first = AllocateZeroed(60, &budget);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(budget.remaining, 40u);
    ReleaseBlock(first);
    EXPECT_EQ(AllocateZeroed(41, &budget), nullptr);
    void* exact = AllocateZeroed(40, &budget);
    EXPECT_NE(exact, nullptr);
    EXPECT_EQ(budget.remaining, 0u);
    ReleaseBlock(exact);
}

// A kept work block costs the budget its largest size once: using it again,
// or replacing it after a release, charges nothing until it must grow, and
// then only the growth.
TEST_F(AllocationTest, WorkBlocksAreChargedAtTheirHighWaterMark) {
    AllocationBudget budget{1000};
    WorkBlock block{};
    ASSERT_TRUE(ReserveWorkBlock(block, 100, &budget));
    EXPECT_EQ(block.size, 100u);
    EXPECT_EQ(budget.remaining, 900u);
    block.data[0] = 7;
    // Large enough: the same block with its contents, nothing charged.
    uint8_t* const first = block.data;
    ASSERT_TRUE(ReserveWorkBlock(block, 60, &budget));
    EXPECT_EQ(block.data, first);
    EXPECT_EQ(block.data[0], 7);
    EXPECT_EQ(budget.remaining, 900u);
    // Growing charges the growth; the new block is zero-filled.
    ASSERT_TRUE(ReserveWorkBlock(block, 250, &budget));
    EXPECT_EQ(block.size, 250u);
    EXPECT_EQ(block.data[0], 0);
    EXPECT_EQ(budget.remaining, 750u);
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 1u);
    // Released and made again up to the mark: nothing more.
    ReleaseWorkBlock(block);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
    ASSERT_TRUE(ReserveWorkBlock(block, 250, &budget));
    EXPECT_EQ(budget.remaining, 750u);
    // Growth the budget cannot cover fails and leaves no block; growth it
    // covers to the byte succeeds.
    EXPECT_FALSE(ReserveWorkBlock(block, 1001, &budget));
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(budget.remaining, 750u);
    ASSERT_TRUE(ReserveWorkBlock(block, 1000, &budget));
    EXPECT_EQ(budget.remaining, 0u);
    EXPECT_EQ(block.highWater, 1000u);
    ReleaseWorkBlock(block);
    EXPECT_EQ(hook::GetAllocationStats().liveBlocks, 0u);
}

TEST(CheckedBytes, ProductsAtAndPastTheCap) {
    EXPECT_EQ(CheckedBytes(255, 65535, 8192).has_value(), false);
    EXPECT_EQ(CheckedBytes(0, UINT64_MAX), size_t{0});
    EXPECT_EQ(CheckedBytes(kMaxAllocationBytes, 1), size_t{kMaxAllocationBytes});
    EXPECT_FALSE(CheckedBytes(kMaxAllocationBytes + 1, 1).has_value());
    EXPECT_EQ(CheckedBytes(uint64_t{1} << 13, uint64_t{1} << 13), size_t{1} << 26);
    EXPECT_FALSE(CheckedBytes(uint64_t{1} << 13, uint64_t{1} << 13, 2).has_value());
}

}  // namespace

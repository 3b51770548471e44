// The wrappers around the host table, OpenFile's choice of open, and the
// byte reader every loader uses.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_reader.h"
#include "host/host_services.h"
#include "memory_host.h"

namespace {

using fwtest::HostOperation;
using fwtest::MemoryHost;

class HostServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        host().Reset();
        flickwright::KeepHostApi(host().table());
    }
    static MemoryHost& host() { return MemoryHost::Instance(); }
};

struct OpenRuleCase {
    uintptr_t apiVersion;
    uintptr_t value;
    HostOperation expected;
};

class OpenFileRule : public HostServicesTest, public ::testing::WithParamInterface<OpenRuleCase> {};

TEST_P(OpenFileRule, TaggedOnlyAboveVersionFiveWithAValue) {
    const OpenRuleCase& rule = GetParam();
    host().SetApiVersion(rule.apiVersion);
    host().AddFile("movie", {1, 2, 3});
    const FwFileHandle file = flickwright::OpenFile("movie", 0, rule.value);
    EXPECT_NE(file, 0u);
    ASSERT_EQ(host().calls().size(), 1u);
    EXPECT_EQ(host().calls()[0].operation, rule.expected);
    if (rule.expected == HostOperation::kOpenTagged) {
        EXPECT_EQ(host().calls()[0].value, rule.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, OpenFileRule,
                         ::testing::Values(OpenRuleCase{5, 0, HostOperation::kOpen},
                                           OpenRuleCase{5, 77, HostOperation::kOpen},
                                           OpenRuleCase{6, 0, HostOperation::kOpen},
                                           OpenRuleCase{6, 77, HostOperation::kOpenTagged}));

TEST_F(HostServicesTest, ReaderComposesBigEndianFromSingleBytes) {
    host().AddFile("data", {0x12, 0x34, 0xFF, 0xFE, 0xDE, 0xAD, 0xBE, 0xEF, 0x80, 0x00, 0x00, 0x01});
    const FwFileHandle file = flickwright::OpenFile("data", 0, 0);
    flickwright::HostReader reader(file);
    host().ClearCalls();
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_EQ(reader.ReadS16(), -2);
    EXPECT_EQ(reader.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(reader.ReadS32(), INT32_MIN + 1);
    EXPECT_EQ(host().CallsOf(HostOperation::kReadByte).size(), 12u);
    EXPECT_EQ(host().calls().size(), 12u);
    EXPECT_TRUE(reader.AtEnd());
    // Past the end the memory host gives 0 bytes, and they are taken as data.
    EXPECT_EQ(reader.ReadU16(), 0);
}

TEST_F(HostServicesTest, SkipIsOneForwardSeekEvenPastInt32) {
    host().AddFile("data", std::vector<uint8_t>(16));
    flickwright::HostReader reader(flickwright::OpenFile("data", 0, 0));
    host().ClearCalls();
    reader.Skip(0xFFFFFFF0u);
    const auto seeks = host().CallsOf(HostOperation::kSeek);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].offset, int64_t{0xFFFFFFF0});
    EXPECT_EQ(seeks[0].origin, FW_SEEK_CURRENT);
}

TEST_F(HostServicesTest, BulkReadIsOneHostRead) {
    host().AddFile("data", {9, 8, 7});
    flickwright::HostReader reader(flickwright::OpenFile("data", 0, 0));
    host().ClearCalls();
    uint8_t buffer[8] = {};
    reader.ReadBytes(buffer, 8);
    ASSERT_EQ(host().calls().size(), 1u);
    EXPECT_EQ(host().calls()[0].operation, HostOperation::kRead);
    EXPECT_EQ(host().calls()[0].count, 8u);
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(buffer[3], 0);
}

// Without a kept table, with a table that has no service arrays, and with
// one whose slots are all empty, every wrapper does nothing harmful: opens
// fail, reads give nothing, every file is at its end, no two names are the
// same and the requester cancels.
TEST(HostServicesWithoutServices, EveryWrapperIsHarmless) {
    FwHostFunction emptySlots[FW_FILE_SERVICE_SLOTS] = {};
    HostApi withoutArrays{.apiVersion = 6};
    HostApi withEmptySlots{.apiVersion = 6,
                           .stringServices = reinterpret_cast<uintptr_t>(emptySlots),
                           .fileServices = reinterpret_cast<uintptr_t>(emptySlots),
                           .requesterServices = reinterpret_cast<uintptr_t>(emptySlots)};
    struct Case {
        const char* name;
        HostApi* table;
    };
    for (const Case& c : {Case{"no table", nullptr}, Case{"no service arrays", &withoutArrays},
                          Case{"empty slots", &withEmptySlots}}) {
        SCOPED_TRACE(c.name);
        flickwright::ForgetHostApi();
        flickwright::KeepHostApi(c.table);
        EXPECT_EQ(flickwright::HostApiVersion(), c.table == nullptr ? 0u : 6u);
        EXPECT_EQ(flickwright::OpenFile("x", 0, 5), 0u);
        EXPECT_EQ(flickwright::OpenFile("x", 0, 0), 0u);
        EXPECT_TRUE(flickwright::HostAtEnd(1));
        EXPECT_EQ(flickwright::HostReadByte(1), 0);
        char buffer[4] = {'a', 'b', 'c', '\0'};
        flickwright::HostRead(1, buffer, 3);
        flickwright::HostJoinPath(buffer, "d", 4);
        EXPECT_STREQ(buffer, "abc");
        EXPECT_EQ(flickwright::HostRequestDirectory("p", buffer, 4), 0);
        EXPECT_STREQ(buffer, "abc");
        EXPECT_NE(flickwright::HostCompareStrings("a", "a"), 0);
        flickwright::HostSeek(1, 4, 0);
        flickwright::HostClose(1);
    }
    // The tests that follow keep their own tables; this one leaves the
    // memory host's, as most of them expect.
    flickwright::KeepHostApi(MemoryHost::Instance().table());
}

}  // namespace

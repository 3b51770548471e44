// The identification entries and the harmless behaviour of every entry
// without a host table or a movie.
#include <cstring>

#include <gtest/gtest.h>

#include "flickwright/plugin_abi.h"
#include "host/host_services.h"
#include "memory_host.h"

namespace {

TEST(InitPlugin, FillsEveryFieldAndClearsTheReservedWords) {
    PluginInfo info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(InitPlugin(&info, fwtest::MemoryHost::Instance().table()), 1);
    EXPECT_EQ(info.capabilities, 0x40u);
    EXPECT_EQ(info.version, 1u);
    EXPECT_EQ(info.revision, 2u);
    EXPECT_EQ(info.hostVersion, 5u);
    EXPECT_EQ(info.hostRevision, 0u);
    EXPECT_STREQ(info.name, "Flick Wright");
    EXPECT_STREQ(info.moduleName, "flickwright");
    EXPECT_STREQ(info.description, "Enables Vistamor to load Flickwright video streams");
    EXPECT_STREQ(info.licence, "Freeware");
    EXPECT_STREQ(info.date, "01.07.15");
    ASSERT_NE(info.author, nullptr);
    ASSERT_NE(info.url, nullptr);
    EXPECT_GT(std::strlen(info.author), 0u);
    EXPECT_GT(std::strlen(info.url), 0u);
    EXPECT_EQ(info.reserved13, 0u);
    EXPECT_EQ(info.reserved14, 0u);
}

TEST(InitPlugin, NullTableFillsInfoAndKeepsTheEarlierTable) {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    host.Reset();
    PluginInfo info{};
    ASSERT_EQ(InitPlugin(&info, host.table()), 1);
    PluginInfo again{};
    EXPECT_EQ(InitPlugin(&again, nullptr), 1);
    EXPECT_STREQ(again.name, "Flick Wright");
    // The kept table is still the memory host's.
    host.SetApiVersion(6);
    EXPECT_EQ(flickwright::HostApiVersion(), 6u);
}

TEST(GetVideoFormat, NamesTheFormatWhateverItIsPassed) {
    int anything = 7;
    EXPECT_STREQ(GetVideoFormat(nullptr), "Flick Wright");
    EXPECT_STREQ(GetVideoFormat(&anything), "Flick Wright");
}

TEST(Entries, FlushesAndClosePluginDoNothing) {
    int anything = 0;
    FlushAudio(nullptr);
    FlushVideo(&anything);
    ClosePlugin();
    EXPECT_EQ(anything, 0);
}

TEST(Entries, NullMovieIsHarmless) {
    PacketInfo packet{};
    EXPECT_EQ(NextPacket(nullptr, &packet), -1);
    EXPECT_EQ(GetVideoFrames(nullptr), 0u);
    EXPECT_EQ(SeekVideo(nullptr, 100), 0);
    CloseVideo(nullptr);
    FreePacket(nullptr);
    EXPECT_EQ(packet.data, nullptr);
}

}  // namespace

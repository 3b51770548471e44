// The identification entries and the harmless behaviour of every entry
// without a host table or a movie.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "flickwright/plugin_abi.h"
#include "host/host_services.h"
#include "memory_host.h"
#include "movie/movie.h"
#include "test_movie_helpers.h"

namespace {

// The structure starts out full of 0xA5, so a field InitPlugin skipped would keep that pattern and
// fail its check. The reserved words matter most here: in a zeroed structure they would pass even
// if nothing wrote them.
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
    // These stop the test on a null pointer, because strlen below would read through it.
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
    // The version is changed only after both InitPlugin calls, so 6 can come back only if
    // HostApiVersion reads it through the table kept from the first call.
    EXPECT_EQ(flickwright::HostApiVersion(), 6u);
}

TEST(GetVideoFormat, NamesTheFormatWhateverItIsPassed) {
    int anything = 7;
    EXPECT_STREQ(GetVideoFormat(nullptr), "Flick Wright");
    EXPECT_STREQ(GetVideoFormat(&anything), "Flick Wright");
}

// A movie in the middle of playing, its sound started and its clock moved
// on, is the same byte for byte after the flushes, whatever they are passed,
// and after ClosePlugin; and the kept table still opens files.
TEST(Entries, FlushesAndClosePluginChangeNothing) {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    host.Reset();
    PluginInfo info{};
    ASSERT_EQ(InitPlugin(&info, host.table()), 1);
    host.AddFile("movie", fwtest::PlayerTestMovie());
    StreamInfo stream{};
    Movie* movie = OpenVideo("movie", &stream);
    ASSERT_NE(movie, nullptr);
    PacketInfo video{};
    PacketInfo audio{};
    // The packets are fetched in the movie's own order, and the decodes below rely on the first
    // being video and the second audio.
    ASSERT_EQ(NextPacket(movie, &video), 0);
    ASSERT_EQ(NextPacket(movie, &audio), 0);
    // Widening the width first makes the multiplication run in size_t. The picture holds one
    // 32-bit value per pixel.
    std::vector<uint32_t> picture(size_t{stream.width} * stream.height);
    void* planes[1] = {picture.data()};
    int32_t pitches[1] = {0};
    VideoFrameInfo frame{planes, pitches, 0, 0, 0.0, 0.0};
    EXPECT_EQ(DecodeVideoFrame(movie, video.data, &frame), 0);
    std::vector<uint8_t> sound(FW_AUDIO_FRAME_BYTES);
    AudioFrameInfo samples{sound.data(), 0, 0, 0};
    EXPECT_EQ(DecodeAudioFrame(movie, audio.data, &samples), 0);
    FreePacket(video.data);
    FreePacket(audio.data);

    const auto* record = reinterpret_cast<const uint8_t*>(movie);
    // The copy is taken after both decodes, so the record already holds playing state that a flush
    // could disturb. It covers the bytes of the Movie record itself, not memory its pointers lead
    // to.
    const std::vector<uint8_t> before(record, record + sizeof(flickwright::Movie));
    FlushAudio(movie);
    FlushVideo(movie);
    FlushAudio(nullptr);
    FlushVideo(nullptr);
    ClosePlugin();
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof(flickwright::Movie)), before);
    // A second open after ClosePlugin succeeds only while the host table is still in place; the
    // first movie is still open at this point.
    Movie* again = OpenVideo("movie", &stream);
    EXPECT_NE(again, nullptr);
    CloseVideo(again);
    CloseVideo(movie);
}

// The packet starts zeroed and its data pointer is checked last, so a NextPacket that wrote to it
// before failing would show. Without a movie, NextPacket reports -1 while the frame count and the
// seek report 0.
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

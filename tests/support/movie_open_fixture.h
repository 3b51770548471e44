// Opening movie files from the in-memory host in tests. Every test ends by
// closing its movie and checking that no block and no handle is left.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "movie/movie_reader.h"
#include "movie/teardown.h"
#include "support/allocation.h"
#include "format/movie_writer.h"

namespace fwtest {

class MovieOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        flickwright::allocation_hook::ResetAllocationHook();
        host().Reset();
        flickwright::KeepHostApi(host().table());
    }

    void TearDown() override {
        flickwright::allocation_hook::ResetAllocationHook();
        Close();
        EXPECT_EQ(flickwright::allocation_hook::GetAllocationStats().liveBlocks, 0u);
        EXPECT_EQ(host().openHandles(), 0u);
        EXPECT_EQ(host().badHandleUses(), 0u);
    }

    static MemoryHost& host() { return MemoryHost::Instance(); }

    // Opens `bytes` as the movie file "movie"; the movie stays open until
    // the next Open or the end of the test.
    flickwright::Movie* Open(std::vector<uint8_t> bytes) {
        Close();
        host().AddFile("movie", std::move(bytes));
        movie_ = flickwright::OpenVideo("movie", &stream_);
        return movie_;
    }
    flickwright::Movie* Open(flickwright::format::MovieWriter& writer) { return Open(writer.Take()); }

    void Close() {
        flickwright::CloseVideo(movie_);
        movie_ = nullptr;
    }

    // A fresh host and stream record for the next row of a table.
    void Restart() {
        TearDown();
        SetUp();
        stream_ = {};
    }

    flickwright::Movie* movie_ = nullptr;
    StreamInfo stream_{};
};

}  // namespace fwtest

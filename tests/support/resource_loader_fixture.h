// A movie being built and in-memory files for the tests of the resource
// loaders and of reference resolution. Every test ends by closing the files
// it opened and the movie, and checking that no block and no handle is left
// and that no handle was misused.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "movie/movie.h"
#include "movie/teardown.h"
#include "support/allocation.h"
#include "support/limits.h"

namespace fwtest {

class ResourceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        flickwright::allocation_hook::ResetAllocationHook();
        host().Reset();
        flickwright::KeepHostApi(host().table());
        movie_ = flickwright::AllocateMovie();
        ASSERT_NE(movie_, nullptr);
    }

    void TearDown() override {
        for (const FwFileHandle file : files_) flickwright::HostClose(file);
        files_.clear();
        flickwright::allocation_hook::ResetAllocationHook();
        flickwright::CloseVideo(movie_);
        EXPECT_EQ(flickwright::allocation_hook::GetAllocationStats().liveBlocks, 0u);
        EXPECT_EQ(host().openHandles(), 0u);
        EXPECT_EQ(host().badHandleUses(), 0u);
    }

    // A fresh movie and host for the next row of a table of cases.
    void Restart() {
        TearDown();
        SetUp();
    }

    static MemoryHost& host() { return MemoryHost::Instance(); }
    flickwright::Movie& movie() { return *movie_; }

    // Opens `bytes` as a file, closed at the end of the test, and clears
    // the call log, so the log holds the loader's calls only.
    FwFileHandle OpenBytes(std::vector<uint8_t> bytes, const std::string& name = "resource") {
        host().AddFile(name, std::move(bytes));
        const FwFileHandle file = flickwright::OpenFile(name.c_str(), 0, 0);
        EXPECT_NE(file, 0u);
        files_.push_back(file);
        host().ClearCalls();
        return file;
    }

    static size_t CallCount(HostOperation operation) { return host().CallsOf(operation).size(); }

private:
    flickwright::Movie* movie_ = nullptr;
    std::vector<FwFileHandle> files_;
};

}  // namespace fwtest

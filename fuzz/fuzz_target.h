// What every fuzz target shares: a fresh in-memory host with the input as a
// file, and the checks that nothing leaked once the target is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "host/host_services.h"
#include "memory_host.h"
#include "movie/movie.h"
#include "movie/teardown.h"
#include "support/allocation.h"

namespace fwfuzz {

inline constexpr const char* kInputPath = "input";

// Resets the host, kept as the plugin's table, with the input as one file.
inline fwtest::MemoryHost& HostWithInput(const uint8_t* data, size_t size) {
    fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    host.Reset();
    host.AddFile(kInputPath, std::vector<uint8_t>(data, data + size));
    flickwright::KeepHostApi(host.table());
    return host;
}

// Stops the run when a block or a host handle outlived its owner; the
// sanitizers catch the rest.
inline void CheckNothingLeft() {
    const auto stats = flickwright::allocation_hook::GetAllocationStats();
    const fwtest::MemoryHost& host = fwtest::MemoryHost::Instance();
    if (stats.liveBlocks != 0 || host.openHandles() != 0 || host.badHandleUses() != 0) {
        std::fprintf(stderr, "left behind: %zu blocks, %zu open handles, %zu bad handle uses\n", stats.liveBlocks,
                     host.openHandles(), host.badHandleUses());
        std::abort();
    }
}

}  // namespace fwfuzz

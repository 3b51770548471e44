// The tree of linked resources the whole-path target offers: whatever volume
// a movie names, the requester answers kLinkedTreeRoot, under which a
// picture, a set file and a sound wait at the names the seed movies use.
#pragma once

#include "memory_host.h"

namespace fwfuzz {

inline constexpr const char* kLinkedTreeRoot = "/vol";

void AddLinkedTree(fwtest::MemoryHost& host);

}  // namespace fwfuzz

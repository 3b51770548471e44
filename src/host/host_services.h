// Wrappers around the host's service table. Each looks its slot up at the
// moment of the call, so a host may change an entry between calls. Before a
// table has been kept, or where a slot is empty, a wrapper does nothing
// harmful: opens fail, reads give zero bytes and every file is at its end.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"

namespace flickwright {

// The host interface version the plugin is written for, which it names in
// PluginInfo. A host table of a later version has the tagged open and is
// handed the open argument.
inline constexpr uint32_t kHostInterfaceVersion = 5;

// Keeps `api` as the host table for every later call; null keeps the table
// already kept.
void KeepHostApi(HostApi* api) noexcept;

#if defined(FW_TEST_HOOKS)
// Test builds only: forgets the kept table, as a process starts without one,
// so that the wrappers can be checked without a table in any test order.
void ForgetHostApi() noexcept;
#endif

// The interface version at the head of the kept table, 0 without one.
uintptr_t HostApiVersion() noexcept;

// Whether the kept table is of a version later than kHostInterfaceVersion.
bool HostTakesOpenArgument() noexcept;

FwFileHandle HostOpen(const char* path, int32_t mode) noexcept;
FwFileHandle HostOpenTagged(const char* path, int32_t mode, uintptr_t value) noexcept;
void HostClose(FwFileHandle file) noexcept;
void HostSeek(FwFileHandle file, int64_t offset, int32_t origin) noexcept;
void HostRead(FwFileHandle file, void* buffer, uint32_t count) noexcept;
int32_t HostReadByte(FwFileHandle file) noexcept;
bool HostAtEnd(FwFileHandle file) noexcept;
void HostJoinPath(char* buffer, const char* component, int32_t capacity) noexcept;
int32_t HostCompareStrings(const char* first, const char* second) noexcept;
int32_t HostRequestDirectory(const char* prompt, char* buffer, int32_t capacity) noexcept;

// Opens a file for reading. Only a host that takes the open argument is
// handed `value`, and only when it is not 0 (as the tagged open's argument);
// every other open is the plain one.
FwFileHandle OpenFile(const char* path, int32_t mode, uintptr_t value) noexcept;

}  // namespace flickwright

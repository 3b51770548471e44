// What the plugin tells the host about itself.
#pragma once

#include <cstdint>

#include "flickwright/plugin_abi.h"

namespace flickwright {

// The display name, also the video format's name.
inline constexpr const char kDisplayName[] = "Flick Wright";

// Fills every field of `info`.
void FillPluginInfo(PluginInfo& info) noexcept;

}  // namespace flickwright

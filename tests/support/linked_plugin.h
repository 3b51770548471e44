// The plugin's entries as the tests and fuzzers have them: linked in with
// the allocation hook rather than loaded from the module, so that they can
// go through the one playback loop like any host's.
#pragma once

#include "player/plugin_entries.h"

namespace fwtest {

// The thirteen exported entries of the linked plugin.
flickwright::player::PluginEntries LinkedPlugin();

}  // namespace fwtest

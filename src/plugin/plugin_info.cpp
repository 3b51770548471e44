#include "plugin/plugin_info.h"

#include "host/host_services.h"

namespace flickwright {

namespace {

// Version tools search a file for this text; nothing reads it at run time,
// so it is kept in the binary explicitly.
[[gnu::used]] const char kVersionString[] = "$VER: flickwright.vxm 1.2 (01.07.15) [Linux]";

constexpr uint32_t kCapabilities = 0x40;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kRevision = 2;
constexpr uint32_t kHostRevision = 0;

}  // namespace

void FillPluginInfo(PluginInfo& info) noexcept {
    info.capabilities = kCapabilities;
    info.version = kVersion;
    info.revision = kRevision;
    info.hostVersion = kHostInterfaceVersion;
    info.hostRevision = kHostRevision;
    info.name = kDisplayName;
    info.moduleName = "flickwright";
    info.author = "The Flickwright project";
    info.description = "Enables Vistamor to load Flickwright video streams";
    info.licence = "Freeware";
    info.url = "https://flickwright.invalid/flickwright";
    info.date = "01.07.15";
    info.reserved13 = 0;
    info.reserved14 = 0;
}

}  // namespace flickwright

/*
 * Loads a plugin module with dlopen and fills a table of function pointers by looking up each name
 * with dlsym. Load stores the handle before it resolves anything, so the destructor unloads the
 * module also after a failed lookup. The pointers lead into the module and may be called only
 * while its PluginModule lives.
 */
#include "player/plugin_entries.h"

#include <dlfcn.h>

namespace flickwright::player {

namespace {

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& error) {
    // The cast checks nothing: the function type comes from the field passed in, so each name must
    // be paired with the right field by hand.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) error = std::string("the plugin has no entry point ") + name;
    return function != nullptr;
}

}  // namespace

PluginModule::~PluginModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool PluginModule::Load(const std::string& path, std::string& error) {
    // A name without a slash would send dlopen through the library search
    // path; the user means the file of that name here.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load plugin: " + std::string(reason != nullptr ? reason : file);
        return false;
    }
    PluginEntries& e = entries_;
    // The chain stops at the first name not found, so error names that one and the fields after it
    // stay null.
    return Resolve(handle_, "InitPlugin", e.initPlugin, error) && Resolve(handle_, "ClosePlugin", e.closePlugin, error) &&
           Resolve(handle_, "OpenVideo", e.openVideo, error) && Resolve(handle_, "CloseVideo", e.closeVideo, error) &&
           Resolve(handle_, "GetVideoFrames", e.getVideoFrames, error) &&
           Resolve(handle_, "GetVideoFormat", e.getVideoFormat, error) &&
           Resolve(handle_, "NextPacket", e.nextPacket, error) && Resolve(handle_, "FreePacket", e.freePacket, error) &&
           Resolve(handle_, "DecodeVideoFrame", e.decodeVideoFrame, error) &&
           Resolve(handle_, "DecodeAudioFrame", e.decodeAudioFrame, error) &&
           Resolve(handle_, "SeekVideo", e.seekVideo, error) && Resolve(handle_, "FlushAudio", e.flushAudio, error) &&
           Resolve(handle_, "FlushVideo", e.flushVideo, error);
}

}  // namespace flickwright::player

/*
 * Fills a table with the addresses of the plugin's entry functions, taken at link time, and
 * returns it by value. Code written against the table then calls the plugin through these
 * pointers, with no module to open first.
 */
#include "linked_plugin.h"

namespace fwtest {

flickwright::player::PluginEntries LinkedPlugin() {
    flickwright::player::PluginEntries entries;
    entries.initPlugin = &InitPlugin;
    entries.closePlugin = &ClosePlugin;
    entries.openVideo = &OpenVideo;
    entries.closeVideo = &CloseVideo;
    entries.getVideoFrames = &GetVideoFrames;
    entries.getVideoFormat = &GetVideoFormat;
    entries.nextPacket = &NextPacket;
    entries.freePacket = &FreePacket;
    entries.decodeVideoFrame = &DecodeVideoFrame;
    entries.decodeAudioFrame = &DecodeAudioFrame;
    entries.seekVideo = &SeekVideo;
    entries.flushAudio = &FlushAudio;
    entries.flushVideo = &FlushVideo;
    return entries;
}

}  // namespace fwtest

/*
 * Flickwright: the C interface between the host program and the decoder
 * plugin flickwright.vxm.
 *
 * The host owns every record declared here and passes them by address; the
 * plugin only fills them. A `Movie` is opaque to the host. The layouts are
 * those of a 64-bit Linux host (LP64, natural alignment) and are pinned by
 * the static assertions at the end, so that a host built separately agrees
 * with the plugin byte for byte.
 *
 * This header compiles as C (C11) and as C++.
 */
#ifndef FLICKWRIGHT_PLUGIN_ABI_H
#define FLICKWRIGHT_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define FW_NOEXCEPT noexcept
#else
#define FW_NOEXCEPT
#endif

#if defined(FW_BUILDING_PLUGIN)
#define FW_EXPORT __attribute__((visibility("default")))
#else
#define FW_EXPORT
#endif

/* ---------------------------------------------------------------------------
 * Host services
 * ------------------------------------------------------------------------ */

/* A host file handle; 0 means that no file is open. */
typedef uintptr_t FwFileHandle;

/* Seek origins. */
enum {
    FW_SEEK_CURRENT = 0,
    FW_SEEK_START = 1,
    FW_SEEK_END = 2
};

typedef FwFileHandle (*FwOpenFunction)(const char* path, int32_t mode, uintptr_t zero);
typedef FwFileHandle (*FwOpenTaggedFunction)(const char* path, int32_t mode, const uintptr_t* tags);
typedef void (*FwCloseFunction)(FwFileHandle file);
typedef void (*FwSeekFunction)(FwFileHandle file, int64_t offset, int32_t origin);
typedef void (*FwReadFunction)(FwFileHandle file, void* buffer, uint32_t count);
typedef int32_t (*FwReadByteFunction)(FwFileHandle file);
typedef int32_t (*FwAtEndFunction)(FwFileHandle file);
typedef void (*FwJoinPathFunction)(char* buffer, const char* component, int32_t capacity);
typedef int32_t (*FwCompareStringsFunction)(const char* first, const char* second);
typedef int32_t (*FwRequestDirectoryFunction)(const char* prompt, char* buffer, int32_t capacity,
                                              uintptr_t zero);

/* An entry of a service array; each slot holds one of the function types
 * above, cast to this generic type. */
typedef void (*FwHostFunction)(void);

/* Slots of the service arrays. */
enum {
    FW_FILE_OPEN = 0,
    FW_FILE_CLOSE = 1,
    FW_FILE_SEEK = 2,
    FW_FILE_READ = 3,
    FW_FILE_READ_BYTE = 5,
    FW_FILE_AT_END = 7,
    FW_FILE_JOIN_PATH = 20,
    FW_FILE_OPEN_TAGGED = 32,
    FW_FILE_SERVICE_SLOTS = 33,

    FW_STRING_COMPARE = 23,
    FW_STRING_SERVICE_SLOTS = 24,

    FW_REQUESTER_DIRECTORY = 2,
    FW_REQUESTER_SERVICE_SLOTS = 3
};

/* The tag under which OpenTagged receives the plugin's open argument. */
enum { FW_OPEN_TAG_ARGUMENT = 1 };

/* The host's service table: eight pointer-sized slots. The three service
 * slots hold the address of an array of FwHostFunction indexed by the slot
 * numbers above; slots 1, 3, 5 and 6 belong to the host. */
typedef struct HostApi {
    uintptr_t apiVersion;
    uintptr_t reserved1;
    uintptr_t stringServices;
    uintptr_t reserved3;
    uintptr_t fileServices;
    uintptr_t reserved5;
    uintptr_t reserved6;
    uintptr_t requesterServices;
} HostApi;

/* The directory requester and JoinPath work on buffers of this size. */
enum { FW_PATH_CAPACITY = 1024 };

/* ---------------------------------------------------------------------------
 * Records the host owns
 * ------------------------------------------------------------------------ */

typedef struct PluginInfo {
    uint32_t capabilities;
    uint32_t version;
    uint32_t revision;
    uint32_t hostVersion;
    uint32_t hostRevision;
    const char* name;
    const char* moduleName;
    const char* author;
    const char* description;
    const char* licence;
    const char* url;
    const char* date;
    uint32_t reserved13;
    uint32_t reserved14;
} PluginInfo;

typedef struct StreamInfo {
    uint32_t width;
    uint32_t height;
    uint32_t lengthMs;
    uint32_t sampleRate;
    uint32_t audioChannels;
    uint32_t word5;
    uint32_t word6;
    uint32_t word7;
    uint32_t flags;
    uint32_t word9;
    double word10;
    uint32_t word12;
    uint32_t word13;
    uint32_t openArgument;
} StreamInfo;

typedef struct PacketInfo {
    void* data;
    int32_t stream;
    int32_t size;
    double time;
} PacketInfo;

typedef struct VideoFrameInfo {
    void** planes;
    int32_t* pitches;
    int32_t field3;
    int32_t field4;
    double time;
    double field6;
} VideoFrameInfo;

typedef struct AudioFrameInfo {
    void* buffer;
    uint32_t unused1;
    int32_t bytesWritten;
    int32_t filled;
} AudioFrameInfo;

/* One open movie; only the plugin knows what it holds. */
typedef struct Movie Movie;

/* ---------------------------------------------------------------------------
 * The thirteen entry points
 * ------------------------------------------------------------------------ */

FW_EXPORT int32_t InitPlugin(PluginInfo* info, HostApi* api) FW_NOEXCEPT;
FW_EXPORT void ClosePlugin(void) FW_NOEXCEPT;
FW_EXPORT Movie* OpenVideo(const char* fileName, StreamInfo* stream) FW_NOEXCEPT;
FW_EXPORT void CloseVideo(Movie* movie) FW_NOEXCEPT;
FW_EXPORT uint32_t GetVideoFrames(Movie* movie) FW_NOEXCEPT;
FW_EXPORT const char* GetVideoFormat(void* unused) FW_NOEXCEPT;
FW_EXPORT int32_t NextPacket(Movie* movie, PacketInfo* packet) FW_NOEXCEPT;
FW_EXPORT void FreePacket(void* packet) FW_NOEXCEPT;
FW_EXPORT int32_t DecodeVideoFrame(Movie* movie, void* packet, VideoFrameInfo* frame) FW_NOEXCEPT;
FW_EXPORT int32_t DecodeAudioFrame(Movie* movie, void* packet, AudioFrameInfo* frame) FW_NOEXCEPT;
FW_EXPORT int32_t SeekVideo(Movie* movie, uint32_t ms) FW_NOEXCEPT;
FW_EXPORT void FlushAudio(void* unused) FW_NOEXCEPT;
FW_EXPORT void FlushVideo(void* unused) FW_NOEXCEPT;

/* Function types of the entry points, for hosts that resolve them by name. */
typedef int32_t (*FwInitPluginFunction)(PluginInfo*, HostApi*);
typedef void (*FwClosePluginFunction)(void);
typedef Movie* (*FwOpenVideoFunction)(const char*, StreamInfo*);
typedef void (*FwCloseVideoFunction)(Movie*);
typedef uint32_t (*FwGetVideoFramesFunction)(Movie*);
typedef const char* (*FwGetVideoFormatFunction)(void*);
typedef int32_t (*FwNextPacketFunction)(Movie*, PacketInfo*);
typedef void (*FwFreePacketFunction)(void*);
typedef int32_t (*FwDecodeVideoFrameFunction)(Movie*, void*, VideoFrameInfo*);
typedef int32_t (*FwDecodeAudioFrameFunction)(Movie*, void*, AudioFrameInfo*);
typedef int32_t (*FwSeekVideoFunction)(Movie*, uint32_t);
typedef void (*FwFlushAudioFunction)(void*);
typedef void (*FwFlushVideoFunction)(void*);

/* The sound of every movie: 22050 stereo frames a second, each of two
 * 16-bit samples, 882 of them (40 ms) in one audio frame. */
enum {
    FW_AUDIO_SAMPLE_RATE = 22050,
    FW_AUDIO_CHANNELS = 2,
    FW_AUDIO_FRAMES_PER_PACKET = 882,
    FW_AUDIO_FRAME_BYTES = FW_AUDIO_FRAMES_PER_PACKET * FW_AUDIO_CHANNELS * 2
};

#ifdef __cplusplus
}
#endif

/* ---------------------------------------------------------------------------
 * Layout pins (LP64)
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
#define FW_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define FW_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

FW_STATIC_ASSERT(sizeof(void*) == 8, "the records are laid out for a 64-bit host");
FW_STATIC_ASSERT(sizeof(FwFileHandle) == 8, "file handle");

FW_STATIC_ASSERT(sizeof(PluginInfo) == 88, "PluginInfo size");
FW_STATIC_ASSERT(offsetof(PluginInfo, capabilities) == 0, "PluginInfo.capabilities");
FW_STATIC_ASSERT(offsetof(PluginInfo, version) == 4, "PluginInfo.version");
FW_STATIC_ASSERT(offsetof(PluginInfo, revision) == 8, "PluginInfo.revision");
FW_STATIC_ASSERT(offsetof(PluginInfo, hostVersion) == 12, "PluginInfo.hostVersion");
FW_STATIC_ASSERT(offsetof(PluginInfo, hostRevision) == 16, "PluginInfo.hostRevision");
FW_STATIC_ASSERT(offsetof(PluginInfo, name) == 24, "PluginInfo.name");
FW_STATIC_ASSERT(offsetof(PluginInfo, moduleName) == 32, "PluginInfo.moduleName");
FW_STATIC_ASSERT(offsetof(PluginInfo, author) == 40, "PluginInfo.author");
FW_STATIC_ASSERT(offsetof(PluginInfo, description) == 48, "PluginInfo.description");
FW_STATIC_ASSERT(offsetof(PluginInfo, licence) == 56, "PluginInfo.licence");
FW_STATIC_ASSERT(offsetof(PluginInfo, url) == 64, "PluginInfo.url");
FW_STATIC_ASSERT(offsetof(PluginInfo, date) == 72, "PluginInfo.date");
FW_STATIC_ASSERT(offsetof(PluginInfo, reserved13) == 80, "PluginInfo.reserved13");
FW_STATIC_ASSERT(offsetof(PluginInfo, reserved14) == 84, "PluginInfo.reserved14");

FW_STATIC_ASSERT(sizeof(HostApi) == 64, "HostApi size");
FW_STATIC_ASSERT(offsetof(HostApi, apiVersion) == 0, "HostApi.apiVersion");
FW_STATIC_ASSERT(offsetof(HostApi, stringServices) == 16, "HostApi.stringServices");
FW_STATIC_ASSERT(offsetof(HostApi, fileServices) == 32, "HostApi.fileServices");
FW_STATIC_ASSERT(offsetof(HostApi, requesterServices) == 56, "HostApi.requesterServices");

FW_STATIC_ASSERT(sizeof(StreamInfo) == 64, "StreamInfo size");
FW_STATIC_ASSERT(offsetof(StreamInfo, width) == 0, "StreamInfo.width");
FW_STATIC_ASSERT(offsetof(StreamInfo, height) == 4, "StreamInfo.height");
FW_STATIC_ASSERT(offsetof(StreamInfo, lengthMs) == 8, "StreamInfo.lengthMs");
FW_STATIC_ASSERT(offsetof(StreamInfo, sampleRate) == 12, "StreamInfo.sampleRate");
FW_STATIC_ASSERT(offsetof(StreamInfo, audioChannels) == 16, "StreamInfo.audioChannels");
FW_STATIC_ASSERT(offsetof(StreamInfo, word5) == 20, "StreamInfo.word5");
FW_STATIC_ASSERT(offsetof(StreamInfo, word6) == 24, "StreamInfo.word6");
FW_STATIC_ASSERT(offsetof(StreamInfo, word7) == 28, "StreamInfo.word7");
FW_STATIC_ASSERT(offsetof(StreamInfo, flags) == 32, "StreamInfo.flags");
FW_STATIC_ASSERT(offsetof(StreamInfo, word9) == 36, "StreamInfo.word9");
FW_STATIC_ASSERT(offsetof(StreamInfo, word10) == 40, "StreamInfo.word10");
FW_STATIC_ASSERT(offsetof(StreamInfo, word12) == 48, "StreamInfo.word12");
FW_STATIC_ASSERT(offsetof(StreamInfo, word13) == 52, "StreamInfo.word13");
FW_STATIC_ASSERT(offsetof(StreamInfo, openArgument) == 56, "StreamInfo.openArgument");

FW_STATIC_ASSERT(sizeof(PacketInfo) == 24, "PacketInfo size");
FW_STATIC_ASSERT(offsetof(PacketInfo, data) == 0, "PacketInfo.data");
FW_STATIC_ASSERT(offsetof(PacketInfo, stream) == 8, "PacketInfo.stream");
FW_STATIC_ASSERT(offsetof(PacketInfo, size) == 12, "PacketInfo.size");
FW_STATIC_ASSERT(offsetof(PacketInfo, time) == 16, "PacketInfo.time");

FW_STATIC_ASSERT(sizeof(VideoFrameInfo) == 40, "VideoFrameInfo size");
FW_STATIC_ASSERT(offsetof(VideoFrameInfo, planes) == 0, "VideoFrameInfo.planes");
FW_STATIC_ASSERT(offsetof(VideoFrameInfo, pitches) == 8, "VideoFrameInfo.pitches");
FW_STATIC_ASSERT(offsetof(VideoFrameInfo, field3) == 16, "VideoFrameInfo.field3");
FW_STATIC_ASSERT(offsetof(VideoFrameInfo, field4) == 20, "VideoFrameInfo.field4");
FW_STATIC_ASSERT(offsetof(VideoFrameInfo, time) == 24, "VideoFrameInfo.time");
FW_STATIC_ASSERT(offsetof(VideoFrameInfo, field6) == 32, "VideoFrameInfo.field6");

FW_STATIC_ASSERT(sizeof(AudioFrameInfo) == 24, "AudioFrameInfo size");
FW_STATIC_ASSERT(offsetof(AudioFrameInfo, buffer) == 0, "AudioFrameInfo.buffer");
FW_STATIC_ASSERT(offsetof(AudioFrameInfo, unused1) == 8, "AudioFrameInfo.unused1");
FW_STATIC_ASSERT(offsetof(AudioFrameInfo, bytesWritten) == 12, "AudioFrameInfo.bytesWritten");
FW_STATIC_ASSERT(offsetof(AudioFrameInfo, filled) == 16, "AudioFrameInfo.filled");

#undef FW_STATIC_ASSERT

#endif /* FLICKWRIGHT_PLUGIN_ABI_H */

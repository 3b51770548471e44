/*
 * Runs the sound sample loader twice over one open input file.
 */
#include "fuzz_loader.h"
#include "resources/sound_sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fwfuzz::RunLoader(data, size, flickwright::LoadSoundSample);
}

/*
 * Runs the backdrop loader twice over one open file of arbitrary bytes.
 */
#include "fuzz_loader.h"
#include "resources/backdrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fwfuzz::RunLoader(data, size, flickwright::LoadBackdrop);
}

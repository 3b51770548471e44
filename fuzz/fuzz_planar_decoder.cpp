// DecodePlanarBody alone: the first bytes choose the picture's shape, the
// rest is the BODY.
#include "fuzz_target.h"
#include "resources/planar_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Small shapes keep each run fast; the shape still reaches every path.
    const int32_t width = (data[0] << 8 | data[1]) % 700;
    const int32_t height = data[2] % 64;
    const int32_t planes = data[3] % 10;
    const int32_t masking = data[4] % 3;
    const int32_t compression = data[5] % 3;
    fwfuzz::HostWithInput(data + 6, size - 6);
    const FwFileHandle file = flickwright::OpenFile(fwfuzz::kInputPath, 0, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    flickwright::DecodePlanarBody(file, static_cast<uint32_t>(size - 6), pixels.data(), width, height, planes, masking,
                                  compression);
    for (uint8_t pixel : pixels) {
        if (planes < 8 && pixel >= (1u << planes)) std::abort();
    }
    flickwright::HostClose(file);
    fwfuzz::CheckNothingLeft();
    return 0;
}

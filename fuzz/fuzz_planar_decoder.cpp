// DecodePlanarBody alone: the first bytes choose the picture's shape, the
// rest is the BODY. Besides the plain decode, a BODY that claims more bytes
// than the file holds is decoded with fresh work buffers and with buffers
// that an earlier BODY left full of 0xFF bytes, as an open keeps them: what
// the short read did not deliver must read as zeros either way.
#include <vector>

#include "fuzz_target.h"
#include "resources/planar_decoder.h"

namespace {

std::vector<uint8_t> Decode(flickwright::PlanarWork& work, const char* path, uint32_t size, int32_t width,
                            int32_t height, int32_t planes, int32_t masking, int32_t compression) {
    const FwFileHandle file = flickwright::OpenFile(path, 0, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    flickwright::DecodePlanarBody(work, nullptr, file, size, pixels.data(), width, height, planes, masking,
                                  compression);
    flickwright::HostClose(file);
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Small shapes keep each run fast; the shape still reaches every path.
    const int32_t width = (data[0] << 8 | data[1]) % 700;
    const int32_t height = data[2] % 64;
    const int32_t planes = data[3] % 10;
    const int32_t masking = data[4] % 3;
    const int32_t compression = data[5] % 3;
    const auto bodySize = static_cast<uint32_t>(size - 6);
    fwtest::MemoryHost& host = fwfuzz::HostWithInput(data + 6, size - 6);
    constexpr uint32_t kMissing = 64;
    host.AddFile("earlier", std::vector<uint8_t>(bodySize + kMissing, 0xFF));

    flickwright::PlanarWork fresh{};
    const std::vector<uint8_t> pixels =
        Decode(fresh, fwfuzz::kInputPath, bodySize, width, height, planes, masking, compression);
    for (uint8_t pixel : pixels) {
        if (planes < 8 && pixel >= (1u << planes)) std::abort();
    }
    flickwright::ReleasePlanarWork(fresh);
    const std::vector<uint8_t> claimed =
        Decode(fresh, fwfuzz::kInputPath, bodySize + kMissing, width, height, planes, masking, compression);
    flickwright::ReleasePlanarWork(fresh);

    flickwright::PlanarWork kept{};
    Decode(kept, "earlier", bodySize + kMissing, width, height, planes, masking, compression);
    if (Decode(kept, fwfuzz::kInputPath, bodySize + kMissing, width, height, planes, masking, compression) !=
        claimed) {
        std::abort();
    }
    flickwright::ReleasePlanarWork(kept);
    fwfuzz::CheckNothingLeft();
    return 0;
}

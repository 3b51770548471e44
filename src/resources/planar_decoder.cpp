#include "resources/planar_decoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

#include "host/host_reader.h"
#include "support/cpu_features.h"
#include "support/limits.h"

#if FW_X86_VECTOR_CODE
#include <immintrin.h>
#endif

namespace flickwright {

namespace {

// Planes at and above this one do not fit a palette index byte.
constexpr int32_t kOutputPlanes = 8;

// Every byte value of one plane row spread over 8 pixels: the pixel of bit
// 7 - i (leftmost first) lands in the lowest bit of byte i of the word.
constexpr std::array<uint64_t, 256> MakeSpreadTable() {
    std::array<uint64_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint64_t word = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            if ((value >> (7 - i) & 1) != 0) word |= uint64_t{1} << (8 * i);
        }
        table[value] = word;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kSpread = MakeSpreadTable();

struct PlaneLayout {
    size_t width;
    size_t height;
    size_t planes;
    size_t rowBytes;
};

// The BODY bytes still to be consumed, as two pointers: the unpacking loops
// run once per run, so they work on raw pointers checked against `end`.
struct SourceBytes {
    const uint8_t* next;
    const uint8_t* end;

    size_t left() const { return static_cast<size_t>(end - next); }
};

// The longest ByteRun1 run, and the block in which runs are stored.
constexpr size_t kLongestRun = 128;
constexpr size_t kRunBlock = 16;

// Room after each plane row in the row buffer. Runs are stored as whole
// 16-byte blocks, and a run may pass the end of its row by up to 127 bytes;
// what lands beyond the row is never read.
constexpr size_t kRowSlack = kPlanarRowSlack;
static_assert(kRowSlack >= kLongestRun - 1 + kRunBlock);

// One 16-byte block, which the compiler keeps in a vector register: most
// runs in painted pictures take one or two, and a copy call per run
// (`rep movs` for a variable length) would cost more than the run.
inline void CopyBlock(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, kRunBlock); }
inline void FillBlock(uint8_t* to, uint8_t value) { std::memset(to, value, kRunBlock); }

// Unpacks one ByteRun1 row into `row`, which has kRowSlack bytes of room
// after its `rowBytes`. Runs that overshoot the row are clipped (their
// excess lands in the slack), but their bytes are still consumed, so the
// next row starts at its own first byte. When the data ends early the rest
// of the row is zero.
//
// Runs are stored in whole blocks, so up to 15 bytes past a run are written
// too; the runs that follow write them again, or they are cleared when the
// data ends before the row is full. A literal is copied in whole blocks
// only when the source holds a whole longest run after its control byte,
// so no block reads past the data.
void UnpackRow(SourceBytes& source, uint8_t* row, size_t rowBytes) {
    // A local copy of the cursor stays in registers; through the reference
    // every run would store it and load it back.
    SourceBytes in = source;
    size_t filled = 0;
    while (filled < rowBytes && in.next != in.end) {
        const int32_t n = static_cast<int8_t>(*in.next++);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            uint8_t* out = row + filled;
            if (in.left() >= kLongestRun) {
                CopyBlock(out, in.next);
                for (size_t i = kRunBlock; i < count; i += kRunBlock) CopyBlock(out + i, in.next + i);
                in.next += count;
                filled += count;
                continue;
            }
            // Near the end of the data: exactly what is there.
            const size_t available = std::min(count, in.left());
            std::memcpy(out, in.next, available);
            in.next += available;
            filled += available;
            if (available < count) break;
            continue;
        }
        if (n == -128) continue;
        if (in.next == in.end) break;
        const size_t count = static_cast<size_t>(1 - n);
        const uint8_t value = *in.next++;
        uint8_t* out = row + filled;
        FillBlock(out, value);
        for (size_t i = kRunBlock; i < count; i += kRunBlock) FillBlock(out + i, value);
        filled += count;
    }
    if (filled < rowBytes) std::memset(row + filled, 0, rowBytes - filled);
    source = in;
}

// Consumes one ByteRun1 row whose bytes nothing reads (a mask row, or a
// plane that does not reach the output).
void SkipPackedRow(SourceBytes& source, size_t rowBytes) {
    size_t filled = 0;
    while (filled < rowBytes && source.next != source.end) {
        const int32_t n = static_cast<int8_t>(*source.next++);
        if (n >= 0) {
            source.next += std::min(static_cast<size_t>(n) + 1, source.left());
            filled += static_cast<size_t>(n) + 1;
        } else if (n != -128) {
            if (source.next == source.end) return;
            ++source.next;
            filled += static_cast<size_t>(1 - n);
        }
    }
}

// Copies one raw row; what a row cut short by the end of the data lacks is
// zero.
void CopyRow(SourceBytes& source, uint8_t* row, size_t rowBytes) {
    const size_t available = std::min(rowBytes, source.left());
    std::memcpy(row, source.next, available);
    std::memset(row + available, 0, rowBytes - available);
    source.next += available;
}

// ORs 8 pixel bytes of `word`, lowest byte first, into `out`.
inline void OrEightPixels(uint8_t* out, uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t existing;
        std::memcpy(&existing, out, sizeof existing);
        existing |= word;
        std::memcpy(out, &existing, sizeof existing);
    } else {
        for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(out[i] | word >> (8 * i));
    }
}

// The 8 pixels of byte `index` of every plane row, in one register: each
// plane's byte is spread by table and shifted to its bit.
template <size_t kPlanes, size_t... kPlane>
inline uint64_t GatherPixels(const uint8_t* const* planeRows, size_t index, std::index_sequence<kPlane...>) {
    return ((kSpread[planeRows[kPlane][index]] << kPlane) | ...);
}

// Palette indices of one picture row from its plane rows, from byte
// `firstByte` of the rows on. The plane count is a template argument so that
// the loop over planes unrolls into straight code; the row pointers are
// copied to a local array first, since a store through `out` could otherwise
// alias them and force a reload every 8 pixels. The columns of the partly
// used last byte come after the loop.
template <size_t kPlanes>
void ConvertColumns(const uint8_t* const* planeRowsIn, size_t firstByte, size_t width, uint8_t* out) {
    std::array<const uint8_t*, kPlanes> planeRows;
    std::copy_n(planeRowsIn, kPlanes, planeRows.begin());
    const size_t wholeBytes = width / 8;
    for (size_t i = firstByte; i < wholeBytes; ++i) {
        OrEightPixels(out + 8 * i, GatherPixels<kPlanes>(planeRows.data(), i, std::make_index_sequence<kPlanes>()));
    }
    const size_t tail = width % 8;
    if (tail == 0) return;
    const uint64_t word = GatherPixels<kPlanes>(planeRows.data(), wholeBytes, std::make_index_sequence<kPlanes>());
    for (size_t i = 0; i < tail; ++i) {
        out[8 * wholeBytes + i] = static_cast<uint8_t>(out[8 * wholeBytes + i] | word >> (8 * i));
    }
}

using ConvertRowFunction = void (*)(const uint8_t* const*, size_t, uint8_t*);

template <template <size_t> class Converter>
constexpr std::array<ConvertRowFunction, kOutputPlanes> ConvertersOf() {
    return {Converter<1>::Row, Converter<2>::Row, Converter<3>::Row, Converter<4>::Row,
            Converter<5>::Row, Converter<6>::Row, Converter<7>::Row, Converter<8>::Row};
}

template <size_t kPlanes>
struct ScalarConverter {
    static void Row(const uint8_t* const* planeRows, size_t width, uint8_t* out) {
        ConvertColumns<kPlanes>(planeRows, 0, width, out);
    }
};

#if FW_X86_VECTOR_CODE
// 32 pixels at a time in AVX2 registers: each plane's 4 bytes are spread so
// that every pixel's byte holds its plane byte, masked to the pixel's bit and
// compared, which gives 0xFF where the bit is set. Going from the highest
// plane down, `acc + acc - set` shifts the bits gathered so far up by one
// and adds the new one. The last bytes of a row go the scalar way.
template <size_t kPlanes>
struct Avx2Converter {
    __attribute__((target("avx2"))) static void Row(const uint8_t* const* planeRows, size_t width, uint8_t* out) {
        const size_t groups = width / 32;
        const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                                2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bits = _mm256_set1_epi64x(static_cast<int64_t>(0x0102040810204080));
        std::array<const uint8_t*, kPlanes> rows;
        std::copy_n(planeRows, kPlanes, rows.begin());
        for (size_t g = 0; g < groups; ++g) {
            __m256i acc = _mm256_setzero_si256();
            for (size_t p = kPlanes; p-- > 0;) {
                uint32_t planeBytes;
                std::memcpy(&planeBytes, rows[p] + 4 * g, sizeof planeBytes);
                const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int32_t>(planeBytes)), spread);
                const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bits), bits);
                acc = _mm256_sub_epi8(_mm256_add_epi8(acc, acc), set);
            }
            auto* target = reinterpret_cast<__m256i*>(out + 32 * g);
            _mm256_storeu_si256(target, _mm256_or_si256(_mm256_loadu_si256(target), acc));
        }
        ConvertColumns<kPlanes>(planeRows, 4 * groups, width, out);
    }
};
#endif

// The converters for 1 to 8 planes, the AVX2 ones where the processor has it.
const std::array<ConvertRowFunction, kOutputPlanes>& Converters() {
    static constexpr std::array<ConvertRowFunction, kOutputPlanes> kScalar = ConvertersOf<ScalarConverter>();
#if FW_X86_VECTOR_CODE
    static constexpr std::array<ConvertRowFunction, kOutputPlanes> kAvx2 = ConvertersOf<Avx2Converter>();
    if (ProcessorHasAvx2()) return kAvx2;
#endif
    return kScalar;
}

ConvertRowFunction ConverterFor(size_t planes) { return Converters()[std::min<size_t>(planes, kOutputPlanes) - 1]; }

// A raw plane row: converted where it lies in the source when the data
// holds all of it, else copied into `planeRow` with zeros for the missing
// bytes.
const uint8_t* TakeRawRow(SourceBytes& source, uint8_t* planeRow, size_t rowBytes) {
    if (source.left() >= rowBytes) {
        const uint8_t* row = source.next;
        source.next += rowBytes;
        return row;
    }
    CopyRow(source, planeRow, rowBytes);
    return planeRow;
}

// The destination is usually a fresh block whose pages the system maps on
// first touch. The conversion reads each pixel before it writes it, and a
// read of an untouched page maps a shared page of zeros that the write then
// has to replace: two page faults where one will do. So each page of a
// destination row is touched first by a write that changes nothing.
class PageToucher {
public:
    explicit PageToucher(uint8_t* start) noexcept : next_(reinterpret_cast<uintptr_t>(start)) {}

    // Touches every page not yet touched that holds a byte before `end`.
    void TouchBefore(const uint8_t* end) noexcept {
        const auto limit = reinterpret_cast<uintptr_t>(end);
        while (next_ < limit) {
            std::atomic_ref<uint8_t>(*reinterpret_cast<uint8_t*>(next_)).fetch_or(0, std::memory_order_relaxed);
            next_ = (next_ | (kPageBytes - 1)) + 1;
        }
    }

private:
    static constexpr uintptr_t kPageBytes = 4096;
    uintptr_t next_;
};

// Unpacks the BODY and turns it into palette indices one picture row at a
// time, so that the row's plane bytes are converted while they are still in
// the cache; the row buffer holds the plane rows of one picture row, each
// `rowStride` bytes apart. Rows of planes 8 and above and mask rows are
// consumed without being stored, as nothing reads them. The work ends with
// the data: the picture rows after it stay zero, so a BODY that ends early
// costs no more than its bytes, whatever the picture's size and planes.
void DecodeRows(SourceBytes source, uint8_t* rowBuffer, size_t rowStride, const PlaneLayout& layout, bool withMask,
                bool compressed, uint8_t* destination) {
    const size_t outputPlanes = std::min<size_t>(layout.planes, kOutputPlanes);
    // Without a plane that reaches the output every pixel stays 0.
    if (layout.rowBytes == 0 || outputPlanes == 0) return;
    const ConvertRowFunction convert = ConverterFor(outputPlanes);
    const size_t passedRows = layout.planes - outputPlanes + (withMask ? 1 : 0);
    std::array<const uint8_t*, kOutputPlanes> planeRows{};
    PageToucher pages(destination);
    for (size_t r = 0; r < layout.height && source.next != source.end; ++r) {
        for (size_t p = 0; p < outputPlanes; ++p) {
            uint8_t* row = rowBuffer + p * rowStride;
            if (compressed) {
                UnpackRow(source, row, layout.rowBytes);
                planeRows[p] = row;
            } else {
                planeRows[p] = TakeRawRow(source, row, layout.rowBytes);
            }
        }
        if (compressed) {
            for (size_t i = 0; i < passedRows && source.next != source.end; ++i) SkipPackedRow(source, layout.rowBytes);
        } else {
            source.next += std::min(passedRows * layout.rowBytes, source.left());
        }
        uint8_t* out = destination + r * layout.width;
        pages.TouchBefore(out + layout.width);
        convert(planeRows.data(), layout.width, out);
    }
}

size_t NonNegative(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

// A source block larger than this is released after its picture instead of
// kept: clearing what its Read may have written, for the next picture,
// would cost as much as the block, where a fresh block from the allocator
// costs only the pages that are used. A BODY whose size claims far more
// bytes than its file holds then stays as cheap as a short one.
constexpr size_t kLargestKeptSource = size_t{1} << 20;

}  // namespace

void ReleasePlanarWork(PlanarWork& work) noexcept {
    ReleaseWorkBlock(work.source);
    ReleaseWorkBlock(work.rows);
    work = {};
}

int32_t DecodePlanarBody(PlanarWork& work, AllocationBudget* budget, FwFileHandle file, uint32_t size,
                         uint8_t* destination, int32_t width, int32_t height, int32_t planes, int32_t masking,
                         int32_t compression) noexcept {
    // Negative sizes cannot come from a file's 16-bit fields; they count as
    // an empty picture.
    PlaneLayout layout{NonNegative(width), NonNegative(height), NonNegative(planes), 0};
    layout.rowBytes = (layout.width + 15) / 16 * 2;
    // A picture larger than the cap counts as a failed allocation, and so
    // does one whose planes, all of them stored, would not fit in one block
    // (planes × height × row bytes): the decoder stores only one picture row
    // of the planes that reach the output, but the pictures it accepts stay
    // those of a decoder that stores them all.
    if (!PictureAreaFits(layout.width, layout.height)) return 0;
    if (!CheckedBytes(layout.planes, layout.height, layout.rowBytes)) return 0;

    // A new block comes zero-filled; a kept one may hold an earlier BODY.
    if (work.source.data == nullptr || work.source.size < size) work.sourceDirty = 0;
    if (!ReserveWorkBlock(work.source, size, budget)) return 0;
    const size_t rowStride = layout.rowBytes + kRowSlack;
    if (!ReserveWorkBlock(work.rows, PlanarRowBufferBytes(layout.width, layout.planes), budget)) return 0;

    // One Read for the whole BODY. How many bytes it delivers is not
    // known, so what an earlier Read may have left where this one asks is
    // cleared first: a short read leaves zeros, as in a fresh block.
    uint8_t* source = work.source.data;
    std::memset(source, 0, std::min<size_t>(size, work.sourceDirty));
    work.sourceDirty = std::max<size_t>(work.sourceDirty, size);
    HostReader(file).ReadBytes(source, size);
    DecodeRows({source, source + size}, work.rows.data, rowStride, layout, masking == 1, compression != 0,
               destination);

    if (work.source.size > kLargestKeptSource) {
        ReleaseWorkBlock(work.source);
        work.sourceDirty = 0;
    }
    return 1;
}

}  // namespace flickwright

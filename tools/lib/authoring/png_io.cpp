/*
 * Moves PNG data between byte vectors and PngImage through libpng callbacks that read from or
 * append to memory instead of a file. Each direction has a public function that creates the libpng
 * structs, runs a helper holding the setjmp, and destroys the structs whether it worked or not. A
 * state struct in the public function links the two: the callbacks reach it through libpng's
 * pointers, and an error message stored there survives the jump. Bad input ends in a false result,
 * while a failed write throws.
 */
#include "authoring/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace flickwright::authoring {

namespace {

// Everything a decode touches lives here, outside the frame that calls
// setjmp, so that nothing is lost when libpng jumps back on an error.
struct ReadState {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
    PngImage* image = nullptr;
    // libpng wants one pointer per row; these point into the pixel vector of `image`, which must
    // not be resized while they are in use.
    std::vector<png_bytep> rows;
    std::string error;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap; png_error does not return,
    // so a short read copies nothing.
    if (count > state->bytes.size() - state->offset) png_error(png, "the file ends inside the picture");
    std::memcpy(out, state->bytes.data() + state->offset, count);
    state->offset += count;
}

// The message is stored before the jump, which resumes at the setjmp in Decode and makes it return
// false. libpng requires that an error handler does not return.
void KeepError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    state->error = message;
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Pictures larger than these are refused before any pixel memory is taken;
// the movie's own caps are far below them (a sheet of cels may be larger
// than any one picture of a movie).
constexpr png_uint_32 kLargestSide = 65535;
// 8192 × 8192 pixels is exactly this area and still passes; as RGBA it takes 256 MiB.
constexpr uint64_t kLargestArea = uint64_t{1} << 26;

bool Decode(png_structp png, png_infop info, ReadState& state) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &state, ReadFromMemory);
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    if (uint64_t{width} * height > kLargestArea) png_error(png, "the picture is larger than 64 Mi pixels");
    PngImage& image = *state.image;
    image.width = width;
    image.height = height;
    image.indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        // Spreads 1, 2 and 4-bit indices to one byte each without changing their values.
        png_set_packing(png);
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) != 0) {
            for (int i = 0; i < entries; ++i)
                image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    } else {
        // Together these bring greyscale, 16-bit and tRNS pictures to 4 bytes a pixel; alpha 0xFF
        // is added only where the picture has none.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Has to follow the png_set calls, so that the row size describes the converted rows: a 2-bit
    // palette row 5 pixels wide takes 2 bytes in the file but 5 here.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t>& pixels = image.indexed ? image.indices : image.rgba;
    pixels.assign(rowBytes * height, 0);
    state.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state.rows[y] = pixels.data() + rowBytes * y;
    png_read_image(png, state.rows.data());
    // Reads on to the end chunk, so a file cut off right after its pixels is refused too.
    png_read_end(png, nullptr);
    return true;
}

struct WriteState {
    const PngImage* image = nullptr;
    bool transparentZero = false;
    std::vector<uint8_t> out;
    std::vector<png_color> palette;
    std::string error;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->out.insert(state->out.end(), data, data + count);
}

void KeepWriteError(png_structp png, png_const_charp message) {
    static_cast<WriteState*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

bool Encode(png_structp png, png_infop info, WriteState& state) {
    if (setjmp(png_jmpbuf(png))) return false;
    const PngImage& image = *state.image;
    png_set_write_fn(png, &state, WriteToMemory, nullptr);
    png_set_IHDR(png, info, image.width, image.height, 8, image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    static const png_byte kTransparent = 0;
    if (image.indexed) {
        for (const Rgb& color : image.palette) state.palette.push_back({color[0], color[1], color[2]});
        png_set_PLTE(png, info, state.palette.data(), static_cast<int>(state.palette.size()));
        // A list of one alpha value covers entry 0 alone; palette entries beyond the list stay
        // opaque.
        if (state.transparentZero) png_set_tRNS(png, info, &kTransparent, 1, nullptr);
    }
    png_write_info(png, info);
    const std::vector<uint8_t>& pixels = image.indexed ? image.indices : image.rgba;
    // Rows are read straight from the chosen vector, which must hold this many bytes times the
    // height.
    const size_t rowBytes = size_t{image.width} * (image.indexed ? 1 : 4);
    for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, pixels.data() + rowBytes * y);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(std::span<const uint8_t> bytes, PngImage& image, std::string& error) {
    ReadState state{.bytes = bytes, .image = &image};
    image = {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, KeepError, IgnoreWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    const bool decoded = info != nullptr && Decode(png, info, state);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        error = state.error.empty() ? "libpng cannot start" : state.error;
        // Drops a partly decoded picture, so that a failed read leaves the image empty.
        image = {};
    }
    return decoded;
}

// Writing only ever sees images this program made, so a libpng error is a
// fault of the program.
std::vector<uint8_t> WritePng(const PngImage& image, bool transparentZero) {
    WriteState state{.image = &image, .transparentZero = transparentZero};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, KeepWriteError, IgnoreWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    const bool encoded = info != nullptr && Encode(png, info, state);
    png_destroy_write_struct(&png, &info);
    if (!encoded) throw std::logic_error("libpng cannot write the picture: " + state.error);
    // A member of a local is not moved by a plain return; without std::move the whole file would
    // be copied.
    return std::move(state.out);
}

}  // namespace flickwright::authoring

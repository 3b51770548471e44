/*
 * Turns pictures into palette PNG files, either one still or one numbered file per picture. Each
 * picture is scaled into scaled_, reduced to indices and a palette in indexed_, and encoded by
 * libpng into an OutputFile. A still waits for Commit, while numbered files are committed one by
 * one and listed in written_ so that Abandon can remove them. Open must succeed before a picture
 * is given, since it sets up the scaler and its buffer.
 */
#include "player/png_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>

#include <png.h>

namespace flickwright::player {

namespace {

constexpr int kMaxPatternWidth = 9;

struct PngWriting {
    files::OutputFile* output = nullptr;
    const IndexedPicture* picture = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    char error[256] = {};
};

// libpng does not allow an error handler to return, so this one jumps to the setjmp in EncodePng.
// The message is copied first, cut to 255 characters, for WritePicture to report.
void OnPngError(png_structp png, png_const_charp message) {
    auto* writing = static_cast<PngWriting*>(png_get_error_ptr(png));
    snprintf(writing->error, sizeof writing->error, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's write callback has no result, so a failed write becomes a png_error, which leaves
// through OnPngError.
void WritePngBytes(png_structp png, png_bytep bytes, png_size_t size) {
    auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
    if (!writing->output->Write(bytes, size)) png_error(png, "cannot write the file");
}

// Does nothing, but must be given: with a null flush function libpng uses its own, which takes the
// io pointer for a FILE.
void FlushPngBytes(png_structp) {}

// libpng reports errors by a long jump, so everything between its setjmp and
// the jump lives in plain records that need no destructor.
bool EncodePng(PngWriting& writing) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error lands here a second time with a nonzero value, so this one branch
    // frees both records for every failure below.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &writing, WritePngBytes, FlushPngBytes);
    png_set_IHDR(png, info, writing.width, writing.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256] = {};
    const IndexedPicture& picture = *writing.picture;
    // Colours are 0x00RRGGBB words and each cast keeps the low eight bits: 0x00FF8000 gives red
    // 255, green 128, blue 0. The array has room because IndexPicture refuses a picture of more
    // than 256 colours.
    for (uint32_t i = 0; i < picture.colorCount; ++i) {
        palette[i].red = static_cast<png_byte>(picture.colors[i] >> 16);
        palette[i].green = static_cast<png_byte>(picture.colors[i] >> 8);
        palette[i].blue = static_cast<png_byte>(picture.colors[i]);
    }
    png_set_PLTE(png, info, palette, static_cast<int>(picture.colorCount));
    png_write_info(png, info);
    for (uint32_t row = 0; row < writing.height; ++row) {
        png_write_row(png, picture.indices.data() + size_t{row} * writing.width);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

// Characters go to prefix until the conversion is met and to suffix after it. An empty result with
// an empty error means there was no conversion; with a filled error, a bad one. "f%05d.png" gives
// prefix "f", width 5, zero padding and suffix ".png".
std::optional<FramePattern> ParseFramePattern(std::string_view text, std::string& error) {
    FramePattern pattern;
    bool found = false;
    std::string* part = &pattern.prefix;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            part->push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            part->push_back('%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        const bool zero = j < text.size() && text[j] == '0';
        if (zero) ++j;
        int width = 0;
        // Stops as soon as the width exceeds 9, so a long run of digits cannot overflow: "%123d"
        // ends at 12 and is refused below.
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9' && width <= kMaxPatternWidth; ++j) {
            width = width * 10 + (text[j] - '0');
        }
        // found refuses a second conversion, and the length test must come before text[j] is read,
        // as in a text ending in "%5". "%0d" is refused because its zero leaves no width.
        if (found || j >= text.size() || text[j] != 'd' || width > kMaxPatternWidth || (zero && width == 0)) {
            error = "a picture name takes one %d, %0Nd or %Nd (N from 1 to 9), not \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        found = true;
        pattern.zeroPadded = zero;
        pattern.width = width;
        part = &pattern.suffix;
        i = j;
    }
    error.clear();
    if (!found) return std::nullopt;
    return pattern;
}

// The width is a minimum, never a cut: with width 5 and zero padding 42 becomes "00042", while
// 123456 keeps its six digits.
std::string NameFrame(const FramePattern& pattern, uint64_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < static_cast<size_t>(pattern.width)) {
        digits.insert(0, static_cast<size_t>(pattern.width) - digits.size(), pattern.zeroPadded ? '0' : ' ');
    }
    return pattern.prefix + digits + pattern.suffix;
}

FramePattern DirectoryFramePattern(const std::string& directory) {
    const bool slash = !directory.empty() && directory.back() == '/';
    return {.prefix = directory + (slash ? "" : "/"), .suffix = ".png", .width = 6, .zeroPadded = true};
}

PngSink::PngSink(std::string path, PngSettings settings) : path_(std::move(path)), settings_(settings) {}

PngSink::PngSink(FramePattern pattern, PngSettings settings) : pattern_(std::move(pattern)), settings_(settings) {}

// Without leave to replace, every name the run will write is checked before
// the first is made, so that a refusal leaves nothing behind.
bool PngSink::CheckFrameNames(uint64_t count) {
    if (settings_.existing == files::ExistingFile::kReplace) return true;
    for (uint64_t number = 1; number <= count; ++number) {
        const std::string name = NameFrame(*pattern_, number);
        // lstat does not follow links, so a symbolic link that leads nowhere also counts as an
        // existing name.
        struct stat status {};
        if (lstat(name.c_str(), &status) == 0) return FailOpen(Quoted(name) + " exists; give -y to replace it");
    }
    return true;
}

bool PngSink::Open(const StreamDescription& stream) {
    const auto size = ScalePictureSize({stream.width, stream.height}, settings_.scale, settings_.aspect);
    if (!size) return FailOpen("the scaled picture would be larger than " + std::to_string(kMaxScaledSide) + " pixels a side");
    scaler_ = PictureScaler({stream.width, stream.height}, *size);
    // Sized once for all pictures; the product is formed in size_t so that it does not wrap at 32
    // bits.
    scaled_.assign(size_t{size->width} * size->height, 0);
    if (pattern_) return CheckFrameNames(stream.videoPackets);
    std::string error;
    output_ = files::OutputFile::Create(path_, settings_.existing, error);
    return output_ != nullptr || FailOpen(error);
}

bool PngSink::WritePicture(const Picture& picture, files::OutputFile& output) {
    scaler_.Scale(picture, scaled_.data(), scaler_.output().width);
    if (!IndexPicture(scaled_, indexed_)) return FailOpen("a picture has more than 256 colours");
    PngWriting writing;
    writing.output = &output;
    writing.picture = &indexed_;
    writing.width = scaler_.output().width;
    writing.height = scaler_.output().height;
    std::string error;
    const bool encoded = EncodePng(writing);
    // Finish runs also after a failed encoding, so that the file's own reason, if there is one,
    // goes before libpng's message.
    if (!output.Finish(error) || !encoded) {
        if (error.empty()) error = "cannot write " + Quoted(output.path()) + ": " + writing.error;
        return FailOpen(error);
    }
    return true;
}

// A still ends the run with kDone after its first picture and leaves the file open for Commit.
// With a pattern, each file is created, encoded and committed here, and its name enters written_
// only once it is in place. The file number is the picture's index plus one, so index 0 gives
// number 1.
SinkStatus PngSink::TakePicture(const Picture& picture) {
    if (!pattern_) {
        if (!WritePicture(picture, *output_)) return SinkStatus::kFailed;
        wroteStill_ = true;
        return SinkStatus::kDone;
    }
    std::string error;
    output_ = files::OutputFile::Create(NameFrame(*pattern_, picture.index + 1), settings_.existing, error);
    if (!output_) return Fail(error);
    if (!WritePicture(picture, *output_)) return SinkStatus::kFailed;
    if (!output_->Commit(error)) return Fail(error);
    written_.push_back(output_->path());
    output_.reset();
    return SinkStatus::kContinue;
}

bool PngSink::Finish() {
    if (!pattern_ && !wroteStill_) return FailOpen("no picture to write");
    return true;
}

bool PngSink::Commit() {
    if (pattern_) return true;
    std::string error;
    return output_->Commit(error) || FailOpen(error);
}

// The file in progress is given up first, then the frames already committed are removed. Clearing
// the list keeps a second call from unlinking the same names again.
void PngSink::Abandon() {
    if (output_) output_->Abandon();
    for (const std::string& name : written_) unlink(name.c_str());
    written_.clear();
}

}  // namespace flickwright::player

// flickmake unpack on arbitrary bytes, as it meets a movie: the bytes are
// the movie file, opened with the plugin's own code through the inspection
// library as unpack opens it (here without linked files), and only a movie
// that opens is taken apart. What it describes must build again: a fault
// there is a fault of unpack, and stops the run.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "authoring/description.h"
#include "authoring/movie_builder.h"
#include "authoring/movie_unpacker.h"
#include "authoring/source_files.h"
#include "inspect/inspection.h"
#include "posix_host/posix_host.h"

namespace {

namespace authoring = flickwright::authoring;
namespace inspect = flickwright::inspect;

// The file each input is written to, the same one every time, so that the
// host meets one named file however long the run; removed at the end.
class InputFile {
public:
    InputFile() {
        const char* base = getenv("TMPDIR");
        path_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz_unpack.XXXXXX";
        const int descriptor = mkstemp(path_.data());
        if (descriptor < 0) {
            std::perror("fuzz_unpack: mkstemp");
            std::abort();
        }
        close(descriptor);
    }
    ~InputFile() { unlink(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Write(const uint8_t* data, size_t size) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush()) std::abort();
        return path_;
    }

private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputFile input;
    const std::string& movie = input.Write(data, size);
    const inspect::Inspection contents = inspect::InspectMovie(movie, {}, inspect::Contents::kKept);
    if (flickwright::posix_host::OpenFileCount() != 0) {
        std::fputs("the inspection left a file open\n", stderr);
        std::abort();
    }
    if (!contents.opened) return 0;
    authoring::UnpackedMovie unpacked;
    try {
        unpacked = authoring::UnpackMovie({data, size}, "fuzz.flick", contents);
    } catch (const authoring::AuthoringError&) {
        return 0;
    }
    authoring::MemorySourceFiles files;
    for (const authoring::UnpackedFile& file : unpacked.files) files.Add(file.path, file.bytes);
    authoring::Warnings warnings;
    try {
        const authoring::Description description = authoring::ReadDescription(unpacked.description, "fuzz.toml", warnings);
        authoring::BuildMovie(description, files, authoring::ResourceLayout::kEmbedded, warnings);
    } catch (const authoring::AuthoringError& error) {
        std::fprintf(stderr, "an unpacked movie does not build: %s\n", error.what());
        std::abort();
    }
    return 0;
}

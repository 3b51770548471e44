// One resource loader alone on arbitrary bytes, then the teardown.
#pragma once

#include "fuzz_target.h"

namespace fwfuzz {

template <typename Loader>
int RunLoader(const uint8_t* data, size_t size, Loader load) {
    HostWithInput(data, size);
    flickwright::Movie* movie = flickwright::AllocateMovie();
    const FwFileHandle file = flickwright::OpenFile(kInputPath, 0, 0);
    load(*movie, file);
    // Two in a row, as in a movie: the second starts where the first stopped.
    load(*movie, file);
    flickwright::HostClose(file);
    flickwright::CloseVideo(movie);
    CheckNothingLeft();
    return 0;
}

}  // namespace fwfuzz

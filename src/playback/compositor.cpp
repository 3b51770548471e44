#include "playback/compositor.h"

namespace flickwright {

int32_t DecodeVideoFrame(Movie&, const void*, VideoFrameInfo&) noexcept { return 0; }

}  // namespace flickwright

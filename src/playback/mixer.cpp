#include "playback/mixer.h"

namespace flickwright {

int32_t DecodeAudioFrame(Movie&, const void*, AudioFrameInfo&) noexcept { return 0; }

}  // namespace flickwright

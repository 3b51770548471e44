// Frame rendering, frame lookup and mixing.
#include "suite.h"

namespace fwbench {

void RegisterPlaybackBenchmarks() {}

}  // namespace fwbench

// Opening a large movie and playing a whole one.
#include "suite.h"

namespace fwbench {

void RegisterMovieBenchmarks() {}

}  // namespace fwbench

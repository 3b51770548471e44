// FIXME: placeholder until the cel set loader lands; remove this file then.
#include "resources/cel_set.h"

namespace flickwright {

int32_t LoadCelSet(Movie&, FwFileHandle) noexcept { return 0; }

}  // namespace flickwright

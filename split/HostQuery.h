#pragma once
// The split's queries load their packets through the host data module's one query helper.
#include "host/HostQuery.h"

namespace split {

using ::LoadQuery;

}  // namespace split

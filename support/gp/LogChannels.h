#pragma once
// The general-purpose library's log channels.
#include "support/symbol/symbol.h"

namespace QX::GP::logging {

extern qx::symbol general;           // "gp"
extern qx::symbol resource_tracker;  // "gp.resource.tracker"

} // namespace QX::GP::logging

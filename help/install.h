// Enters context help in the registry: HELPDEV, which the desk binds to F1, the help
// viewer's callback EDITFUNC, the printout's page heading HELP_HEAD and GETCOLOR.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::help {

void install(runtime::Registry& registry);

}  // namespace vortel::help

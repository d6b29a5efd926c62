/*
 * Fills the caller's registry by handing it to the install functions of eight modules in turn,
 * toolkit first and help last; nothing is kept here between calls.
 */
#include "app/modules.h"

#include "calculator/install.h"
#include "calendar/install.h"
#include "datafiles/install.h"
#include "help/install.h"
#include "notepad/install.h"
#include "phone/install.h"
#include "shell/install.h"
#include "toolkit/install.h"

namespace vortel::app {

void install_all(runtime::Registry& registry) {
  toolkit::install(registry);
  shell::install(registry);
  datafiles::install(registry);
  notepad::install(registry);
  calculator::install(registry);
  phone::install(registry);
  calendar::install(registry);
  help::install(registry);
}

}  // namespace vortel::app

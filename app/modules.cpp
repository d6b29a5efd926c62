#include "app/modules.h"

#include "shell/install.h"
#include "toolkit/install.h"

#ifdef VORTEL_WITH_DATAFILES
#include "datafiles/install.h"
#endif
#ifdef VORTEL_WITH_NOTEPAD
#include "notepad/install.h"
#endif
#ifdef VORTEL_WITH_CALCULATOR
#include "calculator/install.h"
#endif
#ifdef VORTEL_WITH_PHONE
#include "phone/install.h"
#endif
#ifdef VORTEL_WITH_CALENDAR
#include "calendar/install.h"
#endif
#ifdef VORTEL_WITH_HELP
#include "help/install.h"
#endif

namespace vortel::app {

void install_all(runtime::Registry& registry) {
  toolkit::install(registry);
  shell::install(registry);
  // The data-file module (Query / Update files, Create a File) is installed here once its
  // target exists; app/CMakeLists.txt defines VORTEL_WITH_DATAFILES then.
#ifdef VORTEL_WITH_DATAFILES
  datafiles::install(registry);
#endif
  // The accessories: notepad, calculator, phone directory, calendar and help.
#ifdef VORTEL_WITH_NOTEPAD
  notepad::install(registry);
#endif
#ifdef VORTEL_WITH_CALCULATOR
  calculator::install(registry);
#endif
#ifdef VORTEL_WITH_PHONE
  phone::install(registry);
#endif
#ifdef VORTEL_WITH_CALENDAR
  calendar::install(registry);
#endif
#ifdef VORTEL_WITH_HELP
  help::install(registry);
#endif
}

}  // namespace vortel::app

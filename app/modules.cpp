#include "app/modules.h"

#include "shell/install.h"
#include "toolkit/install.h"

#ifdef VORTEL_WITH_DATAFILES
#include "datafiles/install.h"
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
  // The accessories (notepad, calculator, phone directory, calendar, help) go here, one
  // install call each, as their modules arrive.
}

}  // namespace vortel::app

// Contacts and appointments between the desk and a real CardDAV/CalDAV server: Radicale on
// 127.0.0.1, vdirsyncer between it and two vdirs, vortel-db sync between the vdirs and the
// desk's tables, the desk in tmux, khard and khal reading the same vdirs. The steps and their checks are in
// tests/interop/dav_sync.py, which starts and stops its own server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

bool installed(const std::string& program) {
  int status = -1;
  try {
    run_command({"/bin/sh", "-c", "command -v " + program}, &status);
  } catch (const std::exception&) {
    return false;
  }
  return status == 0;
}

TEST(SyncServerEndToEnd, ContactsAndAppointmentsTravelBetweenTheDeskAndADavServer) {
  for (const char* program : {"radicale", "vdirsyncer", "khard", "khal", "tmux"})
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
  const char* source = std::getenv("VORTEL_SOURCE_DIR");
  const std::string script =
      (source != nullptr ? std::filesystem::path(source)
                         : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()) /
      "tests/interop/dav_sync.py";
  TempDir dir;
  int status = -1;
  const std::string out =
      run_command({"/usr/bin/python3", script, program_path("vortel"), program_path("vortel-db"),
                   dir.path()},
                  &status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace vortel::testing

// Two desks on one new directory, started at the same instant, each opening the phone
// directory, the calendar and help straight away: every table they make goes through work
// tables of a station's own, so neither desk ever ends, and what they leave is whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/env.h"
#include "platform/files/work_files.h"
#include "shell/top_level.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

// The exit status of a desk's process: the script ran out with the desk still running.
constexpr int kRunning = 0;
constexpr int kEnded = 1;

// A desk in a child process: it waits for the word on `go`, then runs the whole desk in
// `dir` on the keys given. Its exit status says whether the desk was still running.
pid_t start_desk(const std::string& dir, int go, const std::vector<std::string_view>& keys) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 3;
  try {
    testing::Scenario sc(testing::whole_desk());
    if (::chdir(dir.c_str()) != 0) ::_exit(4);
    for (std::string_view k : keys) sc.keys({k});
    char word = 0;
    if (::read(go, &word, 1) != 1) ::_exit(5);
    shell::DeskEnd end;
    const bool ended = sc.run([&](runtime::Runtime& rt) { end = shell::run_desk(rt); });
    status = ended && end.exit_status != 0 ? kEnded : kRunning;
    if (status == kEnded) std::fprintf(stderr, "the desk ended: %s\n", end.failure.c_str());
  } catch (...) {
    status = 3;
  }
  ::_exit(status);
}

TEST(TwoDesks, StartingTogetherAndOpeningTheAccessoriesAtOnceNeverEndsEither) {
  const std::vector<std::string_view> keys = {"F7", "Esc", "F8", "Esc", "F1", "Esc"};
  constexpr int kRounds = 100;
  int ended = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::TempDir dir;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = start_desk(dir.path(), go[0], keys);
    const pid_t second = start_desk(dir.path(), go[0], keys);
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "..", 2), 2);
    ::close(go[1]);
    for (pid_t pid : {first, second}) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), kRunning);
      if (WEXITSTATUS(status) != kRunning) ++ended;
    }
    // Both gone: no work file is left, and nothing holds a claim.
    auto left = files::leftover_work_files(files::Env::posix(), dir.path());
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty()) << (*left)[0];
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".LCK") << e.path();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path()) / "phone.dbf"));
    if (ended > 3) break;  // failing already: no need for all the rounds
  }
  EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace vortel::reliability

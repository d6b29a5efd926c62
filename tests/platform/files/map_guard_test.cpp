// A file shortened by another program while we read it through a mapping: the read goes
// on over zeros and the mapping says it was torn, instead of the process ending with
// SIGBUS. A SIGBUS outside our mappings still ends the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/env.h"
#include "tests/support/temp_dir.h"

namespace vortel::files {
namespace {

using testing::TempDir;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 23);
  return s;
}

// Shortens the file through a descriptor of its own, as another program would.
void cut(const std::string& path, std::size_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST(MapGuard, ATornMappingReadsZerosPastTheNewEndOnEveryThread) {
  TempDir dir;
  const std::string bytes = pattern(16 * kPage + 100);
  dir.write("t.dbf", bytes);
  auto file = Env::posix().open(dir.file("t.dbf"), OpenMode::kRead);
  ASSERT_TRUE(file);
  // A view from inside the first page, to the end, as the record window maps it.
  const std::size_t offset = 33;
  auto mapped = (*file)->map(offset, bytes.size() - offset);
  ASSERT_TRUE(mapped);
  std::span<const std::uint8_t> view = (*mapped)->bytes();
  EXPECT_EQ(view[0], static_cast<std::uint8_t>(bytes[offset]));
  EXPECT_FALSE((*mapped)->torn());

  const std::size_t new_end = 5 * kPage + 17;  // inside a page: its tail reads as zeros
  cut(dir.file("t.dbf"), new_end);
  // Several readers at once, as the scans over the cores read one mapping.
  std::vector<std::size_t> wrong(4, 0);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < wrong.size(); ++t)
    readers.emplace_back([&, t] {
      for (std::size_t i = t; i < view.size(); i += wrong.size()) {
        const std::size_t at = offset + i;
        const std::uint8_t want = at < new_end ? static_cast<std::uint8_t>(bytes[at]) : 0;
        if (view[i] != want) ++wrong[t];
      }
    });
  for (std::thread& r : readers) r.join();
  for (std::size_t w : wrong) EXPECT_EQ(w, 0u);
  EXPECT_TRUE((*mapped)->torn());

  // A view made after the cut lies inside the file, and is sound.
  auto again = (*file)->map(0, new_end);
  ASSERT_TRUE(again);
  std::size_t sum = 0;
  for (std::uint8_t b : (*again)->bytes()) sum += b;
  EXPECT_GT(sum, 0u);
  EXPECT_FALSE((*again)->torn());
}

TEST(MapGuard, AMappingNeverCutIsNeverTornAndEachReleasedOneIsWatchedNoLonger) {
  TempDir dir;
  const std::string bytes = pattern(3 * kPage);
  dir.write("t.dbf", bytes);
  auto file = Env::posix().open(dir.file("t.dbf"), OpenMode::kRead);
  ASSERT_TRUE(file);
  // Far more mappings, one after another, than the guard watches at once.
  for (int round = 0; round < 2000; ++round) {
    auto mapped = (*file)->map(static_cast<std::uint64_t>(round % 3) * kPage, kPage);
    ASSERT_TRUE(mapped) << round << ": " << mapped.error().describe();
    std::size_t same = 0;
    for (std::size_t i = 0; i < kPage; ++i)
      same += (*mapped)->bytes()[i] ==
              static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(round % 3) * kPage + i]);
    ASSERT_EQ(same, kPage);
    ASSERT_FALSE((*mapped)->torn());
  }
}

TEST(MapGuardDeathTest, ASigbusOutsideOurMappingsStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  dir.write("t.dbf", pattern(4 * kPage));
  // Killed by SIGBUS, or (under AddressSanitizer, whose handler was there before ours)
  // reported and ended by it.
  const auto ended_by_the_fault = [](int status) {
    return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS
                               : WIFEXITED(status) && WEXITSTATUS(status) != 0;
  };
  EXPECT_EXIT(
      {
        // The guard is in place (a watched mapping exists), but this mapping is not ours.
        auto file = Env::posix().open(dir.file("t.dbf"), OpenMode::kRead);
        auto watched = (*file)->map(0, kPage);
        const int fd = ::open(dir.file("t.dbf").c_str(), O_RDONLY);
        auto* raw = static_cast<volatile const char*>(
            ::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0));
        cut(dir.file("t.dbf"), 0);
        std::fprintf(stderr, "%d\n", raw[3 * kPage]);
        std::exit(0);
      },
      ended_by_the_fault, "");
}

}  // namespace
}  // namespace vortel::files

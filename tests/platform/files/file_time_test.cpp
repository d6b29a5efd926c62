// The time of a file's last change: moved on by writes, set exactly, kept by both the
// real file system and the one in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/env.h"
#include "platform/files/mem_env.h"
#include "tests/support/temp_dir.h"

namespace vortel::files {
namespace {

using testing::TempDir;

std::int64_t modified(File& f) {
  auto t = f.modified();
  EXPECT_TRUE(t.ok());
  return t ? *t : 0;
}

TEST(FileTime, WritesMoveItOnAndASetTimeIsKeptUntilTheNextChange) {
  TempDir dir;
  MemEnv mem;
  struct Case {
    const char* name;
    Env* env;
    std::string path;
  } cases[] = {{"posix", &Env::posix(), dir.file("a.ntx")}, {"memory", &mem, "a.ntx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = c.env->open(c.path, OpenMode::kCreateTruncate);
    ASSERT_TRUE(opened.ok());
    File& f = **opened;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(f.write_at(0, bytes).ok());
    const std::int64_t written = modified(f);
    EXPECT_NE(written, 0);

    // An exact time, nanoseconds and all, comes back as set, and a reopen sees it.
    const std::int64_t stamp = 1700000000123456789;
    ASSERT_TRUE(f.set_modified(stamp).ok());
    EXPECT_EQ(modified(f), stamp);
    auto again = c.env->open(c.path, OpenMode::kRead);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(modified(**again), stamp);

    ASSERT_TRUE(f.write_at(2, bytes).ok());
    EXPECT_NE(modified(f), stamp);
    ASSERT_TRUE(f.set_modified(stamp).ok());
    ASSERT_TRUE(f.truncate(1).ok());
    EXPECT_NE(modified(f), stamp);
  }
}

}  // namespace
}  // namespace vortel::files

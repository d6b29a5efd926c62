// Opening through the file system layer takes regular files only, and never waits: a FIFO
// nobody writes to, a device or a directory under a table's name is refused at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/env.h"
#include "tests/support/temp_dir.h"

namespace vortel::files {
namespace {

using testing::TempDir;

TEST(PosixEnv, WhatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo.dbf").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.file("device.dbf"));
  std::filesystem::create_directory(dir.file("folder.dbf"));
  Env& env = Env::posix();
  for (const char* name : {"fifo.dbf", "device.dbf", "folder.dbf"}) {
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
      SCOPED_TRACE(name);
      auto opened = env.open(dir.file(name), mode);
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().dos_error, 5) << opened.error().describe();
    }
  }
  EXPECT_NE(env.open(dir.file("fifo.dbf"), OpenMode::kRead).error().message.find("a FIFO"),
            std::string::npos);
  // A regular file still opens, for reading and writing, and reads and writes as before.
  dir.write("plain.dbf", "abc");
  auto plain = env.open(dir.file("plain.dbf"), OpenMode::kReadWrite);
  ASSERT_TRUE(plain);
  const std::uint8_t more[] = {'d'};
  ASSERT_TRUE((*plain)->write_at(3, more));
  EXPECT_EQ(dir.read("plain.dbf"), "abcd");
}

}  // namespace
}  // namespace vortel::files

// The mapped text of an import's file while another program changes the file: a page cut
// off reads as zeros instead of ending the process, and the change is told; a bus error
// anywhere else is left to end the process as before.
#include "tools/import_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace vortel::tools {
namespace {

constexpr std::size_t kLength = 3 * 65536;  // pages beyond any page size's first

std::string pattern() {
  std::string text(kLength, 'x');
  for (std::size_t i = 0; i < text.size(); i += 100) text[i] = '\n';
  return text;
}

TEST(ImportTextTest, AFileCutShortWhileItIsReadReadsAsZerosAndIsTold) {
  testing::TempDir dir;
  dir.write("events.ics", pattern());
  ImportText input(files::Env::posix(), dir.file("events.ics"));
  ASSERT_EQ(input.text(), pattern());
  EXPECT_FALSE(input.changed());
  input.let_go();
  EXPECT_EQ(input.text().substr(0, 300), pattern().substr(0, 300));  // read in again
  std::filesystem::resize_file(dir.file("events.ics"), 100);
  // Read past the cut: zeros, and the reading goes on.
  const std::string_view text = input.text();
  ASSERT_EQ(text.size(), kLength);
  EXPECT_EQ(text[kLength - 1], '\0');
  EXPECT_EQ(text[2 * 65536], '\0');
  EXPECT_EQ(text.substr(0, 100), pattern().substr(0, 100));
  EXPECT_TRUE(input.changed());
}

TEST(ImportTextTest, AFileWrittenOverWhileItIsReadIsTold) {
  testing::TempDir dir;
  dir.write("rows.csv", pattern());
  ImportText input(files::Env::posix(), dir.file("rows.csv"));
  EXPECT_FALSE(input.changed());
  // The same size, another time: the two readings need not agree.
  const auto path = dir.file("rows.csv");
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                             std::chrono::seconds(5));
  EXPECT_TRUE(input.changed());
  // A text converted and held is what the file said then: the change stays told.
  input.hold("converted");
  EXPECT_EQ(input.text(), "converted");
  EXPECT_TRUE(input.changed());
}

using ImportTextDeathTest = ::testing::Test;

TEST_F(ImportTextDeathTest, ABusErrorOfAnotherMappingStillEndsTheProcess) {
  testing::TempDir dir;
  dir.write("events.ics", pattern());
  dir.write("table.dbf", pattern());
  EXPECT_DEATH(
      {
        ImportText input(files::Env::posix(), dir.file("events.ics"));
        // A mapping of our own file layer is watched too: this one is made past it.
        const int fd = ::open(dir.file("table.dbf").c_str(), O_RDONLY);
        const volatile char* bytes = static_cast<const char*>(
            ::mmap(nullptr, kLength, PROT_READ, MAP_SHARED, fd, 0));
        std::filesystem::resize_file(dir.file("table.dbf"), 100);
        (void)bytes[kLength - 1];
      },
      "");
}

}  // namespace
}  // namespace vortel::tools

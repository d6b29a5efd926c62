/*
 * Writes memo files as raw bytes into an in-memory file system, opens them, and compares what
 * appending and reading give with block numbers and text worked out by hand. Block 0 is the header
 * and block n starts at n times the block size, so a test places a memo simply by what it puts
 * after the header. The earlier format ends a memo at a 0x1A byte, while the later one, chosen by
 * a flag at opening, goes by a stored length.
 */
#include "platform/table/memo_file.h"

#include <gtest/gtest.h>

#include "platform/files/mem_env.h"

namespace vortel::table {
namespace {

// The file must already be in env, and the memo object takes over the opened handle. Pass dbase4
// as true for the later format.
std::unique_ptr<MemoFile> open_memo(files::MemEnv& env, const std::string& path,
                                    bool dbase4 = false) {
  auto file = env.open(path, files::OpenMode::kReadWrite);
  EXPECT_TRUE(file.ok());
  auto memo = MemoFile::open(std::move(*file), nullptr, dbase4, true);
  EXPECT_TRUE(memo.ok());
  return std::move(*memo);
}

// The next free block number goes into bytes 0 to 3, low byte first. Bytes 20 and 21 stay zero,
// which the later format reads as blocks of 512 bytes.
std::string block0(std::uint32_t next_free) {
  std::string b(512, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(next_free >> (8 * i));
  b[16] = 3;
  return b;
}

TEST(MemoFile, MemosTakeWholeBlocksAtTheEnd) {
  files::MemEnv env;
  env.set_file("m.dbt", block0(1));
  auto memo = open_memo(env, "m.dbt");
  // ceil((length + 2) / 512) blocks each: 510 characters fill one block with the end mark.
  EXPECT_EQ(*memo->append("short"), 1u);
  EXPECT_EQ(*memo->append(std::string(510, 'a')), 2u);
  // 511 + 2 = 513 bytes need two blocks, 3 and 4, so the next memo lands in block 5.
  EXPECT_EQ(*memo->append(std::string(511, 'b')), 3u);
  EXPECT_EQ(*memo->append("next"), 5u);
  EXPECT_EQ(*memo->append(""), 0u);  // an empty memo takes no block
  EXPECT_EQ(memo->next_free(), 6u);
  EXPECT_EQ(env.file("m.dbt").substr(0, 4), std::string("\x06\x00\x00\x00", 4));
  EXPECT_EQ(memo->read(2)->text, std::string(510, 'a'));
  EXPECT_EQ(memo->read(3)->text, std::string(511, 'b'));
  EXPECT_EQ(memo->read(5)->text, "next");
  // A stale header does not make appends overwrite memos: the file's end decides.
  std::string bytes = env.file("m.dbt");
  bytes.replace(0, 4, std::string("\x01\x00\x00\x00", 4));
  env.set_file("m.dbt", bytes);
  auto reopened = open_memo(env, "m.dbt");
  EXPECT_EQ(*reopened->append("after"), 6u);
  EXPECT_EQ(reopened->read(1)->text, "short");
}

TEST(MemoFile, EndMarksInTheTextAreDropped) {
  files::MemEnv env;
  env.set_file("m.dbt", block0(1));
  auto memo = open_memo(env, "m.dbt");
  // Were the mark stored, reading would stop at "one".
  const std::uint32_t block = *memo->append("one\x1atwo");
  EXPECT_EQ(memo->read(block)->text, "onetwo");
}

TEST(MemoFile, ReadsEndAtTheFirstMarkOrTheEndOfTheFile) {
  files::MemEnv env;
  struct Case {
    const char* what;
    std::string body;  // from block 1
    std::uint32_t block;
    std::string text;
    bool past_end, unterminated;
  };
  // "def" is a separate literal because d, e and f are hex digits and would otherwise join the
  // \x1a escape. Block 7 would start at byte 3584 of a 516-byte file, which is reported by a flag
  // and not as a failed read.
  const Case kCases[] = {
      {"two end marks", "abc\x1a\x1a", 1, "abc", false, false},
      {"one end mark then another memo",
       "abc\x1a"
       "def",
       1, "abc", false, false},
      {"no end mark", "abc", 1, "abc", false, true},
      {"pointer past the end", "abc\x1a", 7, "", true, false},
      {"soft returns and line ends kept", "a\x8d\nb\r\nc\x1a", 1, "a\x8d\nb\r\nc", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    env.set_file("m.dbt", block0(2) + c.body);
    auto memo = open_memo(env, "m.dbt");
    auto got = memo->read(c.block);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->text, c.text);
    EXPECT_EQ(got->past_end, c.past_end);
    EXPECT_EQ(got->unterminated, c.unterminated);
  }
}

TEST(MemoFile, AMemoBeyondTheLimitReadsAsDamageNotTextCutShort) {
  files::MemEnv env;
  // Without an end mark, and (the later format) by a length beyond the limit; a memo
  // just at the limit is still read whole.
  std::string head4 = block0(2);
  // The second four bytes are the length, low byte first: 0x01000010, or 16777232, though only
  // nine characters follow.
  const std::string memo4 = std::string("\xff\xff\x08\x00", 4) + std::string("\x10\x00\x00\x01", 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool dbase4;
    bool too_long;
    std::size_t length;
  };
  const Case kCases[] = {
      {"no end mark", block0(2) + std::string(kMemoLimit + 10, 'x'), false, true, 0},
      {"at the limit", block0(2) + std::string(kMemoLimit, 'x') + "\x1a\x1a", false, false,
       kMemoLimit},
      {"length beyond the limit", block0(2) + memo4 + "some text", true, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    env.set_file("m.dbt", c.bytes);
    auto got = open_memo(env, "m.dbt", c.dbase4)->read(1);
    ASSERT_TRUE(got.ok());
    // A memo that is too long gives empty text, so a caller must look at the flag to tell it from
    // an empty memo.
    EXPECT_EQ(got->too_long, c.too_long);
    EXPECT_EQ(got->text.size(), c.length);
  }
}

TEST(MemoFile, LaterMemoFilesAreReadByTheirLength) {
  files::MemEnv env;
  // The length counts its own 8-byte prefix: 0x17 is 23, less 8 leaves 15 characters, so "garbage"
  // is not read.
  std::string memo4 = std::string("\xff\xff\x08\x00", 4) + std::string("\x17\x00\x00\x00", 4) +
                      "fifteen chars!!" + "garbage";
  env.set_file("m.dbt", block0(2) + memo4);
  auto memo = open_memo(env, "m.dbt", true);
  EXPECT_EQ(memo->read(1)->text, "fifteen chars!!");
  EXPECT_FALSE(memo->append("x").ok());  // never written the old way into such a file

  std::string head = block0(2);
  head[20] = 0;  // block size 1024
  // Low byte first, 4 * 256 + 0 = 1024.
  head[21] = 4;
  // The 512 zero bytes fill up the header's block, so that block 1 starts at byte 1024.
  env.set_file("m.dbt", head + std::string(512, '\0') + memo4);
  EXPECT_EQ(open_memo(env, "m.dbt", true)->read(1)->text, "fifteen chars!!");
}

}  // namespace
}  // namespace vortel::table

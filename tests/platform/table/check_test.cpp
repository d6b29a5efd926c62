#include <filesystem>

#include "platform/table/memo_file.h"
#include "platform/table/table_error.h"
#include "tests/platform/table/table_fixture.h"
#include "tests/support/faulty_env.h"

namespace vortel::table::test {
namespace {

using Check = TableTest;

bool mentions(const std::vector<std::string>& lines, const std::string& what) {
  for (const std::string& l : lines)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

TEST_F(Check, EveryInconsistencyIsOneLine) {
  Table& t =
      make("c", {{"NAME", 'C', 4, 0}, {"AMT", 'N', 4, 0}, {"DAY", 'D', 8, 0}, {"NOTE", 'M', 10, 0}},
           {{"a", "1", "20260101"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  t.go_to(4);
  ASSERT_TRUE(t.put("NOTE", Value::character("last memo")).ok());
  t.index_on("NAME", "c");
  EXPECT_TRUE(t.check().empty());
  ws.close_all();

  // Change a key behind the index's back, then damage bytes.
  ASSERT_TRUE(ws.use("c"));
  ASSERT_TRUE(ws.current()->put("NAME", Value::character("zz")).ok());
  ws.close_all();
  std::string dbf = dir.read("c.dbf");
  const std::size_t hdr = 32 + 4 * 32 + 1, reclen = 27;
  dbf.replace(hdr + reclen * 1 + 5, 4, "12x4");          // record 2: AMT
  dbf.replace(hdr + reclen * 0 + 9, 8, "20261399");      // record 1: DAY
  dbf[hdr + reclen * 2] = 'X';                           // record 3: deletion flag
  dbf.replace(hdr + reclen * 2 + 17, 10, "        99");  // record 3: memo block past the end
  dbf.pop_back();                                        // no 0x1A at the end
  dir.write("c.dbf", dbf);
  std::string dbt = dir.read("c.dbt");
  dbt.resize(512 + 9);  // the last memo loses its end mark
  dir.write("c.dbt", dbt);

  std::vector<std::string> idx = {"c"};
  ASSERT_TRUE(ws.use("c", idx));
  const std::vector<std::string> lines = ws.current()->check();
  EXPECT_TRUE(mentions(lines, "record 2, field AMT: not a number"));
  EXPECT_TRUE(mentions(lines, "record 1, field DAY: not a date"));
  EXPECT_TRUE(mentions(lines, "record 3: deletion flag"));
  EXPECT_TRUE(mentions(lines, "record 3, field NOTE: memo block 99 lies past the end"));
  EXPECT_TRUE(mentions(lines, "record 4, field NOTE: memo at block 1 runs to the end"));
  EXPECT_TRUE(mentions(lines, "no end-of-file mark"));
  // The changed key was found on opening, and the index rebuilt.
  EXPECT_TRUE(mentions(ws.current()->warnings(),
                       "c.ntx was out of step with the table and was "
                       "rebuilt (record 1 is not under the key"));
  EXPECT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  // Reading such a table is safe: the values read as blank, the memo as far as it goes.
  Table& t2 = *ws.current();
  t2.go_to(4);
  EXPECT_EQ(t2.get("NOTE").text(), "last memo");
  t2.go_to(3);
  EXPECT_EQ(t2.get("NOTE").text(), "");
  t2.go_to(2);
  EXPECT_EQ(t2.get("AMT").as_double(), 0);
}

TEST_F(Check, AMemoBeyondTheLimitReadsAsDamagedAndTheTableStaysUsable) {
  Table& t = make("h", {{"NAME", 'C', 4, 0}, {"NOTE", 'M', 10, 0}}, {{"a"}, {"b"}});
  t.go_to(2);
  ASSERT_TRUE(t.put("NOTE", Value::character("kept")).ok());
  t.go_to(1);
  ASSERT_TRUE(t.put("NOTE", Value::character("huge")).ok());
  ws.close_all();
  // The memo of record 1 loses its end mark and runs on past the limit.
  std::string dbt = dir.read("h.dbt");
  dbt.resize(512 * 2 + 4);
  dbt += std::string(kMemoLimit, 'x');
  dir.write("h.dbt", dbt);

  ASSERT_TRUE(ws.use("h"));
  Table& t2 = *ws.current();
  t2.go_to(1);
  EXPECT_EQ(t2.get("NOTE").text(), "");
  t2.go_to(2);
  EXPECT_EQ(t2.get("NOTE").text(), "kept");
  const std::vector<std::string> lines = t2.check();
  EXPECT_TRUE(mentions(lines, "record 1, field NOTE: memo at block 2 longer than 16 MiB"))
      << ::testing::PrintToString(lines);
}

// Records past the header's count. Another program's (no journal of ours) are kept whole:
// the table shows the counted ones, says so, takes no append or pack over them, and takes
// them in, each checked, up to the first that fails. Ours (our journal is there: an append
// whose count never reached the header) go at the next open.
TEST_F(Check, RecordsPastTheCountAreCutOnlyWhenTheyAreOurs) {
  make("u", {{"NAME", 'C', 4, 0}, {"AMT", 'N', 3, 0}},
       {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
  ws.close_all();
  const std::string whole = dir.read("u.dbf");
  const std::size_t hdr = 32 + 2 * 32 + 1, reclen = 8;
  auto with_count = [&](std::string bytes, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
  };
  std::string theirs = with_count(whole, 2);
  theirs.replace(hdr + reclen * 4 + 5, 3, " x9");  // record 5: AMT is no number
  dir.write("u.dbf", theirs);

  ASSERT_TRUE(ws.use("u"));
  Table& t = *ws.current();
  EXPECT_EQ(t.reccount(), 2u);
  EXPECT_EQ(t.uncounted(), 3u);
  EXPECT_TRUE(mentions(t.warnings(), "u.dbf: 3 records past the header's count of 2 were kept"));
  EXPECT_FALSE(t.append_blank());
  EXPECT_TRUE(ws.neterr());
  EXPECT_THROW(t.pack(), TableError);
  t.go_to(1);
  ASSERT_TRUE(t.put("NAME", Value::character("A")).ok());  // a change in place is fine
  ASSERT_TRUE(ws.copy_structure("copy"));
  EXPECT_THROW(ws.replace_table("copy", "u"), TableError);  // the copy has none of them
  ws.close_all();
  EXPECT_EQ(dir.read("u.dbf").size(), theirs.size());

  ASSERT_TRUE(ws.use("u"));
  std::string problem;
  EXPECT_EQ(ws.current()->take_in_uncounted(&problem), 2u);
  EXPECT_NE(problem.find("record 5: field AMT"), std::string::npos) << problem;
  EXPECT_EQ(ws.current()->reccount(), 4u);
  EXPECT_EQ(ws.current()->uncounted(), 1u);
  ws.close_all();
  ASSERT_TRUE(ws.use("u"));
  ws.current()->go_to(4);
  EXPECT_EQ(text(*ws.current(), "NAME"), "d");
  EXPECT_EQ(ws.current()->uncounted(), 1u);
  ws.close_all();

  // A journal of ours beside them that holds no append of ours (a change in place, cut
  // short): they are still another program's, and kept.
  dir.write("u.dbf", with_count(whole, 2));
  {
    ASSERT_TRUE(ws.use("u"));
    ws.current()->go_to(1);
    ASSERT_TRUE(ws.current()->put("NAME", Value::character("z")).ok());
    ws.current()->go_to(2);  // the change goes through the journal, which stays till commit
    ASSERT_TRUE(dir.exists("u.dbf.journal"));
    std::filesystem::copy_file(dir.file("u.dbf.journal"), dir.file("kept.journal"));
    ws.close_all();
  }
  std::filesystem::rename(dir.file("kept.journal"), dir.file("u.dbf.journal"));
  ASSERT_TRUE(ws.use("u"));
  EXPECT_EQ(ws.current()->uncounted(), 3u);
  ws.current()->go_to(1);
  EXPECT_EQ(text(*ws.current(), "NAME"), "z");  // the journal's change done again
  ws.close_all();
  EXPECT_EQ(dir.read("u.dbf").size(), whole.size());

  // Our own append, stopped after its records and before its count (the journal's write
  // of the count fails): the journal's append mark says so, and they go.
  dir.write("u.dbf", whole);
  {
    testing::FaultyEnv env(files::Env::posix());
    TableSettings s;
    Workspace w(env, s);
    w.set_directory(dir.path());
    ASSERT_TRUE(w.use("u"));
    Table& t = *w.current();
    for (const char* name : {"f", "g"}) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character(name)).ok());
    }
    env.fail_nth(testing::FaultOp::kWrite,
                 4);  // the journal head, its mark, the records, the count
    EXPECT_THROW(t.go_to(1), TableError);
    try {
      w.close_all();
    } catch (const TableError&) {
    }
  }
  ASSERT_EQ(dir.read("u.dbf").size(), hdr + 7 * reclen + 1);  // the records are down
  ASSERT_TRUE(dir.exists("u.dbf.journal"));
  ASSERT_TRUE(ws.use("u"));
  EXPECT_EQ(ws.current()->reccount(), 5u);
  EXPECT_EQ(ws.current()->uncounted(), 0u);
  EXPECT_TRUE(ws.current()->warnings().empty()) << ws.current()->warnings().front();
  ws.close_all();
  EXPECT_EQ(dir.read("u.dbf").size(), hdr + 5 * reclen + 1);
}

}  // namespace
}  // namespace vortel::table::test

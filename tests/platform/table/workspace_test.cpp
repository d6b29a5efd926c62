/*
 * Checks the workspace: its numbered areas, how table names are matched to files, and what happens
 * when another station holds or makes the same table. An area holds at most one open table, and
 * use and create work on the selected area. A second Workspace on the same directory, or a forked
 * process, plays the other station. A held table gives false and neterr, which a later successful
 * open clears; a missing table or a bad area number throws TableError.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/table/table_fixture.h"
#include "tests/support/faulty_env.h"

namespace vortel::table::test {
namespace {

using vortel::testing::FaultOp;
using vortel::testing::FaultyEnv;

const std::vector<FieldSpec> kOneField = {{"NAME", 'C', 8, 0}};

using Areas = TableTest;

TEST_F(Areas, NumberedAreasAndTheFirstFree) {
  EXPECT_EQ(ws.selected(), 1);
  EXPECT_EQ(ws.current(), nullptr);
  make("a", kOneField);
  EXPECT_EQ(ws.first_free(), 2);
  ws.select(0);
  EXPECT_EQ(ws.selected(), 2);
  make("b", kOneField);
  ws.select(Workspace::kAreas);
  EXPECT_EQ(ws.selected(), 250);
  make("c", kOneField);
  // Areas 1, 2 and 250 are taken, so the answer is the lowest gap, not the number after the last
  // one used.
  EXPECT_EQ(ws.first_free(), 3);
  EXPECT_THROW(ws.select(251), TableError);
  EXPECT_THROW(ws.select(-1), TableError);
  EXPECT_EQ(ws.find_area("B"), 2);
  EXPECT_EQ(ws.find_area("c"), 250);
  EXPECT_EQ(ws.area_of("A.DBF"), 1);
  ws.close(2);
  EXPECT_EQ(ws.area(2), nullptr);
  EXPECT_EQ(ws.first_free(), 2);
  ws.close_all();
  EXPECT_EQ(ws.first_free(), 1);
}

TEST_F(Areas, NamesAreFoundInAnyCaseAndNeverMadeTwice) {
  make("phone", {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}});
  make("TMPQUERY", kOneField);
  EXPECT_TRUE(dir.exists("phone.dbf"));
  EXPECT_TRUE(dir.exists("phone.dbt"));
  EXPECT_TRUE(dir.exists("TMPQUERY.DBF"));
  EXPECT_EQ(ws.current()->alias(), "TMPQUERY");
  ws.close_all();

  ASSERT_TRUE(ws.use("PHONE"));
  EXPECT_EQ(ws.current()->path(), dir.file("phone.dbf"));
  EXPECT_EQ(ws.current()->alias(), "PHONE");
  ws.close_all();

  // Creating SETUP where setup.dbf exists replaces setup.dbf.
  make("setup", kOneField, {{"old"}});
  // setup is still open in the selected area, and the new table takes over both the area and the
  // file. If case counted, a case-sensitive file system would end up with two tables.
  make("SETUP", {{"SCRHEAD", 'C', 20, 0}});
  ws.close_all();
  EXPECT_TRUE(dir.exists("setup.dbf"));
  EXPECT_FALSE(dir.exists("SETUP.DBF"));
  ASSERT_TRUE(ws.use("Setup.Dbf"));
  EXPECT_EQ(ws.current()->fields().front().name, "SCRHEAD");
  EXPECT_EQ(ws.current()->reccount(), 0u);
  EXPECT_THROW(ws.use("nosuch"), TableError);
}

TEST_F(Areas, EveryOpenIsExclusive) {
  make("shared", kOneField, {{"x"}});
  // Another workspace of this process, as another station.
  TableSettings other_settings;
  Workspace other(files::Env::posix(), other_settings);
  other.set_directory(dir.path());
  EXPECT_FALSE(other.use("shared"));
  EXPECT_TRUE(other.neterr());
  EXPECT_EQ(other.current(), nullptr);
  // Another process.
  pid_t child = fork();
  if (child == 0) {
    TableSettings s;
    Workspace w(files::Env::posix(), s);
    w.set_directory(dir.path());
    const bool opened = w.use("shared");
    // _exit keeps the child from running the rest of the tests. Its code tells the outcomes apart:
    // 0 for refused with neterr, 1 for opened, 2 for a failure without neterr.
    _exit(opened ? 1 : w.neterr() ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The same table again in another area of this workspace.
  ws.select(2);
  EXPECT_FALSE(ws.use("shared"));
  EXPECT_TRUE(ws.neterr());
  ws.close_all();
  EXPECT_TRUE(other.use("shared"));
  EXPECT_FALSE(other.neterr());
}

TEST_F(Areas, FaultSwitchesMakeTheNextOperationsRefuse) {
  make("f", kOneField);
  ws.close_all();
  ws.faults().refuse_opens = 1;
  EXPECT_FALSE(ws.use("f"));
  EXPECT_TRUE(ws.neterr());
  ASSERT_TRUE(ws.use("f"));
  Table& t = *ws.current();
  // Each refusal uses up one of the count, so with 2 the third append succeeds. A refused append
  // adds no record, which is why the table ends with one.
  ws.faults().refuse_appends = 2;  // an append retried until it goes through
  EXPECT_FALSE(t.append_blank());
  EXPECT_TRUE(ws.neterr());
  EXPECT_FALSE(t.append_blank());
  EXPECT_TRUE(t.append_blank());
  EXPECT_FALSE(ws.neterr());
  EXPECT_EQ(t.reccount(), 1u);
  // Record and table locks draw on the same counter, so one refusal of each uses it up.
  ws.faults().refuse_locks = 2;
  EXPECT_FALSE(t.rlock());
  EXPECT_FALSE(t.flock());
  EXPECT_TRUE(t.rlock());
}

TEST_F(Areas, FieldsAndFactsForTheRuntimesExpressions) {
  make("one", kOneField, {{"first"}});
  ws.select(2);
  make("two", {{"CODE", 'N', 4, 0}, {"NAME", 'C', 8, 0}}, {{"7", "second"}});
  // An empty alias means the selected area, here two. Its NAME lies at offset 5, after the
  // deletion flag and the four bytes of CODE.
  auto own = ws.find_field("", "name");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->source, expr::kCurrentSource);
  EXPECT_EQ(own->offset, 5u);
  auto other = ws.find_field("ONE", "NAME");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->source, 1);
  EXPECT_EQ(ws.find_field("two", "code")->source, expr::kCurrentSource);
  EXPECT_EQ(ws.find_field("B", "code")->source, expr::kCurrentSource);  // area letter
  EXPECT_FALSE(ws.find_field("", "nosuch"));
  EXPECT_FALSE(ws.find_field("three", "name"));
  // For a table outside the selected area, source is the area number, and offset counts from the
  // start of that area's record.
  const std::uint8_t* rec = ws.record(other->source);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec) + other->offset, 5), "first");
  EXPECT_EQ(ws.table_fact(expr::TableFact::kReccount, 1).as_double(), 1);
  EXPECT_TRUE(ws.table_fact(expr::TableFact::kEof, 9).as_bool());  // an empty area
  EXPECT_NE(ws.area(1)->layout_id(), ws.area(2)->layout_id());
}

TEST_F(Areas, MakingAMissingTableNeverReplacesOneThatAppeared) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
  // Another station makes and fills the table.
  auto fill = [&](Workspace& station, const char* name) {
    ASSERT_TRUE(station.create(name, fields));
    Table& t = *station.current();
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", Value::character("filled")).ok());
    ASSERT_TRUE(t.put("NOTE", Value::character("their memo")).ok());
    station.close_all();
  };
  auto expect_theirs = [&](Workspace& station) {
    Table* t = station.current();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->reccount(), 1u);
    t->go_to(1);
    EXPECT_EQ(text(*t, "NAME"), "filled");
    EXPECT_EQ(t->get("NOTE").text(), "their memo");
  };
  TableSettings other_settings;
  Workspace other(files::Env::posix(), other_settings);
  other.set_directory(dir.path());

  // Missing: made, empty, and open.
  ASSERT_TRUE(ws.create_if_missing("fresh", fields));
  ASSERT_NE(ws.current(), nullptr);
  EXPECT_EQ(ws.current()->reccount(), 0u);
  ws.close_all();

  // There already, open here or not: opened (selected) as it is.
  fill(other, "there");
  // The first pass opens the table. In the second it is already open in area 3 and must be
  // accepted as it is, not refused as held.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ws.select(3);
    ASSERT_TRUE(ws.create_if_missing("there", fields));
    expect_theirs(ws);
  }
  ws.close_all();

  // Made by the other station after this one found it missing and before it made it.
  FaultyEnv racing(files::Env::posix());
  bool appeared = false;
  racing.on_change([&](FaultOp op, const std::string& path, int) {
    // Creating race.dbf.new means that station has already found race.dbf missing, so filling the
    // table now puts it exactly into that gap.
    if (op == FaultOp::kCreate && !appeared && path.ends_with("race.dbf.new")) {
      // other runs on the plain environment, so fill does not come back through this hook. The
      // flag limits it to one run and shows below that the race took place.
      appeared = true;
      fill(other, "race");
    }
  });
  TableSettings racing_settings;
  Workspace station(racing, racing_settings);
  station.set_directory(dir.path());
  ASSERT_TRUE(station.create_if_missing("race", fields));
  EXPECT_TRUE(appeared);
  // Losing the race is no error: station opens the other's table, with its row and memo intact,
  // and leaves no .new files behind.
  EXPECT_FALSE(station.neterr());
  expect_theirs(station);
  station.close_all();
  EXPECT_FALSE(dir.exists("race.dbf.new"));
  EXPECT_FALSE(dir.exists("race.dbt.new"));
}

}  // namespace
}  // namespace vortel::table::test

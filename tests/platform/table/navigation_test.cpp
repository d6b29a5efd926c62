/*
 * Checks that moving through a small table visits the right records, whichever order, filter and
 * deleted-record setting is in force. Test data comes from seven(), which leaves three of seven
 * records marked deleted. The first test recomputes the visible records from a plain array and
 * compares them with a walk in both directions. The others step through fixed positions, covering
 * the ends, a filter nothing passes and a table without records. Hiding of deleted records is
 * switched through the fixture's shared settings.
 */
#include <algorithm>

#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

const std::vector<FieldSpec> kFields = {{"NAME", 'C', 6, 0}, {"AMT", 'N', 4, 0}};

class Navigation : public TableTest {
 protected:
  // Seven records; 2, 5 and 7 marked deleted.
  Table& seven() {
    Table& t = make("nav", kFields,
                    {{"gamma", "30"},
                     {"alpha", "5"},
                     {"echo", "12"},
                     {"bravo", "40"},
                     {"delta", "20"},
                     {"foxtr", "1"},
                     {"aaron", "50"}});
    // delete_record() marks the current record, so go_to() has to come first.
    for (std::uint32_t n : {2u, 5u, 7u}) {
      t.go_to(n);
      t.delete_record();
    }
    t.commit();
    return t;
  }

  static std::vector<std::uint32_t> walk_back(Table& t) {
    std::vector<std::uint32_t> out;
    // Moving back past the first visible record sets BOF but stays on that record, so without the
    // bof() test this loop would push it again and never end.
    for (t.go_bottom(); !t.eof() && !t.bof(); t.skip(-1)) out.push_back(t.recno());
    return out;
  }
};

// Every combination of order, SET DELETED and filter walks the records a model says,
// forward and backward.
TEST_F(Navigation, SkipsHonourTheOrderTheFilterAndDeletedRecords) {
  Table& t = seven();
  struct Row {
    std::string name;
    int amt;
    bool deleted;
  };
  // Must repeat the data and deletion marks of seven(); record n is rows[n - 1].
  const std::vector<Row> rows = {{"gamma", 30, false}, {"alpha", 5, true},  {"echo", 12, false},
                                 {"bravo", 40, false}, {"delta", 20, true}, {"foxtr", 1, false},
                                 {"aaron", 50, true}};
  for (bool indexed : {false, true}) {
    if (indexed)
      t.index_on("NAME", "nav");
    else
      t.close_indexes();
    for (bool hide : {false, true}) {
      for (const char* filter : {"", "AMT > 10"}) {
        SCOPED_TRACE(std::string(indexed ? "indexed " : "") + (hide ? "deleted hidden " : "") +
                     filter);
        settings.deleted = hide;
        t.set_filter(filter);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 1; n <= rows.size(); ++n) {
          const Row& r = rows[n - 1];
          // With both conditions on, records 1, 3 and 4 remain; by name they come out as 4, 3, 1
          // (bravo, echo, gamma).
          if ((hide && r.deleted) || (*filter != '\0' && r.amt <= 10)) continue;
          expected.push_back(n);
        }
        if (indexed)
          std::sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            return rows[a - 1].name < rows[b - 1].name;
          });
        EXPECT_EQ(walk(t), expected);
        std::vector<std::uint32_t> back = walk_back(t);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, expected);
      }
    }
  }
}

TEST_F(Navigation, TheEndAndTheBeginningAsDbaseHasThem) {
  Table& t = seven();
  settings.deleted = true;
  t.go_bottom();
  EXPECT_EQ(t.recno(), 6u);
  t.skip();
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.bof());
  EXPECT_EQ(t.recno(), 8u);  // RECCOUNT() + 1
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.record_bytes()), t.record_length()),
            std::string(t.record_length(), ' '));
  EXPECT_EQ(text(t, "NAME"), "");
  t.skip();  // stays at the end
  EXPECT_TRUE(t.eof());
  t.skip(-1);  // back from the end: the last visible record
  EXPECT_EQ(t.recno(), 6u);
  t.skip(-10);  // past the beginning: BOF on the first visible record
  EXPECT_TRUE(t.bof());
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.recno(), 1u);
  // Hidden records do not count as steps: from 1 the three moves are 3, 4, 6.
  t.skip(3);
  EXPECT_EQ(t.recno(), 6u);
  EXPECT_FALSE(t.bof());
  t.go_to(2);  // goes to a hidden record all the same
  EXPECT_EQ(t.recno(), 2u);
  EXPECT_TRUE(t.deleted());
  t.go_to(99);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 8u);

  t.set_filter("AMT > 1000");  // nothing passes
  t.go_top();
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 8u);
  t.go_bottom();
  EXPECT_TRUE(t.eof() && t.bof());
}

TEST_F(Navigation, AnEmptyTable) {
  Table& t = make("empty", kFields);
  t.go_top();
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_EQ(t.reccount(), 0u);
  // With no records, moves either way leave the position at the end.
  t.skip(-1);
  t.skip(1);
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.put("NAME", Value::character("x")).ok());  // no record to change
}

}  // namespace
}  // namespace vortel::table::test

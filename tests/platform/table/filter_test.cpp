#include <sched.h>

#include <cstdio>
#include <cstring>

#include "tests/platform/table/table_fixture.h"
#include "tests/support/cores.h"

namespace vortel::table::test {
namespace {

const std::vector<FieldSpec> kPeople = {
    {"FNAME", 'C', 10, 0}, {"CITY", 'C', 8, 0}, {"AGE", 'N', 3, 0}, {"NOTE", 'M', 10, 0}};

class Filters : public TableTest {
 protected:
  Table& people() {
    Table& t = make("people", kPeople,
                    {{"Ann", "BOSTON", "34"},
                     {"Joanne", "BOSTON", "28"},
                     {"Bob", "DENVER", "45"},
                     {"Hannah", "BOSTON", "51"},
                     {"Cy", "AUSTIN", "19"}});
    t.go_to(3);
    EXPECT_TRUE(t.put("NOTE", Value::character("likes hiking")).ok());
    t.commit();
    return t;
  }
};

TEST_F(Filters, AFilterIsTheTablesOwnWhateverAreaIsSelected) {
  Table& t = people();
  ws.select(2);
  make("other", {{"CITY", 'C', 8, 0}, {"LIMIT", 'N', 3, 0}}, {{"DENVER", "30"}});
  // CITY here is the people table's field, not the selected table's.
  t.set_filter("CITY = 'BOST' .AND. AGE > 30");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(t.filter(), "CITY = 'BOST' .AND. AGE > 30");
  outer.vars["MINAGE"] = Value::number(40);
  t.set_filter("AGE >= MINAGE");  // a variable, looked up when tested
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{3, 4}));
  outer.vars["MINAGE"] = Value::number(50);
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{4}));
  t.set_filter("AGE > OTHER->LIMIT");  // another table through its alias
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 3, 4}));
  t.set_filter("RECNO() > 3 .OR. 'hik' $ NOTE");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{3, 4, 5}));
  t.set_filter("  ");
  EXPECT_EQ(walk(t).size(), 5u);
}

TEST_F(Filters, FilterTextThatIsNoConditionIsRefused) {
  Table& t = people();
  EXPECT_THROW(t.set_filter("AGE + 1"), expr::EvalError);
  EXPECT_THROW(t.set_filter("AGE > ("), expr::EvalError);
  t.set_filter("NOSUCH > 1");  // a variable that does not exist fails when tested
  EXPECT_THROW(t.go_top(), expr::EvalError);
  t.set_filter("");
  t.go_top();
  EXPECT_EQ(t.recno(), 1u);
}

TEST_F(Filters, LocateContinueAndCount) {
  Table& t = people();
  settings.deleted = true;
  t.go_to(2);
  t.delete_record();
  EXPECT_TRUE(t.locate("AT('ANN', UPPER(FNAME)) > 0"));
  EXPECT_TRUE(t.found());
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_TRUE(t.continue_locate());  // Joanne is deleted and passed over
  EXPECT_EQ(t.recno(), 4u);
  EXPECT_FALSE(t.continue_locate());
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.found());

  t.set_filter("CITY = 'BOSTON'");
  t.go_to(3);
  EXPECT_EQ(t.count(), 2u);
  EXPECT_EQ(t.count("AGE > 40"), 1u);
  EXPECT_EQ(t.recno(), 3u);  // counting does not move the record pointer
  t.set_filter("");
  settings.deleted = false;
  EXPECT_EQ(t.count(), 5u);
  EXPECT_EQ(t.count("DELETED()"), 1u);
}

// A table large enough for scans to be split over the cores, written as bytes: every
// plain condition counts and finds exactly what the same condition gives when tested
// one record at a time (written so that it is not plain: a variable, a function call).
TEST_F(Filters, LargeScansAnswerAsOneRecordAtATime) {
  constexpr std::uint32_t kRecords = 250000;
  const char* kNames[] = {"ANN",    "JOANNE",  "SMITH",  "SMYTH",
                          "hannah", "SCHMIDT", "O'HARA", "MAXIMILIAN"};
  const char* kCities[] = {"BOSTON", "BOSTWICK", "AUSTIN", "SALEM"};
  // FNAME C 10, LNAME C 10, CITY C 8, AGE N 3: records of 32 bytes after a 161-byte header.
  std::string dbf(32, '\0');
  dbf[0] = 0x03;
  dbf[1] = 126, dbf[2] = 3, dbf[3] = 15;
  for (int i = 0; i < 4; ++i) dbf[4 + i] = static_cast<char>((kRecords >> (8 * i)) & 0xFF);
  dbf[8] = static_cast<char>(161), dbf[10] = 32;
  const struct {
    const char* name;
    char type;
    int width;
  } kFields[] = {{"FNAME", 'C', 10}, {"LNAME", 'C', 10}, {"CITY", 'C', 8}, {"AGE", 'N', 3}};
  for (const auto& f : kFields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type, d[16] = static_cast<char>(f.width);
    dbf += d;
  }
  dbf += '\r';
  std::uint64_t x = 7;
  for (std::uint32_t r = 1; r <= kRecords; ++r) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const auto pick = [&](int shift, int n) { return static_cast<int>((x >> shift) % n); };
    char rec[33];
    std::snprintf(rec, sizeof rec, "%c%-10s%-10s%-8s%3d", pick(60, 7) == 0 ? '*' : ' ',
                  kNames[pick(8, 8)], kNames[pick(16, 8)], kCities[pick(24, 4)], pick(32, 90));
    dbf.append(rec, 32);
  }
  // One record far down the table alone holds these.
  dbf.replace(161 + 32 * (kRecords - 2), 11, " ZELDA     ");
  // And two far above it (one near the top), found from below only in the cores' chunks.
  dbf.replace(161 + 32 * 2, 11, " YOLANDA   ");
  dbf.replace(161 + 32 * 39999, 11, " YOLANDA   ");
  dbf += '\x1A';
  dir.write("big.dbf", dbf);
  settings.deleted = true;
  ASSERT_TRUE(ws.use("big"));
  Table& t = *ws.current();
  outer.vars["M_BOST"] = Value::character("BOST");
  outer.vars["M_ANN"] = Value::character("ANN");
  outer.vars["M_AN"] = Value::character("AN");
  outer.vars["M_SMITH"] = Value::character("SMITH");
  outer.vars["M_ZELDA"] = Value::character("ZELDA");
  outer.vars["M_YOLANDA"] = Value::character("YOLANDA");
  const struct {
    const char* plain;
    const char* one_at_a_time;
  } kCases[] = {
      {"CITY = 'BOST' .AND. AGE > 30", "CITY = M_BOST .AND. AGE > 30"},
      // The cheaper tests go first over a run, whatever order they are written in.
      {"AGE > 30 .AND. 'AN' $ FNAME .AND. CITY = 'BOST'", "AGE > 30 .AND. M_AN $ FNAME .AND. CITY = M_BOST"},
      {"'ANN' $ FNAME", "M_ANN $ FNAME"},
      {"AT('NN', FNAME) > 3 .OR. AT('MAX', FNAME) = 1",
       "AT('NN', TRIM(FNAME)) > 3 .OR. AT('MAX', TRIM(FNAME)) = 1"},
      {"'AN' $ FNAME .AND. 'MYT' $ LNAME", "M_AN $ FNAME .AND. 'MYT' $ TRIM(LNAME)"},
      {"'A' $ LNAME .OR. AGE < 3", "M_ANN $ LNAME .OR. AGE < 3 .OR. 'A' $ TRIM(LNAME)"},
      {"SOUNDEX(LNAME) = SOUNDEX('SMITH')", "SOUNDEX(TRIM(LNAME)) = SOUNDEX(M_SMITH)"},
      {"SOUNDEX(LNAME) # 'S530'", "SOUNDEX(TRIM(LNAME)) # SOUNDEX(M_SMITH)"},
      {"FNAME = 'ZELDA'", "FNAME = M_ZELDA"},
      {"FNAME = 'YOLANDA'", "FNAME = M_YOLANDA"},
      {"AGE > 200", "AGE > 200 .AND. RECNO() > 0"},
      // Needles of every length in fields with the record's bytes after them and in one
      // without (CITY ends eight bytes before the record does), one longer than a field.
      {"'JOANNE' $ FNAME .OR. 'NN' $ LNAME", "M_ANN $ 'X' .OR. 'JOANNE' $ TRIM(FNAME) .OR. 'NN' $ TRIM(LNAME)"},
      {"'MAXIMILI' $ LNAME", "'MAXIMILI' $ TRIM(LNAME)"},
      {"'AXIMILIAN' $ FNAME", "'AXIMILIAN' $ TRIM(FNAME)"},
      {"'MAXIMILIAN ' $ FNAME", "'MAXIMILIAN ' $ (FNAME + M_ANN)"},
      {"'TIN' $ CITY .OR. 'STO' $ CITY", "'TIN' $ TRIM(CITY) .OR. 'STO' $ TRIM(CITY)"},
      {"'N ' $ FNAME .AND. CITY # 'BOST'", "'N ' $ FNAME .AND. CITY # M_BOST"},
      {"'ZELDA' $ FNAME", "'ZELDA' $ TRIM(FNAME)"},
  };
  // On every core the process may use, and on one (where a scan takes the table whole).
  vortel::testing::Cores cores_of;
  ASSERT_TRUE(vortel::testing::process_cores(cores_of));
  const cpu_set_t& all = cores_of.all;
  const cpu_set_t& one = cores_of.one;
  for (const cpu_set_t* cores : {&all, &one})
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.plain);
    SCOPED_TRACE(cores == &one ? "one core" : "all cores");
    ASSERT_EQ(sched_setaffinity(0, sizeof *cores, cores), 0);
    const std::uint64_t expected = t.count(c.one_at_a_time);
    EXPECT_EQ(t.count(c.plain), expected);
    // The search, from the top and again from where it stopped.
    const bool first = t.locate(c.one_at_a_time);
    const std::uint32_t at = t.recno();
    const bool again = first && t.continue_locate();
    const std::uint32_t next = t.recno();
    EXPECT_EQ(t.locate(c.plain), first);
    EXPECT_EQ(t.recno(), at);
    if (first) {
      EXPECT_EQ(t.continue_locate(), again);
      EXPECT_EQ(t.recno(), next);
    }
    t.set_filter(c.plain);
    t.go_top();
    EXPECT_EQ(t.eof() ? 0 : t.recno(), first ? at : 0);
    // Backwards through the filter: the last record, the one before it, and the one before
    // a record in the middle.
    const auto backwards = [&](const char* filter) {
      t.set_filter(filter);
      std::vector<std::uint32_t> seen;
      t.go_bottom();
      seen.push_back(t.eof() ? 0 : t.recno());
      t.skip(-1);
      seen.push_back(t.bof() ? 0 : t.recno());
      t.go_to(kRecords / 2);
      t.skip(-1);
      seen.push_back(t.bof() ? 0 : t.recno());
      return seen;
    };
    EXPECT_EQ(backwards(c.plain), backwards(c.one_at_a_time));
    t.set_filter("");
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(t.count("FNAME = 'ZELDA'"), 1u);
}

}  // namespace
}  // namespace vortel::table::test

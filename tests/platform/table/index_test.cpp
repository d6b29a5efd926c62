#include <algorithm>
#include <random>

#include "platform/files/dos_files.h"
#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

const std::vector<FieldSpec> kPhone = {
    {"FNAME", 'C', 15, 0}, {"LNAME", 'C', 15, 0}, {"COMPANY", 'C', 20, 0}};

class Indexes : public TableTest {
 protected:
  Table& phone() {
    Table& t = make("phone", kPhone,
                    {{"Mary", "Smith", "Acme"},
                     {"Ann", "Jones", "Zeta"},
                     {"Bob", "Smith", "Beta"},
                     {"Cy", "Smithers", "Acme"},
                     {"Al", "Adams", ""}});
    t.index_on("lname+fname", "phone");
    return t;
  }
  static std::vector<std::string> lnames(Table& t) {
    std::vector<std::string> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(text(t, "FNAME") + " " + text(t, "LNAME"));
    return out;
  }
};

TEST_F(Indexes, AnIndexIsNeverBuiltOverTheTableOrAnotherFile) {
  Table& t = phone();
  const std::string before = dir.read("phone.dbf");
  dir.write("notes.txt", "keep me");
  EXPECT_THROW(t.index_on("lname", "phone.dbf"), TableError);
  EXPECT_THROW(t.index_on("lname", "notes.txt"), TableError);
  EXPECT_EQ(dir.read("phone.dbf"), before);
  EXPECT_EQ(dir.read("notes.txt"), "keep me");
  t.index_on("fname", "phone.ntx");  // an index file is rebuilt in place
  t.go_top();
  EXPECT_EQ(text(t, "FNAME"), "Al");
}

TEST_F(Indexes, SeekFindsTheFirstEqualKeyOrEndsTheTable) {
  Table& t = phone();
  EXPECT_EQ(lnames(t), (std::vector<std::string>{"Al Adams", "Ann Jones", "Bob Smith", "Mary Smith",
                                                 "Cy Smithers"}));
  EXPECT_TRUE(t.seek(Value::character("Smith")));  // a shorter value matches the leading characters
  EXPECT_TRUE(t.found());
  EXPECT_EQ(t.recno(), 3u);
  t.skip();
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_TRUE(t.seek(Value::character(pad_right("Smith", 15) + "Mary")));
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_FALSE(t.seek(Value::character("Smiz")));
  EXPECT_FALSE(t.found());
  EXPECT_TRUE(t.eof());
  settings.softseek = true;  // on the first greater key instead
  EXPECT_FALSE(t.seek(Value::character("Sa")));
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_FALSE(t.seek(Value::character("Z")));
  EXPECT_TRUE(t.eof());
  settings.softseek = false;
  // A hidden first match gives the next one.
  t.go_to(3);
  t.delete_record();
  settings.deleted = true;
  EXPECT_TRUE(t.seek(Value::character("Smith")));
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_THROW(t.seek(Value::number(3)), expr::EvalError);
}

// Appends, key changes and deletions in random order keep the index equal to the records
// sorted by key and record number.
TEST_F(Indexes, KeysFollowAppendsAndChanges) {
  Table& t = make("k", {{"NAME", 'C', 4, 0}, {"N", 'N', 3, 0}});
  t.index_on("STR(N, 3) + NAME", "kn");
  t.index_on("NAME", "k");
  const std::vector<std::string> both = {"k", "kn"};  // the second is kept too
  t.set_indexes(both);
  std::mt19937 rng(7);
  std::vector<std::string> model;  // NAME of each record
  auto random_name = [&] {
    return std::string(1, static_cast<char>('a' + rng() % 6)) + char('a' + rng() % 3);
  };
  for (int step = 0; step < 300; ++step) {
    const unsigned op = rng() % 4;
    if (model.empty() || op == 0 || op == 1) {
      ASSERT_TRUE(t.append_blank());
      if (op != 1) {  // a blank key now and then
        const std::string name = random_name();
        ASSERT_TRUE(t.put("NAME", Value::character(name)).ok());
        model.push_back(name);
      } else {
        model.push_back("");
      }
    } else if (op == 2) {
      const std::uint32_t n = 1 + rng() % model.size();
      t.go_to(n);
      const std::string name = random_name();
      ASSERT_TRUE(t.put("NAME", Value::character(name)).ok());
      ASSERT_TRUE(t.put("N", Value::number(step)).ok());  // not a key field
      model[n - 1] = name;
    } else {
      t.go_to(1 + rng() % model.size());
      t.delete_record();  // deleted records stay in the index
    }
    if (step % 25 == 24) {
      std::vector<std::uint32_t> expected(model.size());
      for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i + 1;
      std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        return model[a - 1] < model[b - 1];
      });
      EXPECT_EQ(walk(t), expected) << "after step " << step;
    }
  }
  EXPECT_EQ(t.check(), std::vector<std::string>{});
  const std::vector<std::string> second = {"kn"};
  t.set_indexes(second);
  std::vector<std::uint32_t> walked = walk(t);
  EXPECT_EQ(walked.size(), model.size());
  for (std::size_t i = 1; i < walked.size(); ++i) {
    t.go_to(walked[i - 1]);
    const Value a = t.get("N");
    t.go_to(walked[i]);
    EXPECT_LE(a.as_double(), t.get("N").as_double());
  }
}

TEST_F(Indexes, NumericAndDateKeysSortAsTheirValues) {
  Table& t = make("appt", {{"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"AMT", 'N', 8, 2}},
                  {{"20260302", "10:00", "-233.24"},
                   {"20260301", "09:30", "1234.56"},
                   {"20260305", "  :  ", "-315.56"},
                   {"20260301", "  :  ", "2.52"},
                   {"", "", "0"}});
  t.index_on("AMT", "amt");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{3, 1, 5, 4, 2}));
  EXPECT_TRUE(t.seek(Value::number(-233.24, 2)));
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_FALSE(t.seek(Value::number(7)));

  t.index_on("DTOS(DATE)+TIME", "appt");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{5, 4, 2, 1, 3}));  // a blank time sorts first
  settings.softseek = true;  // the first appointment on or after a date
  EXPECT_FALSE(t.seek(Value::character("20260303")));
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_TRUE(t.seek(Value::character("20260301")));
  EXPECT_EQ(t.recno(), 4u);

  t.index_on("DATE", "day");
  EXPECT_TRUE(t.seek(Value::date(*Date::from_ymd(2026, 3, 2))));
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_EQ(t.index_key(0), "DATE");
}

TEST_F(Indexes, AnIndexOutOfStepWithItsTableIsRebuilt) {
  phone();
  ws.close_all();
  ASSERT_TRUE(ws.use("phone"));  // without its index: appends do not reach it
  Table& t = *ws.current();
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("LNAME", Value::character("Baker")).ok());
  ws.close_all();
  std::vector<std::string> idx = {"PHONE"};
  ASSERT_TRUE(ws.use("phone", idx));
  Table& again = *ws.current();
  ASSERT_FALSE(again.warnings().empty());
  EXPECT_NE(again.warnings().back().find("rebuilt"), std::string::npos);
  EXPECT_EQ(lnames(again)[1], " Baker");
  EXPECT_TRUE(again.check().empty());
}

TEST_F(Indexes, AKeyThatDoesNotFitTheTableIsAnError) {
  phone();
  ws.close_all();
  make("other", {{"CODE", 'C', 4, 0}});
  ws.close_all();
  std::vector<std::string> idx = {"phone"};
  try {
    ws.use("other", idx);
    ADD_FAILURE() << "opened";
  } catch (const TableError& e) {
    EXPECT_EQ(e.code(), ErrorCode::kCorrupt);
    EXPECT_TRUE(e.open_failure());
  }
}

TEST_F(Indexes, ATemporaryOrderAndBack) {
  Table& t = phone();
  t.index_on("company", "PHONETMP");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{5, 1, 4, 3, 2}));
  std::vector<std::string> idx = {"phone"};
  t.set_indexes(idx);
  EXPECT_EQ(t.index_count(), 1);
  EXPECT_EQ(t.recno(), 5u);
  files::DosFiles dos(files::Env::posix(), dir.path());
  EXPECT_TRUE(dos.exists("phonetmp.ntx"));
  EXPECT_TRUE(dos.erase("PHONETMP.NTX").ok());
  t.reindex();
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{5, 2, 3, 1, 4}));
  t.close_indexes();
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_THROW(t.seek(Value::character("x")), TableError);
}

}  // namespace
}  // namespace vortel::table::test

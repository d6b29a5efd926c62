#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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

// A program that knows nothing of the index writes the table's bytes (as python3-dbf
// does), or puts an older copy of the index back. It may do so within one tick of the
// clock after the desk wrote the files, so that both show the same time of change.
class OtherProgram {
 public:
  explicit OtherProgram(const vortel::testing::TempDir& dir) : dir_(dir) {}

  std::int64_t time_of(const std::string& name) { return *open(name)->modified(); }
  void set_time(const std::string& name, std::int64_t t) {
    ASSERT_TRUE(open(name)->set_modified(t).ok());
  }
  // Field `field` (its offset in the record) of record n becomes `text`.
  void change(std::uint32_t n, std::size_t field, std::string_view text) {
    const Shape s = shape();
    write(s.header + (n - 1) * s.reclen + field, text);
  }
  // A record after the last, with its end mark and the new count.
  void append(std::string_view record) {
    const Shape s = shape();
    std::string bytes(record);
    bytes.resize(s.reclen, ' ');
    write(s.header + s.count * s.reclen, bytes + '\x1A');
    const std::uint32_t n = s.count + 1;
    const char count[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                           static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
    write(4, std::string_view(count, 4));
  }

 private:
  struct Shape {
    std::size_t count, header, reclen;
  };
  std::unique_ptr<files::File> open(const std::string& name) {
    return std::move(*files::Env::posix().open(dir_.file(name), files::OpenMode::kReadWrite));
  }
  Shape shape() {
    const std::string h = dir_.read("phone.dbf").substr(0, 12);
    auto at = [&](int i) { return static_cast<std::size_t>(static_cast<std::uint8_t>(h[i])); };
    return {at(4) | at(5) << 8 | at(6) << 16, at(8) | at(9) << 8, at(10) | at(11) << 8};
  }
  void write(std::size_t offset, std::string_view bytes) {
    auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ASSERT_TRUE(open("phone.dbf")->write_at(offset, {data, bytes.size()}).ok());
  }
  const vortel::testing::TempDir& dir_;
};

// Every way another program leaves the index behind is found before a seek answers, on
// the cheap evidence (the times of change, the last record's entry), by the full walk
// it falls back on, or on the entry the seek lands on.
TEST_F(Indexes, AnIndexLeftBehindByAnotherProgramIsRebuiltBeforeASeekAnswers) {
  OtherProgram other(dir);
  const std::size_t kLname = 16;
  const std::string brown = " " + pad_right("Dan", 15) + "Brown";
  std::string older;  // the index before the desk's last change
  const struct {
    const char* what;
    bool desk_appends;  // the desk adds Dan Brown first, with the index open
    std::function<void()> act;
    const char* wrote;  // with `same_time` it shows the other file's time of change
    bool same_time;
    const char* seek;
    std::uint32_t answer;  // 0: not found
  } cases[] = {
      {"a record appended", false, [&] { other.append(brown); }, "phone.dbf", false, "Brown", 6},
      {"a record appended within the tick", false, [&] { other.append(brown); }, "phone.dbf", true,
       "Brown", 6},
      {"a key changed", false, [&] { other.change(2, kLname, "Zorn "); }, "phone.dbf", false,
       "Zorn", 2},
      {"a key changed within the tick", false, [&] { other.change(2, kLname, "Zorn "); },
       "phone.dbf", true, "Jones", 0},
      {"an older copy of the index put back", true, [&] { dir.write("phone.ntx", older); },
       "phone.ntx", false, "Brown", 6},
      {"an older copy of the index put back within the tick", true,
       [&] { dir.write("phone.ntx", older); }, "phone.ntx", true, "Brown", 6},
      {"a page damaged in place, its time kept", false,
       [&] {
         std::string ntx = dir.read("phone.ntx");
         ntx[1024] = ntx[1025] = '\xFF';  // the root's key count
         dir.write("phone.ntx", ntx);
       },
       "phone.ntx", true, "Smith", 3},
  };
  const std::vector<std::string> idx = {"phone"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ws.close_all();
    phone();
    ws.close_all();
    older = dir.read("phone.ntx");
    if (c.desk_appends) {
      ASSERT_TRUE(ws.use("phone", idx));
      Table& t = *ws.current();
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("LNAME", Value::character("Brown")).ok());
      ASSERT_TRUE(t.put("FNAME", Value::character("Dan")).ok());
      ws.close_all();
    }
    c.act();
    if (c.same_time) {
      const std::string wrote = c.wrote;
      other.set_time(wrote, other.time_of(wrote == "phone.dbf" ? "phone.ntx" : "phone.dbf"));
    }
    ASSERT_TRUE(ws.use("phone", idx));
    Table& t = *ws.current();
    EXPECT_EQ(t.seek(Value::character(c.seek)), c.answer != 0);
    if (c.answer != 0) {
      EXPECT_EQ(t.recno(), c.answer);
    }
    ASSERT_FALSE(t.warnings().empty());
    EXPECT_NE(t.warnings().back().find("phone.ntx was out of step with the table and was rebuilt"),
              std::string::npos)
        << t.warnings().back();
    EXPECT_TRUE(t.check().empty());
  }
}

// A leaf damaged in place, away from what the open looks at, is found by the seek that
// reads it: the index is rebuilt and the seek answers.
TEST_F(Indexes, ADamagedLeafMetByASeekIsRebuilt) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%03d", i);
    rows.push_back({"", name, ""});
  }
  Table& t = make("phone", kPhone, rows);
  t.index_on("lname+fname", "phone");
  ws.close_all();
  OtherProgram other(dir);
  const std::int64_t stamp = other.time_of("phone.ntx");
  // The page holding N150: neither the first leaf (read by the open's go-top) nor the
  // last (read by its evidence).
  std::string ntx = dir.read("phone.ntx");
  const std::size_t page = ntx.find(pad_right("N150", 15)) / 1024 * 1024;
  ASSERT_GT(page, 1024u);
  ntx[page] = ntx[page + 1] = '\xFF';  // its key count
  dir.write("phone.ntx", ntx);
  other.set_time("phone.ntx", stamp);
  const std::vector<std::string> idx = {"phone"};
  ASSERT_TRUE(ws.use("phone", idx, 0));
  Table& again = *ws.current();
  EXPECT_TRUE(again.warnings().empty());
  EXPECT_TRUE(again.seek(Value::character("N150")));
  EXPECT_EQ(again.recno(), 150u);
  ASSERT_FALSE(again.warnings().empty());
  EXPECT_NE(again.warnings().back().find("rebuilt"), std::string::npos);
  EXPECT_TRUE(again.check().empty());
  ws.close_all();

  // Skipping into it, forward and back.
  for (const int step : {1, -1}) {
    SCOPED_TRACE(step);
    dir.write("phone.ntx", ntx);
    other.set_time("phone.ntx", other.time_of("phone.dbf"));
    ASSERT_TRUE(ws.use("phone", idx, 0));
    Table& t2 = *ws.current();
    EXPECT_TRUE(t2.warnings().empty());
    if (step < 0) t2.go_bottom();
    std::uint32_t expected = step > 0 ? 1 : 300;
    for (int i = 0; i < 299 && !t2.eof(); ++i) {
      ASSERT_EQ(t2.recno(), expected);
      t2.skip(step);
      expected += step;
    }
    EXPECT_EQ(t2.recno(), step > 0 ? 300u : 1u);
    ASSERT_FALSE(t2.warnings().empty());
    EXPECT_NE(t2.warnings().back().find("rebuilt"), std::string::npos);
    ws.close_all();
  }
}

// The file system as a reader without the right to write sees it.
class ReadingOnly final : public files::Env {
 public:
  Result<std::unique_ptr<files::File>> open(const std::string& path,
                                            files::OpenMode mode) override {
    if (mode != files::OpenMode::kRead) return Error{ErrorCode::kReadOnly, 5, path, "read only"};
    return base_.open(path, mode);
  }
  Status rename(const std::string& from, const std::string&) override {
    return Error{ErrorCode::kReadOnly, 5, from, "read only"};
  }
  Status remove(const std::string& path) override {
    return Error{ErrorCode::kReadOnly, 5, path, "read only"};
  }
  Status sync_dir(const std::string&) override { return {}; }
  bool exists(const std::string& path) override { return base_.exists(path); }
  bool is_symlink(const std::string& path) override { return base_.is_symlink(path); }
  Result<std::vector<files::DirEntry>> list(const std::string& dir) override {
    return base_.list(dir);
  }
  Result<std::string> current_dir() override { return base_.current_dir(); }

 private:
  files::Env& base_ = files::Env::posix();
};

TEST_F(Indexes, AnIndexLeftBehindIsRefusedWhereItCannotBeRebuilt) {
  OtherProgram other(dir);
  const std::vector<std::string> idx = {"phone"};
  for (const bool same_time : {false, true}) {
    SCOPED_TRACE(same_time ? "changed within the tick" : "changed");
    ws.close_all();
    phone();
    ws.close_all();
    other.change(2, 16, "Zorn ");
    if (same_time) other.set_time("phone.dbf", other.time_of("phone.ntx"));
    ReadingOnly reading;
    Workspace ro(reading, settings, &outer);
    ro.set_directory(dir.path());
    ASSERT_TRUE(ro.use("phone", idx));
    Table& t = *ro.current();
    EXPECT_TRUE(t.read_only());
    try {
      t.seek(Value::character(same_time ? "Jones" : "Zorn"));
      ADD_FAILURE() << "a seek answered through the index";
    } catch (const TableError& e) {
      EXPECT_NE(std::string(e.what()).find("phone.ntx is out of step with the table"),
                std::string::npos)
          << e.what();
    }
    ro.close_all();
  }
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

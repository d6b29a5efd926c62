// Lasting record identities: the map's matching to a table that changed, and the engine
// carrying it through a pack and a table replacement.
#include "platform/table/uid_map.h"

#include <filesystem>
#include <map>
#include <set>

#include "tests/platform/table/table_fixture.h"
#include "tests/support/faulty_env.h"

namespace vortel::table::test {
namespace {

TEST(UidMapTest, NewUidsAreRandomVersion4) {
  const std::string a = new_uid(), b = new_uid();
  ASSERT_EQ(a.size(), 36u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(a[i], '-') << a;
    else
      EXPECT_NE(std::string("0123456789abcdef").find(a[i]), std::string::npos) << a;
  }
  EXPECT_EQ(a[14], '4') << a;                                          // version 4
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;  // RFC 4122 variant
  EXPECT_NE(a, b);
}

// A table of changes made behind the map's back: the records' new fingerprints in order,
// and the UIDs they must end with ("" for a new one).
TEST(UidMapTest, ATableChangedBehindOurBackIsMatchedByContent) {
  const struct {
    const char* what;
    std::vector<std::uint64_t> before;
    std::vector<std::uint64_t> after;
    std::vector<std::string> uids;
  } cases[] = {
      {"unchanged", {1, 2, 3}, {1, 2, 3}, {"u1", "u2", "u3"}},
      {"appended", {1, 2}, {1, 2, 7}, {"u1", "u2", ""}},
      {"changed in place", {1, 2, 3}, {1, 9, 3}, {"u1", "u2", "u3"}},
      {"packed by another program", {1, 2, 3}, {1, 3}, {"u1", "u3"}},
      {"sorted by another program", {1, 2, 3}, {3, 1, 2}, {"u3", "u1", "u2"}},
      {"equal records keep their order", {5, 5, 5}, {5, 5}, {"u1", "u2"}},
      {"an entry written for an append that never came", {1, 2, 3}, {1, 2}, {"u1", "u2"}},
      // Entries written ahead of appends whose bytes were not known (fingerprint 0).
      {"an append of three that got as far as two", {1, 0, 0, 0}, {1, 8, 9}, {"u1", "u2", "u3"}},
      {"an append written ahead that never came", {1, 2, 0}, {1, 2}, {"u1", "u2"}},
      // With records gone a number says nothing: a changed one is a new record.
      {"packed and changed", {1, 2, 3}, {1, 9}, {"u1", ""}},
      {"emptied", {1, 2}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UidMap map;
    for (std::size_t i = 0; i < c.before.size(); ++i)
      map.append({"u" + std::to_string(i + 1), "", c.before[i]});
    const std::size_t fresh = map.reconcile(c.after);
    ASSERT_EQ(map.size(), c.uids.size());
    std::size_t expected_fresh = 0;
    for (std::size_t i = 0; i < c.uids.size(); ++i) {
      if (c.uids[i].empty()) {
        ++expected_fresh;
        EXPECT_EQ(map.at(static_cast<std::uint32_t>(i + 1)).uid.size(), 36u);
      } else {
        EXPECT_EQ(map.at(static_cast<std::uint32_t>(i + 1)).uid, c.uids[i]) << i;
      }
      EXPECT_EQ(map.at(static_cast<std::uint32_t>(i + 1)).fingerprint, c.after[i]);
    }
    EXPECT_EQ(fresh, expected_fresh);
  }
}

TEST(UidMapTest, TheFileKeepsAnyTextAndStopsAtDamage) {
  UidMap map;
  map.append({"a b\tc%d\ne", "20240105T100000", 0x1234});
  map.append({"plain", "", 0xFFFFFFFFFFFFFFFFull});
  const UidMap back = UidMap::parse(map.text());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(1).uid, "a b\tc%d\ne");
  EXPECT_EQ(back.at(1).recurrence, "20240105T100000");
  EXPECT_EQ(back.at(2).fingerprint, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(back.find("plain"), 2u);
  EXPECT_EQ(back.find("plain", "20240105"), 0u);
  // A torn line ends the map there; another file is no map at all.
  std::string torn = map.text();
  torn.resize(torn.size() - 10);
  EXPECT_EQ(UidMap::parse(torn).size(), 1u);
  EXPECT_TRUE(UidMap::parse("NAME,PHONE\nAnn,1\n").empty());
}

// The look-up by identity, through the changes that renumber or drop entries: it finds
// the first record of an identity, never one whose UID and RECURRENCE-ID only run into
// each other the same way, and nothing that is gone.
TEST(UidMapTest, FindKeepsUpWithEveryChange) {
  UidMap map;
  map.append({"ab", "c", 1});
  map.append({"a", "bc", 2});
  map.append({"ab", "c", 3});  // the same identity again: the first is the one found
  EXPECT_EQ(map.find("ab", "c"), 1u);
  EXPECT_EQ(map.find("a", "bc"), 2u);
  EXPECT_EQ(map.find("abc"), 0u);
  // Appended after the first look-up, past any room the look-up made.
  for (int i = 0; i < 100; ++i) map.append({"u" + std::to_string(i), "", 10u + i});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(map.find("u" + std::to_string(i)), 4u + i) << i;
  map.truncate(50);
  EXPECT_EQ(map.find("u47"), 0u);
  EXPECT_EQ(map.find("u46"), 50u);
  // Packed and sorted by another program: each record is found at its new number, and
  // what was packed away nowhere.
  map.truncate(5);
  const std::uint64_t left[] = {11, 10, 2};
  map.reconcile(left);
  EXPECT_EQ(map.find("u1"), 1u);
  EXPECT_EQ(map.find("u0"), 2u);
  EXPECT_EQ(map.find("a", "bc"), 3u);
  EXPECT_EQ(map.find("ab", "c"), 0u);
}

// A large table's identities go to their file and come back whole, though the file is
// written and read a piece at a time (lines across the pieces' edges), and cost little
// beside their own text: no allocation of an entry's own, no room twice what is held, an
// index of record numbers.
TEST(UidMapTest, ALargeMapComesBackWholeAndHoldsLittleMoreThanItsText) {
  constexpr std::size_t kEntries = 100000;
  UidMap made;
  for (std::size_t i = 0; i < kEntries; ++i)
    made.append({new_uid(), i % 7 == 0 ? "20240105T100000" : "", i + 1});
  vortel::testing::TempDir dir;
  ASSERT_TRUE(made.write(files::Env::posix(), dir.file("big.dbf")).ok());
  EXPECT_EQ(dir.read("big.uid"), made.text());
  const UidMap map = UidMap::read(files::Env::posix(), dir.file("big.dbf"));
  ASSERT_EQ(map.size(), kEntries);
  for (std::uint32_t r = 1; r <= kEntries; ++r) {
    ASSERT_EQ(map.uid(r), made.uid(r)) << r;
    ASSERT_EQ(map.recurrence(r), made.recurrence(r)) << r;
    ASSERT_EQ(map.fingerprint(r), r) << r;
  }
  EXPECT_EQ(map.find(made.uid(kEntries)), kEntries);
  // 36 bytes of UID (and some RECURRENCE-IDs), its place and lengths (12), its
  // fingerprint (8), the index's slots.
  EXPECT_LT(map.memory(), kEntries * 80);
}

const std::vector<FieldSpec> kAppt = {
    {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 20, 0}, {"COMMENTS", 'M', 10, 0}};

using UidMapEngine = TableTest;

// The identities of the records left, in record order.
std::vector<std::string> uids(Table& t, bool write_back = false) {
  std::vector<std::string> out;
  const UidMap map = uids_of(t, write_back);
  for (const UidMap::Entry& e : map.entries()) out.push_back(e.uid);
  return out;
}

TEST_F(UidMapEngine, APackCarriesTheIdentitiesToTheNewRecordNumbers) {
  Table& t = make("appt", kAppt,
                  {{"20240105", "09:00", "Dentist", "bring card"},
                   {"20240105", "12:00", "Lunch", ""},
                   {"20240106", "09:00", "Lunch", "again"},
                   {"20240107", "", "Holiday", ""}});
  const std::vector<std::string> before = uids(t, true);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_TRUE(dir.exists("appt.uid"));
  // Changed in the desk, then two deleted and the table packed.
  t.go_to(3);
  ASSERT_TRUE(t.put("BRIEF", Value::character("Lunch moved")).ok());
  t.go_to(1);
  t.delete_record();
  t.go_to(2);
  t.delete_record();
  t.commit();
  t.pack();
  EXPECT_EQ(t.reccount(), 2u);
  EXPECT_EQ(uids(t), (std::vector<std::string>{before[2], before[3]}));
  ws.close_all();
  // What is on disk is the packed map, whoever reads it next.
  const UidMap stored = UidMap::read(files::Env::posix(), dir.file("appt.dbf"));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.at(1).uid, before[2]);
  EXPECT_EQ(stored.at(2).uid, before[3]);
}

TEST_F(UidMapEngine, AReplacementByACopyKeepsTheIdentitiesOfWhatItCopied) {
  // The calendar's pack: the live records copied into a work table, which then takes the
  // table's place (memo text moves to other blocks on the way).
  Table& t = make("appt", kAppt,
                  {{"20240105", "09:00", "Dentist", "bring card"},
                   {"20240105", "12:00", "Lunch", "x"},
                   {"20240106", "09:00", "Lunch", "x"}});
  const std::vector<std::string> before = uids(t, true);
  ASSERT_EQ(before.size(), 3u);
  t.go_to(1);
  t.delete_record();
  t.commit();
  settings.deleted = true;
  ASSERT_TRUE(ws.copy_structure("TEMPAPPT"));
  ASSERT_TRUE(ws.use("TEMPAPPT"));
  ws.append_from("appt");
  ws.close_all();
  ASSERT_TRUE(ws.replace_table("TEMPAPPT", "appt"));
  EXPECT_FALSE(dir.exists("TEMPAPPT.uid"));
  ASSERT_TRUE(ws.use("appt"));
  EXPECT_EQ(uids(*ws.current()), (std::vector<std::string>{before[1], before[2]}));
}

TEST_F(UidMapEngine, ATableMadeAfreshUnderTheNameHasNoneOfTheOldIdentities) {
  Table& t = make("people", {{"NAME", 'C', 8, 0}}, {{"Ann"}, {"Bob"}});
  const std::vector<std::string> old = uids(t, true);
  ws.close_all();
  Table& fresh = make("people", {{"NAME", 'C', 8, 0}}, {{"Cy"}, {"Di"}});
  EXPECT_FALSE(dir.exists("people.uid"));
  const std::vector<std::string> now = uids(fresh, true);
  EXPECT_NE(now[0], old[0]);
  EXPECT_NE(now[1], old[1]);
}

// A pack cut short after any number of its changes, and the table opened again: every
// record there, in the old table or the new, has the UID it had.
TEST_F(UidMapEngine, ACrashAnywhereInAPackLeavesEveryRecordItsUid) {
  Table& t = make("t", {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}},
                  {{"alpha", "a"}, {"bravo", "b"}, {"charlie", ""}, {"delta", "d"}});
  std::map<std::string, std::string> uid_of;  // by NAME
  {
    const UidMap map = uids_of(t, true);
    for (std::uint32_t r = 1; r <= 4; ++r) {
      t.go_to(r);
      uid_of[text(t, "NAME")] = map.at(r).uid;
    }
  }
  // Changed in the desk since the map was read (its fingerprint no longer says which
  // record it is: only the pack's own step can carry it), and one deleted.
  t.go_to(3);
  ASSERT_TRUE(t.put("NAME", Value::character("charles")).ok());
  uid_of["charles"] = uid_of["charlie"];
  t.go_to(2);
  t.delete_record();
  ws.close_all();
  std::map<std::string, std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    before[e.path().filename().string()] = dir.read(e.path().filename().string());
  auto pack = [this](files::Env& env) {
    TableSettings s;
    Workspace w(env, s);
    w.set_directory(dir.path());
    try {
      ASSERT_TRUE(w.use("t"));
      w.current()->pack();
      w.close_all();
    } catch (const TableError&) {
      // The crash: nothing more reaches the files.
    }
  };
  testing::FaultyEnv counting(files::Env::posix());
  pack(counting);
  const int changes = counting.changes();
  ASSERT_GT(changes, 3);
  std::set<std::uint32_t> counts;
  for (int n = 0; n < changes; ++n) {
    SCOPED_TRACE("crash after " + std::to_string(n) + " changes");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : before) dir.write(name, bytes);
    testing::FaultyEnv env(files::Env::posix());
    env.crash_after(n);
    pack(env);
    ASSERT_TRUE(ws.use("t"));
    Table& again = *ws.current();
    counts.insert(again.reccount());
    const UidMap map = uids_of(again, false);
    for (std::uint32_t r = 1; r <= again.reccount(); ++r) {
      again.go_to(r);
      EXPECT_EQ(map.at(r).uid, uid_of[text(again, "NAME")]) << text(again, "NAME");
    }
    ws.close_all();
  }
  EXPECT_EQ(counts, (std::set<std::uint32_t>{3, 4}));  // old tables and new ones were met
}

TEST_F(UidMapEngine, ATableWhoseIdentitiesWereNeverReadGetsNoMap) {
  Table& t = make("people", {{"NAME", 'C', 8, 0}}, {{"Ann"}, {"Bob"}});
  t.go_to(1);
  t.delete_record();
  t.pack();
  ASSERT_TRUE(ws.copy_structure("COPY"));
  ws.close_all();
  ASSERT_TRUE(ws.replace_table("COPY", "people"));
  EXPECT_FALSE(dir.exists("people.uid"));
}

}  // namespace
}  // namespace vortel::table::test

// .ntx indexes: the file layout, building, seeking and walking, changes checked against a
// model, cursors across changes, the update counter, and damaged files.
#include "platform/table/ntx_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/table/ntx_key.h"
#include "tests/support/faulty_env.h"
#include "tests/support/temp_dir.h"

namespace vortel::table {
namespace {

using Pairs = std::vector<std::pair<std::string, std::uint32_t>>;

// Reads a little-endian 16-bit number. The bytes go through uint8_t first because plain char may
// be signed, and a byte of 0x80 or more would then spread its sign over the upper bits.
std::uint16_t get16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}
// Low half first. The upper half is widened before the shift, since a 16-bit value would be
// promoted to int and could overflow it. The bytes 00 04 00 00 give 1024.
std::uint32_t get32(const std::string& b, std::size_t at) {
  return get16(b, at) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}
// The inverse of get16; bits above the low 16 are dropped. The tests use it to patch index files
// in place, so the string must already reach past at + 1.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// Collects the entries in ascending order. A false result ends the walk normally, while an error
// ends it early and fails the test, with the pairs read so far still returned.
Pairs walk(NtxIndex& index) {
  Pairs out;
  NtxCursor c(index);
  auto on = c.first();
  while (on.ok() && *on) {
    out.emplace_back(std::string(c.key()), c.record());
    on = c.next();
  }
  EXPECT_TRUE(on.ok()) << on.error().describe();
  return out;
}

// Walks from the last entry with prev() and then reverses, so the result can be compared directly
// with the same ascending list as walk().
Pairs walk_back(NtxIndex& index) {
  Pairs out;
  NtxCursor c(index);
  auto on = c.last();
  while (on.ok() && *on) {
    out.emplace_back(std::string(c.key()), c.record());
    on = c.prev();
  }
  EXPECT_TRUE(on.ok()) << on.error().describe();
  std::reverse(out.begin(), out.end());
  return out;
}

std::string problems_of(const NtxCheckReport& r) {
  std::string s;
  for (const auto& p : r.problems) s += p + "\n";
  return s;
}

// Given a record count, the check also compares the entries with a table of that size. The ASSERT
// only leaves this helper, so a caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void expect_sound(NtxIndex& index, std::optional<std::uint32_t> records = {}) {
  auto report = index.check(records);
  ASSERT_TRUE(report.ok()) << report.error().describe();
  EXPECT_TRUE(report->ok()) << problems_of(*report);
}

// Keys drawn from a few names so that many repeat.
std::string name_key(std::mt19937& rng, int key_size) {
  // "M\x81ller" (u umlaut in code page 437) sorts after every plain letter.
  static const char* kNames[] = {"Adams", "Baker",    "Clark", "M\x81ller",
                                 "Smith", "Smithers", "Young", "Zeta"};
  // Eight names with three suffixes give at most 24 different keys. At key size 8 the suffix of
  // "Smithers" is cut off, which leaves 22. Thousands of records therefore share keys and are told
  // apart by record number alone.
  std::string k = kNames[rng() % 8];
  k += static_cast<char>('a' + rng() % 3);
  return character_key(k, key_size);
}

// Gives each test its own directory and the means to build an index there and open it again. The
// default mode of file() truncates, so building under a used name starts afresh, while reopen()
// has to ask for kReadWrite to keep the contents.
class NtxTest : public ::testing::Test {
 protected:
  std::unique_ptr<files::File> file(const std::string& name,
                                    files::OpenMode mode = files::OpenMode::kCreateTruncate) {
    auto f = env_.open(dir_.file(name), mode);
    EXPECT_TRUE(f.ok()) << f.error().describe();
    return std::move(*f);
  }
  // Feeds the pairs to the builder in the order given, which need not be sorted. A failed build
  // returns nullptr, so callers assert on the pointer before using it. A small sort_bytes forces
  // the sort out of memory into run files.
  std::unique_ptr<NtxIndex> build(const std::string& name, int key_size, const Pairs& pairs,
                                  bool unique = false, std::size_t sort_bytes = 64 << 20) {
    NtxBuildOptions options;
    options.sort_bytes = sort_bytes;
    NtxBuilder b(env_, file(name), {"lname+fname", key_size, 0, unique}, options);
    for (const auto& [k, r] : pairs) EXPECT_TRUE(b.add(k, r).ok());
    auto index = b.finish();
    EXPECT_TRUE(index.ok()) << index.error().describe();
    return index.ok() ? std::move(*index) : nullptr;
  }
  Result<std::unique_ptr<NtxIndex>> reopen(const std::string& name) {
    return NtxIndex::open(file(name, files::OpenMode::kReadWrite));
  }

  testing::TempDir dir_;
  files::Env& env_ = files::Env::posix();
};

// Compares the raw bytes on disk with fixed offsets, so a change of layout shows even if the
// reading and writing code still agree with each other.
TEST_F(NtxTest, NewFilesHaveTheDocumentedLayout) {
  auto made = NtxIndex::create(file("empty.ntx"), {"lname+fname", 12, 0, false});
  ASSERT_TRUE(made.ok()) << made.error().describe();
  ASSERT_TRUE((*made)->close().ok());
  std::string b = dir_.read("empty.ntx");
  // A header of 1,024 bytes and one page for the root.
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(get16(b, 0), 6);      // signature
  EXPECT_EQ(get16(b, 2), 1);      // update counter
  EXPECT_EQ(get32(b, 4), 1024u);  // root
  EXPECT_EQ(get32(b, 8), 0u);     // no free page
  // Four bytes of child page, four of record number and twelve of key.
  EXPECT_EQ(get16(b, 12), 20);    // item size
  EXPECT_EQ(get16(b, 14), 12);    // key size
  // A page has one slot more than its keys, for the right-most child: 2 + 45 * 2 + 45 * 20 = 992
  // of the 1,024 bytes.
  EXPECT_EQ(get16(b, 18), 44);    // max keys
  EXPECT_EQ(get16(b, 20), 22);    // half
  // The length is given so that the closing zero byte is part of the comparison; without it the
  // literal would end at the zero.
  EXPECT_EQ(b.substr(22, 12), std::string("lname+fname\0", 12));
  // The unique flag, which is 1 in the second index below.
  EXPECT_EQ(b[278], 0);
  EXPECT_EQ(get16(b, 1024), 0);   // an empty root
  // The key count takes 2 bytes and the 45 offsets 90, so the first item starts at 92 and the next
  // at 92 + 20 = 112. Offsets count from the start of the page.
  EXPECT_EQ(get16(b, 1026), 92);  // item slots after the 45 offsets
  EXPECT_EQ(get16(b, 1028), 112);

  // Three keys fill one root leaf, slot by slot, with the right-most slot after them.
  auto index = build("three.ntx", 12,
                     {{character_key("Carol", 12), 3},
                      {character_key("Alice", 12), 1},
                      {character_key("Bob", 12), 2}},
                     true);
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->close().ok());
  b = dir_.read("three.ntx");
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(get32(b, 4), 1024u);
  EXPECT_EQ(b[278], 1);
  EXPECT_EQ(get16(b, 1024), 3);
  for (int i = 0; i < 3; ++i) {
    // Items are reached through the offset array at the front of the page. In a freshly built page
    // the offsets run in slot order, so item i lies at 92 + 20 * i.
    const std::size_t item = 1024 + get16(b, 1026 + 2 * i);
    EXPECT_EQ(item, 1024u + 92 + 20 * i);
    EXPECT_EQ(get32(b, item), 0u);  // a leaf
    // The input was Carol, Alice, Bob; sorted by key, the records read 1, 2, 3.
    EXPECT_EQ(get32(b, item + 4), static_cast<std::uint32_t>(i + 1));
  }
  EXPECT_EQ(b.substr(1024 + 92 + 8, 12), "Alice       ");
  EXPECT_EQ(get32(b, 1024 + 92 + 60 + 4), 0u);  // the right-most slot has no record
}

// The counts 24 and 25 sit on either side of a full page, as a 30-byte key allows 24 keys a page;
// the 25th needs a second level.
TEST_F(NtxTest, BuildThenWalkGivesTheSortedPairs) {
  constexpr struct {
    int key_size;
    int count;
    std::size_t
        sort_bytes;  // small bounds sort through run files (1,024: more runs than merge at once)
  } kCases[] = {
      {30, 0, 64 << 20},    {30, 1, 64 << 20},    {30, 24, 64 << 20},  {30, 25, 64 << 20},
      {30, 5000, 64 << 20}, {256, 300, 64 << 20}, {8, 6000, 64 << 20}, {8, 6000, 1024},
      {60, 700, 2048},      {8, 250000, 64 << 20}};  // sorted in parts over the cores, then merged
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.key_size) + " bytes, " + std::to_string(c.count) + " keys, " +
                 std::to_string(c.sort_bytes));
    // Seeded with the count, so a failing case draws the same keys on the next run.
    std::mt19937 rng(c.count);
    Pairs pairs;
    for (int r = 1; r <= c.count; ++r) pairs.emplace_back(name_key(rng, c.key_size), r);
    std::shuffle(pairs.begin(), pairs.end(), rng);
    auto index = build("built.ntx", c.key_size, pairs, false, c.sort_bytes);
    ASSERT_TRUE(index);
    // Pairs sort by key and then by record, the order the index keeps among equal keys.
    // std::string compares bytes as unsigned, which puts 0x81 after the letters as the index does.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(walk(*index), pairs);
    EXPECT_EQ(walk_back(*index), pairs);
    expect_sound(*index, c.count);
    // Dropped without close(), so the walk after reopening shows that the index reached the file
    // without that call.
    index.reset();

    auto again = reopen("built.ntx");
    ASSERT_TRUE(again.ok()) << again.error().describe();
    EXPECT_EQ(walk(**again), pairs);
    auto listing = env_.list(dir_.path());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->size(), 1u);  // no run file left behind
  }
}

TEST_F(NtxTest, UniqueBuildKeepsTheLowestRecordOfEachKey) {
  for (std::size_t sort_bytes : {std::size_t{64} << 20, std::size_t{1024}}) {
    SCOPED_TRACE(sort_bytes);
    std::mt19937 rng(7);
    Pairs pairs;
    std::map<std::string, std::uint32_t> first;
    // Records are numbered upwards and emplace() ignores a key already present, so `first` holds
    // the lowest record of each key. The shuffle afterwards means that record need not be the
    // first one the builder sees.
    for (std::uint32_t r = 1; r <= 2000; ++r) {
      pairs.emplace_back(name_key(rng, 10), r);
      first.emplace(pairs.back().first, r);
    }
    std::shuffle(pairs.begin(), pairs.end(), rng);
    auto index = build("unique.ntx", 10, pairs, true, sort_bytes);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->unique());
    EXPECT_EQ(walk(*index), Pairs(first.begin(), first.end()));
    // A unique index holds far fewer entries than the 2,000 records, and the check must not count
    // that as a problem.
    expect_sound(*index, 2000);
    // A later record with a key already there stays out, without an error.
    auto added = index->insert(first.begin()->first, 5000);
    ASSERT_TRUE(added.ok());
    EXPECT_FALSE(*added);
  }
}

TEST_F(NtxTest, SeekFindsTheFirstMatchAndPositionsSoftly) {
  // Sixty "Smith" entries span many pages of twelve keys, leaves and branches alike.
  Pairs pairs;
  // Records end up as Adams 1-20, Baker 21-40, Jones 41-60, Smith John 61-120 and Taylor 121-140.
  // The list is then reversed, so the builder gets them in descending order.
  std::uint32_t r = 1;
  for (const char* n : {"Adams", "Baker", "Jones"})
    for (int i = 0; i < 20; ++i) pairs.emplace_back(character_key(n, 60), r++);
  for (int i = 0; i < 60; ++i) pairs.emplace_back(character_key("Smith John", 60), r++);
  for (int i = 0; i < 20; ++i) pairs.emplace_back(character_key("Taylor", 60), r++);
  std::reverse(pairs.begin(), pairs.end());
  auto index = build("names.ntx", 60, pairs);
  ASSERT_TRUE(index);

  // A search key matches any entry that starts with it, and the cursor lands on the first such
  // entry. Without a match it lands on the next greater one: "Smith Johnny" sorts after "Smith
  // John" padded with blanks, because a blank is below "n", so it gives Taylor.
  constexpr struct {
    const char* key;
    bool found;
    const char* lands_on;  // nullptr: after the last entry
    std::uint32_t record;
  } kCases[] = {
      {"Smith John", true, "Smith John", 61},
      {"Smith", true, "Smith John", 61},
      {"Sm", true, "Smith John", 61},
      {"Sn", false, "Taylor", 121},
      {"Smith Johnny", false, "Taylor", 121},
      {"", true, "Adams", 1},
      {"A", true, "Adams", 1},
      {"Aa", false, "Adams", 1},
      {"Taylor", true, "Taylor", 121},
      {"Zed", false, nullptr, 0},
  };
  NtxCursor c(*index);
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.key);
    auto found = c.seek(k.key);
    ASSERT_TRUE(found.ok()) << found.error().describe();
    EXPECT_EQ(*found, k.found);
    if (k.lands_on == nullptr) {
      EXPECT_TRUE(c.after_last());
    } else {
      ASSERT_TRUE(c.on_entry());
      EXPECT_EQ(c.key(), character_key(k.lands_on, 60));
      EXPECT_EQ(c.record(), k.record);
    }
  }
  // The duplicates follow in record order.
  ASSERT_TRUE(*c.seek("Smith"));
  for (std::uint32_t want = 62; want <= 120; ++want) {
    ASSERT_TRUE(*c.next());
    EXPECT_EQ(c.record(), want);
  }
  // seek() stops at the first duplicate; seek_entry() also takes the record number and so reaches
  // one particular entry among the sixty.
  auto exact = c.seek_entry(character_key("Smith John", 60), 90);
  ASSERT_TRUE(exact.ok());
  EXPECT_TRUE(*exact);
  EXPECT_EQ(c.record(), 90u);
  ASSERT_TRUE(*c.prev());
  EXPECT_EQ(c.record(), 89u);
  // Past either end, and back.
  ASSERT_TRUE(*c.first());
  // A failed move leaves the cursor just outside the entries, not on the end one, so the opposite
  // move returns to the first or last entry instead of skipping it.
  EXPECT_FALSE(*c.prev());
  EXPECT_TRUE(c.before_first());
  ASSERT_TRUE(*c.next());
  EXPECT_EQ(c.record(), 1u);
  ASSERT_TRUE(*c.last());
  EXPECT_FALSE(*c.next());
  EXPECT_TRUE(c.after_last());
  ASSERT_TRUE(*c.prev());
  EXPECT_EQ(c.record(), 140u);
}

// Random inserts and removes, checked after every step against a sorted model: the walk in
// both directions, seeks with whole and partial keys, and the structure check.
TEST_F(NtxTest, ChangesKeepTheTreeSoundAndInStepWithAModel) {
  constexpr struct {
    int key_size;  // 256: two keys a page, so the tree grows deep quickly
    int steps;
    bool start_built;
  } kCases[] = {{256, 700, false}, {60, 900, true}, {10, 1500, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key_size);
    std::mt19937 rng(c.key_size);
    std::set<std::pair<std::string, std::uint32_t>> model;
    // Record numbers are never reused, so an added pair is new even when its key repeats, and
    // insert() must return true.
    std::uint32_t next_record = 1;
    Pairs initial;
    if (c.start_built) {
      for (; next_record <= 200; ++next_record)
        initial.emplace_back(name_key(rng, c.key_size), next_record);
    }
    model.insert(initial.begin(), initial.end());
    auto index = build("model.ntx", c.key_size, initial);
    ASSERT_TRUE(index);
    for (int step = 0; step < c.steps; ++step) {
      // Three adds to two removes on average, so the tree grows while pages still get merged and
      // emptied. An empty model forces an add, which also keeps the modulo below from dividing by
      // zero.
      const bool add = model.empty() || rng() % 100 < 60;
      if (add) {
        const std::string key = name_key(rng, c.key_size);
        const std::uint32_t record = next_record++;
        auto done = index->insert(key, record);
        ASSERT_TRUE(done.ok()) << done.error().describe();
        EXPECT_TRUE(*done);
        model.emplace(key, record);
      } else {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        auto done = index->remove(it->first, it->second);
        ASSERT_TRUE(done.ok()) << done.error().describe();
        EXPECT_TRUE(*done);
        model.erase(it);
      }
      const Pairs want(model.begin(), model.end());
      ASSERT_EQ(walk(*index), want) << "step " << step;
      // The backward walk, the structure check and the seeks run on every tenth step only; the
      // forward walk runs on all of them.
      if (step % 10 == 0) {
        ASSERT_EQ(walk_back(*index), want) << "step " << step;
        ASSERT_NO_FATAL_FAILURE(expect_sound(*index)) << "step " << step;
        // Seek a whole key and a partial one.
        const std::string probe = name_key(rng, c.key_size);
        for (std::size_t length : {probe.size(), std::size_t{4}}) {
          const std::string k = probe.substr(0, length);
          // Record numbers start at 1, so {k, 0} sorts before any entry with key k, and a shorter
          // k sorts before the keys that extend it. The lower bound is thus the entry a seek
          // should land on, for whole and partial keys alike.
          auto lower = model.lower_bound({k, 0});
          NtxCursor cursor(*index);
          auto found = cursor.seek(k);
          ASSERT_TRUE(found.ok());
          if (lower == model.end()) {
            EXPECT_TRUE(cursor.after_last());
          } else {
            // The seek counts as found exactly when the entry it lands on begins with k.
            EXPECT_EQ(*found, lower->first.compare(0, length, k) == 0);
            EXPECT_EQ(std::pair(std::string(cursor.key()), cursor.record()), *lower);
          }
        }
      }
    }
    // Pairs already there, or not there, change nothing.
    const auto counter = index->update_counter();
    if (!model.empty()) {
      EXPECT_FALSE(*index->insert(model.begin()->first, model.begin()->second));
      // The added 100,000 is beyond any record number used here, so the key exists but the pair
      // does not.
      EXPECT_FALSE(*index->remove(model.begin()->first, model.begin()->second + 100000));
    }
    EXPECT_EQ(index->update_counter(), counter);

    // What was flushed reads back the same.
    ASSERT_TRUE(index->close().ok());
    index.reset();
    auto again = reopen("model.ntx");
    ASSERT_TRUE(again.ok()) << again.error().describe();
    EXPECT_EQ(walk(**again), Pairs(model.begin(), model.end()));

    // Emptied, the index is one empty root; filled again, it takes the freed pages first.
    const auto size_of = [&] {
      // Measured through a separate handle on the file, so pages still held in memory do not show;
      // hence the flush before the later comparison.
      return *(*env_.open(dir_.file("model.ntx"), files::OpenMode::kRead))->size();
    };
    const auto full_size = size_of();
    for (const auto& [k, r] : model) ASSERT_TRUE(*(*again)->remove(k, r));
    auto report = (*again)->check();
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report->ok()) << problems_of(*report);
    EXPECT_EQ(report->entries, 0u);
    EXPECT_EQ(report->depth, 1);
    Pairs refill(model.begin(), model.end());
    std::shuffle(refill.begin(), refill.end(), rng);
    for (std::size_t i = 0; i < refill.size(); ++i) {
      ASSERT_TRUE(*(*again)->insert(refill[i].first, refill[i].second));
      // After a quarter of the entries, the pages freed by the removals must still be enough, so
      // the file has not grown. The order is shuffled and pages may fill differently from before,
      // so nothing is asked of the size after the rest.
      if (i + 1 == refill.size() / 4) {
        ASSERT_TRUE((*again)->flush().ok());
        EXPECT_EQ(size_of(), full_size);
      }
    }
    EXPECT_EQ(walk(**again), Pairs(model.begin(), model.end()));
    expect_sound(**again);
  }
}

// The cursor remembers its entry, not just a place in a page, so it has to find its way after
// splits and even after that entry is gone.
TEST_F(NtxTest, CursorFindsItsPlaceAfterChanges) {
  Pairs pairs;
  for (std::uint32_t r = 1; r <= 100; ++r)
    pairs.emplace_back(character_key(std::to_string(r * 10), 60), r);
  auto index = build("moves.ntx", 60, pairs);
  ASSERT_TRUE(index);
  const auto key = [](int n) { return character_key(std::to_string(n), 60); };
  NtxCursor c(*index);
  ASSERT_TRUE(*c.seek(key(500)));
  ASSERT_EQ(c.record(), 50u);
  // Many keys on both sides split pages around the cursor's entry.
  for (int n = 0; n < 400; ++n) ASSERT_TRUE(*index->insert(key(501 + n % 7), 1000 + n));
  for (int n = 0; n < 400; ++n) ASSERT_TRUE(*index->insert(key(499), 2000 + n));
  ASSERT_TRUE(*c.next());
  EXPECT_EQ(c.key(), key(501));
  EXPECT_EQ(c.record(), 1000u);
  // The current entry goes: the next move lands on its neighbour.
  ASSERT_TRUE(*index->remove(key(501), 1000));
  ASSERT_TRUE(*c.next());
  EXPECT_EQ(c.key(), key(501));
  EXPECT_EQ(c.record(), 1007u);
  ASSERT_TRUE(*index->remove(key(501), 1007));
  // Records 1000 and 1007 of key 501 are both gone, so the entry before the cursor's old place is
  // key 500.
  ASSERT_TRUE(*c.prev());
  EXPECT_EQ(c.key(), key(500));
  // Removing the last entry under the cursor leaves nothing after it.
  ASSERT_TRUE(*c.last());
  // Copied first, because the removal takes away the entry the cursor is on.
  const std::string last_key(c.key());
  ASSERT_TRUE(*index->remove(last_key, c.record()));
  EXPECT_FALSE(*c.next());
  EXPECT_TRUE(c.after_last());
  expect_sound(*index);
}

// A new index starts at 1, and one insert and one remove bring it to 3. The field has 16 bits, so
// the step after 65,535 gives 0; readers can test for a difference but not for a greater value.
TEST_F(NtxTest, UpdateCounterRisesWithEveryChangeAndWraps) {
  auto index = build("count.ntx", 10, {{character_key("A", 10), 1}});
  ASSERT_TRUE(index);
  EXPECT_EQ(index->update_counter(), 1);
  ASSERT_TRUE(*index->insert(character_key("B", 10), 2));
  ASSERT_TRUE(*index->remove(character_key("A", 10), 1));
  EXPECT_EQ(index->update_counter(), 3);
  ASSERT_TRUE(index->close().ok());
  std::string b = dir_.read("count.ntx");
  EXPECT_EQ(get16(b, 2), 3);
  put16(b, 2, 0xFFFF);
  dir_.write("count.ntx", b);
  auto again = reopen("count.ntx");
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(*(*again)->insert(character_key("C", 10), 3));
  EXPECT_EQ((*again)->update_counter(), 0);
}

// Two handles on one file stand in for two programs. A lock that is held elsewhere comes back as a
// false value, not as an error, so both levels of the result are checked.
TEST_F(NtxTest, AnotherWritersChangesAreNoticed) {
  auto index = build("shared.ntx", 10, {{character_key("A", 10), 1}});
  ASSERT_TRUE(index);
  auto other = reopen("shared.ntx");
  ASSERT_TRUE(other.ok());
  NtxCursor c(*index);
  ASSERT_TRUE(*c.first());
  auto held = index->lock(files::LockKind::kShared);
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(*held);
  auto refused = (*other)->lock(files::LockKind::kExclusive);  // a writer waits for readers
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(*refused);
  ASSERT_TRUE(index->unlock().ok());

  ASSERT_TRUE(*(*other)->lock(files::LockKind::kExclusive));
  ASSERT_TRUE(*(*other)->insert(character_key("B", 10), 2));
  // Flushed before the lock is released, so whoever locks next finds the complete change in the
  // file.
  ASSERT_TRUE((*other)->flush().ok());
  ASSERT_TRUE((*other)->unlock().ok());
  // True means the file had changed since this handle last looked. The cursor keeps its place on A
  // and then moves to the new entry; a second refresh finds nothing new.
  auto refreshed = index->refresh();
  ASSERT_TRUE(refreshed.ok());
  EXPECT_TRUE(*refreshed);
  ASSERT_TRUE(*c.next());
  EXPECT_EQ(c.record(), 2u);
  EXPECT_FALSE(*index->refresh());
}

TEST_F(NtxTest, FlaggedSignaturesOpenReadOnly) {
  // Whole values decide, not single bits: 3 shares its lowest bit with 7, yet 3 may be written and
  // 7 may not.
  constexpr struct {
    std::uint16_t signature;
    bool read_only;
  } kCases[] = {{6, false}, {3, false}, {7, true}, {6 | 8, true}, {6 | 0x10, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signature);
    auto index = build("flags.ntx", 10, {{character_key("A", 10), 1}});
    ASSERT_TRUE(index && index->close().ok());
    index.reset();
    std::string b = dir_.read("flags.ntx");
    put16(b, 0, c.signature);
    dir_.write("flags.ntx", b);
    auto again = reopen("flags.ntx");
    ASSERT_TRUE(again.ok()) << again.error().describe();
    EXPECT_EQ((*again)->read_only(), c.read_only);
    EXPECT_EQ(walk(**again).size(), 1u);
    auto added = (*again)->insert(character_key("B", 10), 2);
    EXPECT_EQ(added.ok(), !c.read_only);
    if (!added.ok()) {
      EXPECT_EQ(added.error().code, ErrorCode::kReadOnly);
    }
  }
  // A file opened for reading only is treated the same.
  NtxOptions options;
  options.read_only = true;
  auto opened = NtxIndex::open(file("flags.ntx", files::OpenMode::kRead), options);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE((*opened)->read_only());
  EXPECT_EQ((*opened)->insert(character_key("B", 10), 2).error().code, ErrorCode::kReadOnly);
}

// Changes one property at a time and leaves the rest consistent, so that the intended test has to
// catch it. Key size 300 comes with item size 308 (300 + 8), and 200 keys come with a half of 100.
// The file starts as 2,048 bytes, so page 50 * 1024 is past its end.
TEST_F(NtxTest, DamagedHeadersAreRefused) {
  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> kCases = {
      {"too short", [](std::string& b) { b.resize(1500); }},
      {"not an index", [](std::string& b) { put16(b, 0, 0x4242); }},
      {"key size 0", [](std::string& b) { put16(b, 14, 0); }},
      {"key size 300", [](std::string& b) { put16(b, 14, 300), put16(b, 12, 308); }},
      {"item size", [](std::string& b) { put16(b, 12, 99); }},
      {"max beyond the page", [](std::string& b) { put16(b, 18, 200), put16(b, 20, 100); }},
      {"half above max / 2", [](std::string& b) { put16(b, 20, 30); }},
      {"root between pages", [](std::string& b) { put32(b, 4, 1500); }},
      {"root past the end", [](std::string& b) { put32(b, 4, 1024 * 50); }},
      {"root on the header", [](std::string& b) { put32(b, 4, 0); }},
      {"free past the end", [](std::string& b) { put32(b, 8, 1024 * 50); }},
  };
  for (const auto& [name, damage] : kCases) {
    SCOPED_TRACE(name);
    // Built anew for each case, so damage does not carry over from the one before.
    auto index = build("bad.ntx", 30, {{character_key("A", 30), 1}});
    ASSERT_TRUE(index && index->close().ok());
    index.reset();
    std::string b = dir_.read("bad.ntx");
    damage(b);
    dir_.write("bad.ntx", b);
    auto again = reopen("bad.ntx");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, ErrorCode::kCorrupt) << again.error().describe();
  }
}

// Damage inside the tree: moves fail with kCorrupt instead of crashing or looping, changes
// that would touch a damaged page are refused, and the check says what is wrong.
TEST_F(NtxTest, DamagedPagesAreReportedNotFollowed) {
  // Key size 256: two keys a page, 40 keys make a tree four levels deep.
  Pairs pairs;
  // The record number is part of the key, so the keys differ even where the letter repeats, as in
  // B1 and B27. They do not sort in record order.
  for (std::uint32_t r = 1; r <= 40; ++r)
    pairs.emplace_back(
        character_key(std::string(1, static_cast<char>('A' + r % 26)) + std::to_string(r), 256), r);
  const auto root_of = [](const std::string& b) { return get32(b, 4); };
  // Item i of the page at `page`.
  const auto item = [](const std::string& b, std::size_t page, int i) {
    // Goes through the offset array, so it gives the item's position in the file; the key starts 8
    // bytes further on.
    return page + get16(b, page + 2 + 2 * i);
  };
  // Each case holds a name, the damage and a phrase the check must report. With 256-byte keys an
  // item takes 264 bytes and a page holds one or two keys, so offset 1020 runs off the page, 9
  // keys are too many and 0 too few.
  const std::vector<std::tuple<const char*, std::function<void(std::string&)>, const char*>>
      kCases = {
          {"child outside the file",
           [&](std::string& b) { put32(b, item(b, root_of(b), 0), 1024 * 999); },
           "not a page of the file"},
          {"child back to the root",
           [&](std::string& b) { put32(b, item(b, root_of(b), 1), root_of(b)); }, "reached twice"},
          {"too many keys", [&](std::string& b) { put16(b, root_of(b), 9); }, "more than"},
          {"slots not a permutation",
           [&](std::string& b) {
             const std::size_t leaf = 1024;  // pages are written leaves first
             // Slot 0 now repeats the offset of slot 1, so one item is listed twice and another
             // not at all.
             put16(b, leaf + 2, get16(b, leaf + 4));
           },
           "not a permutation"},
          {"slot outside the page", [&](std::string& b) { put16(b, 1024 + 2, 1020); },
           "outside the page"},
          {"keys out of order", [&](std::string& b) { b[item(b, 1024, 0) + 8] = 'z'; },
           "out of order"},
          {"a page below half", [&](std::string& b) { put16(b, 1024, 0); }, "fewer than"},
          {"a leaf right under the root",
           [&](std::string& b) { put32(b, item(b, root_of(b), 0), 1024); },
           "other leaves are at depth"},
      };
  for (const auto& [name, damage, says] : kCases) {
    SCOPED_TRACE(name);
    auto index = build("tree.ntx", 256, pairs);
    ASSERT_TRUE(index);
    // Sound before the damage, so what the later check reports comes from the damage alone.
    expect_sound(*index, 40);
    ASSERT_TRUE(index->close().ok());
    index.reset();
    std::string b = dir_.read("tree.ntx");
    damage(b);
    dir_.write("tree.ntx", b);
    auto again = reopen("tree.ntx");
    // Opening succeeds although the tree is damaged; the fault shows only when its page is read.
    ASSERT_TRUE(again.ok()) << again.error().describe();
    NtxIndex& damaged = **again;

    auto report = damaged.check(40);
    ASSERT_TRUE(report.ok());
    EXPECT_NE(problems_of(*report).find(says), std::string::npos) << problems_of(*report);
    // Walks end, either at the end or with kCorrupt.
    for (bool forward : {true, false}) {
      NtxCursor c(damaged);
      auto on = forward ? c.first() : c.last();
      // The limit is far above the 40 entries, so reaching it means the walk goes round in a loop.
      int moves = 0;
      while (on.ok() && *on && moves++ < 1000) on = forward ? c.next() : c.prev();
      EXPECT_LT(moves, 1000);
      if (!on.ok()) {
        EXPECT_EQ(on.error().code, ErrorCode::kCorrupt);
      }
    }
    // Changes everywhere either work or are refused as damage; the file stays readable.
    for (const auto& [k, r] : pairs) {
      auto removed = damaged.remove(k, r);
      if (!removed.ok()) {
        EXPECT_EQ(removed.error().code, ErrorCode::kCorrupt);
      }
      // Shifted to records 101-140, so the new pair differs from the old one even where its
      // removal was refused.
      auto added = damaged.insert(k, r + 100);
      if (!added.ok()) {
        EXPECT_EQ(added.error().code, ErrorCode::kCorrupt);
      }
    }
    // Only asks that the check can run to its end; the report itself may still list problems.
    EXPECT_TRUE(damaged.check().ok());
  }
}

TEST_F(NtxTest, CheckComparesWithTheTable) {
  auto index = build(
      "step.ntx", 10,
      {{character_key("A", 10), 1}, {character_key("B", 10), 2}, {character_key("C", 10), 7}});
  ASSERT_TRUE(index);
  // Entries are counted from 0, so C, the third key, is entry 2. Its record 7 exceeds the 5
  // records, and the three entries do not match them in number either.
  auto report = index->check(5);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->entries, 3u);
  EXPECT_EQ(problems_of(*report),
            "page 1024, entry 2: record 7 is beyond the table's 5 records\n"
            "the index holds 3 entries for 5 records\n");
  // insert() accepts a record that is already indexed under another key; only the check, which
  // knows the whole index, reports it.
  ASSERT_TRUE(*index->insert(character_key("D", 10), 2));
  report = index->check(3);
  ASSERT_TRUE(report.ok());
  EXPECT_NE(problems_of(*report).find("record 2 is indexed twice"), std::string::npos);
}

TEST_F(NtxTest, AFailedWriteStopsFurtherChanges) {
  testing::FaultyEnv faulty(env_);
  // Built through the plain environment; only the handle opened from `faulty` below meets the
  // failure.
  auto index = build("fail.ntx", 10, {{character_key("A", 10), 1}});
  ASSERT_TRUE(index && index->close().ok());
  index.reset();
  auto f = faulty.open(dir_.file("fail.ntx"), files::OpenMode::kReadWrite);
  ASSERT_TRUE(f.ok());
  auto opened = NtxIndex::open(std::move(*f));
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(*(*opened)->insert(character_key("B", 10), 2));
  faulty.fail_nth(testing::FaultOp::kWrite, 1);
  EXPECT_FALSE((*opened)->flush().ok());
  // A failed flush may leave the file half written, so the index remembers it and refuses both
  // further changes and another flush.
  auto added = (*opened)->insert(character_key("C", 10), 3);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().code, ErrorCode::kIoError);
  EXPECT_FALSE((*opened)->flush().ok());
}

TEST_F(NtxTest, ABuildThatCannotWriteItsRunsLeavesNothingBehind) {
  for (testing::FaultOp op : {testing::FaultOp::kCreate, testing::FaultOp::kWrite}) {
    testing::FaultyEnv faulty(env_);
    {
      NtxBuildOptions options;
      options.sort_bytes = 1024;
      // The target file is opened outside `faulty`, so the third create or write counted is one
      // for the run files. A sort_bytes of 1,024 makes 2,000 keys need several of those.
      NtxBuilder b(faulty, file("runs.ntx"), {"x", 10, 0, false}, options);
      faulty.fail_nth(op, 3);
      Status s;
      for (std::uint32_t r = 1; r <= 2000 && s.ok(); ++r) s = b.add(character_key("k", 10), r);
      // The failure may come while adding or only in finish(), depending on the operation; both
      // ways end in the same result.
      auto built = s.ok() ? b.finish() : Result<std::unique_ptr<NtxIndex>>(s.error());
      EXPECT_FALSE(built.ok());
      EXPECT_FALSE(b.finish().ok());  // and stays failed
    }
    // Listed after the inner block, so the builder is destroyed and its cleaning up is included.
    // The target file itself stays.
    auto listing = env_.list(dir_.path());
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ((*listing)[0].name, "runs.ntx");
  }
}

TEST_F(NtxTest, KeysOfTheWrongSizeAreRefused) {
  auto index = build("size.ntx", 10, {});
  ASSERT_TRUE(index);
  // Insert takes whole keys only, padded to the key size, unlike seek. Record 0 is refused too.
  EXPECT_EQ(index->insert("short", 1).error().code, ErrorCode::kInvalid);
  EXPECT_EQ(index->insert(character_key("A", 10), 0).error().code, ErrorCode::kInvalid);
  // The constructor cannot return an error, so a key size above 256 is reported by add() and
  // finish().
  NtxBuilder b(env_, file("x.ntx"), {"x", 300, 0, false});
  EXPECT_FALSE(b.add(std::string(300, 'x'), 1).ok());
  EXPECT_FALSE(b.finish().ok());
}

}  // namespace
}  // namespace vortel::table

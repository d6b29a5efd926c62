// Malformed files, one small fixture per kind of damage a reader meets in .dbf, .dbt and
// .ntx files: each must reach its outcome (a clear error, a read-only open with a note, a
// sound open that reads what can be read, an index rebuilt) and never crash or write past
// a record. The engine's check then opens the same files for reading only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/core/text.h"
#include "platform/table/table_error.h"
#include "tests/reliability/fixture.h"
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

using testing::TempDir;

void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
unsigned get16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The table: NAME C 8, NOTE M; header 97 bytes, records of 19.
constexpr std::size_t kHeader = 97, kRecord = 19;

// Index pages: the root, and the first leaf (the child of the root's first item).
struct Pages {
  std::uint32_t root, leaf;
  unsigned max, item;
};
Pages pages(const std::string& ntx) {
  Pages p{get32(ntx, 4), 0, get16(ntx, 18), get16(ntx, 12)};
  const unsigned first = get16(ntx, p.root + 2);
  p.leaf = get32(ntx, p.root + first);
  return p;
}
// The byte offset of item i (in key order) of the page at `page`.
std::size_t item(const std::string& ntx, std::uint32_t page, unsigned i) {
  return page + get16(ntx, page + 2 + 2 * i);
}

enum class Outcome {
  kError,     // use() refuses with a TableError naming the damage
  kReadOnly,  // opens for reading only, with a note
  kOpens,     // opens and reads `records` records; `text` is in a note when given
  kRebuilt,   // opens; the index was rebuilt
};

struct Case {
  std::string name;
  bool indexed;
  std::function<void(Files&)> damage;
  Outcome outcome;
  std::string text;        // in the error or a note
  int records = -1;        // for kOpens: the records it reads
  std::string memo = "-";  // for kOpens: record 1's memo text, when not "-" ("!text": the
                           // read is refused with an error saying so)
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The memo text "abc" stored by hand at block 1 with other bytes after it.
void memo_at_block1(Files& f, const std::string& block) {
  std::string& dbt = f["t.dbt"];
  dbt.resize(512);
  dbt += block;
  put32(dbt, 0, static_cast<std::uint32_t>(1 + (block.size() + 511) / 512));
  std::string& dbf = f["t.dbf"];
  dbf.replace(kHeader + 9, 10, "         1");
}

std::vector<Case> cases() {
  std::vector<Case> c = {
      // The table file (.dbf).
      {"an empty placeholder", false, [](Files& f) { f["t.dbf"].clear(); }, Outcome::kError,
       "too short"},
      {"shorter than a header", false, [](Files& f) { f["t.dbf"].resize(20); }, Outcome::kError,
       "too short"},
      {"a header length under 33", false, [](Files& f) { put16(f["t.dbf"], 8, 32); },
       Outcome::kError, ""},
      {"a header length past the end", false, [](Files& f) { put16(f["t.dbf"], 8, 4000); },
       Outcome::kError, ""},
      {"no terminator after the fields", false, [](Files& f) { f["t.dbf"][kHeader - 1] = 0; },
       Outcome::kOpens, "", 5},
      {"a record length that fits no field sum", false,
       [](Files& f) { put16(f["t.dbf"], 10, kRecord + 3); }, Outcome::kReadOnly, ""},
      {"a count beyond the records (an append cut short)", false,
       [](Files& f) { put32(f["t.dbf"], 4, 9); }, Outcome::kOpens, "", 5},
      {"records past the count (another user appending)", false,
       [](Files& f) { put32(f["t.dbf"], 4, 3); }, Outcome::kOpens, "", 3},
      {"a partial record at the end", false,
       [](Files& f) {
         std::string& d = f["t.dbf"];
         d.pop_back();
         d += " partial";
       },
       Outcome::kOpens, "", 5},
      {"no end-of-file mark", false, [](Files& f) { f["t.dbf"].pop_back(); }, Outcome::kOpens, "",
       5},
      {"a count of four thousand million", false, [](Files& f) { put32(f["t.dbf"], 4, ~0u); },
       Outcome::kOpens, "", 5},
      {"the encryption flag set", false, [](Files& f) { f["t.dbf"][15] = 1; }, Outcome::kError, ""},
      {"a Visual FoxPro version byte", false, [](Files& f) { f["t.dbf"][0] = 0x30; },
       Outcome::kError, ""},
      {"an SQL table's version byte", false, [](Files& f) { f["t.dbf"][0] = '\x8E'; },
       Outcome::kReadOnly, ""},
      {"a field of unknown type", false, [](Files& f) { f["t.dbf"][32 + 11] = 'X'; },
       Outcome::kReadOnly, ""},
      {"a production index flag", false, [](Files& f) { f["t.dbf"][28] = 1; }, Outcome::kOpens, "",
       5},
      // The memo file (.dbt).
      {"a memo ended by one 0x1A and garbage", false,
       [](Files& f) { memo_at_block1(f, std::string("abc\x1a") + "stale bytes\x1a\x1a"); },
       Outcome::kOpens, "", 5, "abc"},
      {"a memo without an end mark", false, [](Files& f) { memo_at_block1(f, "abc def"); },
       Outcome::kOpens, "", 5, "abc def"},
      {"a memo pointer past the memo file", false,
       [](Files& f) { f["t.dbf"].replace(kHeader + 9, 10, "        38"); }, Outcome::kOpens, "", 5,
       ""},
      {"a memo pointer that is no number", false,
       [](Files& f) { f["t.dbf"].replace(kHeader + 9, 10, "  12ab  x "); }, Outcome::kOpens, "", 5,
       "-"},
      {"a memo file shorter than its header", false, [](Files& f) { f["t.dbt"].resize(100); },
       Outcome::kOpens, "", 5, ""},
      {"no memo file", false, [](Files& f) { f.erase("t.dbt"); }, Outcome::kError, "missing"},
      {"a memo longer than 16 MiB", false,
       [](Files& f) { memo_at_block1(f, std::string((16u << 20) + 10, 'x')); }, Outcome::kOpens, "",
       5, "-"},
      // The index (.ntx).
      {"an index of one page", true, [](Files& f) { f["t.ntx"].resize(1024); }, Outcome::kError,
       "too short"},
      {"not an index (signature)", true, [](Files& f) { put16(f["t.ntx"], 0, 0x40); },
       Outcome::kError, "not an index"},
      {"a key size of 300", true, [](Files& f) { put16(f["t.ntx"], 14, 300); }, Outcome::kError,
       "key size"},
      {"an item size that is not the key size + 8", true,
       [](Files& f) { put16(f["t.ntx"], 12, 20); }, Outcome::kError, "item size"},
      {"more keys per page than fit", true, [](Files& f) { put16(f["t.ntx"], 18, 200); },
       Outcome::kError, "do not fit"},
      {"a root past the end", true, [](Files& f) { put32(f["t.ntx"], 4, 1u << 20); },
       Outcome::kError, "root page"},
      {"a root between pages", true, [](Files& f) { put32(f["t.ntx"], 4, 1030); }, Outcome::kError,
       "root page"},
      {"a free page past the end", true, [](Files& f) { put32(f["t.ntx"], 8, 1u << 20); },
       Outcome::kError, "free page"},
      {"a key expression the table cannot give", true,
       [](Files& f) { f["t.ntx"].replace(22, 5, std::string("NOSU\0", 5)); }, Outcome::kError,
       "does not fit the table"},
      {"a key wider than the expression gives", true,
       [](Files& f) { f["t.ntx"].replace(22, 10, std::string("NAME+NAME\0", 10)); },
       Outcome::kRebuilt, "key width"},
      {"keys out of order in a leaf", true,
       [](Files& f) {
         std::string& n = f["t.ntx"];
         const Pages p = pages(n);
         std::string a = n.substr(item(n, p.leaf, 0) + 8, 8);
         n.replace(item(n, p.leaf, 0) + 8, 8, n.substr(item(n, p.leaf, 1) + 8, 8));
         n.replace(item(n, p.leaf, 1) + 8, 8, a);
       },
       Outcome::kRebuilt, ""},
      {"an entry for record 0", true,
       [](Files& f) {
         std::string& n = f["t.ntx"];
         put32(n, item(n, pages(n).leaf, 0) + 4, 0);
       },
       Outcome::kRebuilt, ""},
      {"an entry past the last record", true,
       [](Files& f) {
         std::string& n = f["t.ntx"];
         put32(n, item(n, pages(n).leaf, 0) + 4, 9999);
       },
       Outcome::kRebuilt, ""},
      {"a page with fewer keys than half", true,
       [](Files& f) {
         std::string& n = f["t.ntx"];
         put16(n, pages(n).leaf, 2);
       },
       Outcome::kRebuilt, ""},
      {"a page reached twice", true,
       [](Files& f) {
         std::string& n = f["t.ntx"];
         const Pages p = pages(n);
         put32(n, item(n, p.root, 1), p.leaf);
       },
       Outcome::kRebuilt, ""},
      {"a free chain in a circle", true,
       [](Files& f) {
         std::string& n = f["t.ntx"];
         const std::uint32_t end = static_cast<std::uint32_t>(n.size());
         n.resize(end + 1024, '\0');
         put32(n, end, end);
         put32(n, 8, end);
       },
       Outcome::kOpens, "", 60},
  };
  return c;
}

TEST(MalformedFiles, EachKindOfDamageReachesItsOutcome) {
  TempDir base;
  files::Env& posix = files::Env::posix();
  std::vector<std::string> rows;
  for (int i = 0; i < 60; ++i) rows.push_back("r" + std::to_string(100 + i * 7 % 60) + "=m");
  make_table(posix, base.path(), true, true, rows);
  Files indexed = read_dir(base.path());
  std::filesystem::remove(base.file("t.ntx"));
  // Five records for the table and memo cases.
  Files plain;
  {
    TempDir small;
    make_table(posix, small.path(), true, false, {"one=1", "two=2", "three=3", "four=4", "five=5"});
    plain = read_dir(small.path());
  }
  int fixtures = 0, violations = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ++fixtures;
    const int failures_before =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    TempDir dir;
    Files files = c.indexed ? indexed : plain;
    c.damage(files);
    write_dir(dir.path(), files);
    // Damage comes after the index was last written in step: its time is not the table's
    // (a copy made within one tick of the clock would give both the same).
    if (c.indexed) {
      const auto ntx = std::filesystem::path(dir.file("t.ntx"));
      std::filesystem::last_write_time(
          ntx, std::filesystem::last_write_time(ntx) - std::chrono::seconds(2));
    }
    table::TableSettings settings;
    settings.deleted = false;
    table::Workspace ws(posix, settings);
    ws.set_directory(dir.path());
    std::vector<std::string> idx;
    if (c.indexed) idx.push_back("t");
    std::string error;
    table::Table* t = nullptr;
    try {
      if (ws.use("t", idx)) t = ws.current();
    } catch (const table::TableError& e) {
      error = e.what();
    }
    const std::string notes = t ? joined(t->warnings()) : "";
    switch (c.outcome) {
      case Outcome::kError:
        EXPECT_EQ(t, nullptr) << "opened; notes: " << notes;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_EQ(read_dir(dir.path()), files) << "a refused open changed the files";
        break;
      case Outcome::kReadOnly:
        ASSERT_NE(t, nullptr) << error;
        EXPECT_TRUE(t->read_only());
        EXPECT_FALSE(t->warnings().empty());
        if (t->reccount() > 0) {
          t->go_to(1);
          EXPECT_FALSE(t->put(0, Value::character("x")).ok()) << "a read-only table took a change";
        }
        break;
      case Outcome::kOpens:
        ASSERT_NE(t, nullptr) << error;
        EXPECT_EQ(static_cast<int>(t->reccount()), c.records) << notes;
        if (c.memo.rfind("!", 0) == 0) {
          t->go_to(1);
          try {
            (void)t->get("NOTE");
            ADD_FAILURE() << "the memo was read";
          } catch (const table::TableError& e) {
            EXPECT_NE(std::string(e.what()).find(c.memo.substr(1)), std::string::npos) << e.what();
          }
        } else if (c.memo != "-") {
          t->go_to(1);
          EXPECT_EQ(t->get("NOTE").text(), c.memo);
        }
        break;
      case Outcome::kRebuilt:
        ASSERT_NE(t, nullptr) << error;
        EXPECT_NE(notes.find("was rebuilt"), std::string::npos) << notes;
        EXPECT_TRUE(t->check().empty()) << joined(t->check());
        break;
    }
    if (!c.text.empty() && c.outcome != Outcome::kError) {
      EXPECT_NE(notes.find(c.text), std::string::npos) << notes;
    }
    // Whatever was opened reads every record (a memo past saving refused clearly) and
    // checks without failing.
    if (t != nullptr) {
      for (std::uint32_t n = 1; n <= t->reccount(); ++n) {
        t->go_to(n);
        (void)t->get("NAME");
        try {
          (void)t->get("NOTE");
        } catch (const table::TableError&) {
        }
      }
      (void)t->check();
    }
    const bool read_only = t != nullptr && t->read_only();
    ws.close_all();
    if (read_only) {
      EXPECT_EQ(read_dir(dir.path()), files) << "a read-only open changed the files";
    }
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() !=
        failures_before)
      ++violations;
  }
  tally("malformed fixtures", fixtures);
  tally("malformed violations", violations);
}

}  // namespace
}  // namespace vortel::reliability

// A table that another program shortens while we read it through a mapping (a tool that
// packs it in place): every scan reports the table's "cut short" error, whether it reads
// through the record window, through a view split over the cores or through its own
// buffer on one core, and never answers from the zeros past the new end.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/platform/table/table_fixture.h"
#include "tests/support/cores.h"
#include "tests/support/faulty_env.h"

namespace vortel::table::test {
namespace {

// FNAME C 10, AGE N 3: records of 14 bytes after a 97-byte header; the last record alone
// is ZELDA's, and every record counts for AGE >= 0.
std::string table_bytes(std::uint32_t records) {
  std::string dbf(32, '\0');
  dbf[0] = 0x03;
  dbf[1] = 126, dbf[2] = 3, dbf[3] = 15;
  for (int i = 0; i < 4; ++i) dbf[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  dbf[8] = 97, dbf[10] = 14;
  const struct {
    const char* name;
    char type;
    int width;
  } kFields[] = {{"FNAME", 'C', 10}, {"AGE", 'N', 3}};
  for (const auto& f : kFields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type, d[16] = static_cast<char>(f.width);
    dbf += d;
  }
  dbf += '\r';
  for (std::uint32_t r = 1; r <= records; ++r) {
    char rec[16];
    std::snprintf(rec, sizeof rec, " %-10s%3u", r == records ? "ZELDA" : "ANN", r % 90);
    dbf.append(rec, 14);
  }
  return dbf + '\x1A';
}

class ShortenedTable : public ::testing::Test {
 protected:
  vortel::testing::TempDir dir;
  vortel::testing::FaultyEnv env{files::Env::posix()};
  TableSettings settings;
  FakeOuter outer;
};

TEST_F(ShortenedTable, EveryScanReportsTheCutInsteadOfCountingZeros) {
  enum class Op { kCountPlain, kCountTested, kLocatePlain, kLocateTested, kWalk };
  enum class Cut { kAfterOpening, kWhenTheScanMaps };
  const struct {
    const char* what;
    std::uint32_t records;
    bool one_core;
    Cut cut;
    Op op;
  } kCases[] = {
      // The record window, mapped when the table was opened, shortened before the scan.
      {"window, plain count", 60000, false, Cut::kAfterOpening, Op::kCountPlain},
      {"window, tested count", 60000, false, Cut::kAfterOpening, Op::kCountTested},
      {"window, plain locate", 60000, false, Cut::kAfterOpening, Op::kLocatePlain},
      {"window, tested locate", 60000, false, Cut::kAfterOpening, Op::kLocateTested},
      {"window on one core", 60000, true, Cut::kAfterOpening, Op::kCountPlain},
      // A walk one record at a time never shows a record of zeros.
      {"window, walk", 60000, false, Cut::kAfterOpening, Op::kWalk},
      // The whole table mapped for the cores, shortened as soon as it is mapped.
      {"cores, count", 400000, false, Cut::kWhenTheScanMaps, Op::kCountPlain},
      {"cores, locate", 400000, false, Cut::kWhenTheScanMaps, Op::kLocatePlain},
      {"cores, generic count after", 400000, false, Cut::kAfterOpening, Op::kCountTested},
      // One core reads a large table through a buffer of its own.
      {"one core, count", 400000, true, Cut::kAfterOpening, Op::kCountPlain},
      {"one core, locate", 400000, true, Cut::kAfterOpening, Op::kLocatePlain},
  };
  vortel::testing::Cores cores_of;
  ASSERT_TRUE(vortel::testing::process_cores(cores_of));
  const cpu_set_t& all = cores_of.all;
  const cpu_set_t& one = cores_of.one;
  outer.vars["M_ZELDA"] = Value::character("ZELDA");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = table_bytes(c.records);
    dir.write("people.dbf", bytes);
    const std::string path = dir.file("people.dbf");
    const off_t half = static_cast<off_t>(97 + std::size_t{14} * (c.records / 2) + 5);
    Workspace ws(env, settings, &outer);
    ws.set_directory(dir.path());
    ASSERT_TRUE(ws.use("people"));
    Table& t = *ws.current();
    ASSERT_EQ(t.recno(), 1u);  // record 1 read: the window is in place
    ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), c.one_core ? &one : &all), 0);
    if (c.cut == Cut::kAfterOpening) {
      ASSERT_EQ(::truncate(path.c_str(), half), 0);
    } else {
      env.on_map([&, armed = true](const std::string& mapped) mutable {
        if (!armed || mapped != path) return;
        armed = false;
        ASSERT_EQ(::truncate(path.c_str(), half), 0);
      });
    }
    std::string failure;
    try {
      switch (c.op) {
        case Op::kCountPlain:
          failure = "counted " + std::to_string(t.count("AGE >= 0"));
          break;
        case Op::kCountTested:
          failure = "counted " + std::to_string(t.count("AGE >= 0 .AND. RECNO() > 0"));
          break;
        case Op::kLocatePlain:
          failure = "located: " + std::to_string(t.locate("FNAME = 'ZELDA'"));
          break;
        case Op::kLocateTested:
          failure = "located: " + std::to_string(t.locate("FNAME = M_ZELDA"));
          break;
        case Op::kWalk:
          for (t.go_top(); !t.eof(); t.skip())
            if (t.get("FNAME").text().substr(0, 3) != "ANN" && t.recno() != c.records)
              FAIL() << "record " << t.recno() << " shown as '" << t.get("FNAME").text() << "'";
          failure = "walked to the end";
          break;
      }
    } catch (const TableError& e) {
      failure = e.what();
    }
    env.on_map(nullptr);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    // The error names the first record the file no longer holds whole.
    const std::string cut = "record " + std::to_string(c.records / 2 + 1) + " cut short";
    EXPECT_NE(failure.find(cut), std::string::npos) << failure;
  }
}

}  // namespace
}  // namespace vortel::table::test

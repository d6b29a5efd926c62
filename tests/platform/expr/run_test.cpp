// Plain conditions tested over a run of records laid out one after another (as a scan
// hands them over) count and find exactly the records they hold for one at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/expr/test_context.h"

namespace vortel::expr::testing {
namespace {

// A needle looked for in character fields narrow and wide, at the record's end and not:
// at every place a field has, cut off by the field's end (its rest in the next field's
// bytes), with a byte wrong, with only its first bytes; some records marked deleted. The
// run ends where its last record does, so a read past it is a fault under the sanitizers.
TEST(Runs, ContainsCountsAndFindsAsOneRecordAtATime) {
  // A: one group of sixteen places; WIDE: three; MID: exactly sixteen places for a needle
  // of two bytes; B: sixteen bytes; LAST: several groups, with no 15 bytes after it; END:
  // the record's last bytes.
  MemTable table{{{"A", 'C', 6},
                  {"WIDE", 'C', 40},
                  {"MID", 'C', 17},
                  {"B", 'C', 16},
                  {"LAST", 'C', 20},
                  {"END", 'C', 3}}};
  const char* kFields[] = {"A", "WIDE", "MID", "B", "LAST", "END"};
  constexpr std::size_t kCount = std::size(kFields);
  const std::string kNeedles[] = {"NN", "ANN", "JOAN", "JOANNE", "ABCDEF", "MAXIMILIAN_XYZ_Q"};
  const auto field_width = [&](const char* name) { return table.find(name)->width; };
  std::size_t made = 0;
  const auto add = [&](const char* field, std::size_t at, const std::string& text) {
    std::vector<std::string> values(kCount);
    for (std::size_t f = 0; f < kCount; ++f) values[f].assign(field_width(kFields[f]), '.');
    std::size_t f = 0;
    while (std::strcmp(kFields[f], field) != 0) ++f;
    // What runs past the field's end goes on at the start of the next field.
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::size_t g = f, p = at + i;
      while (g < kCount && p >= values[g].size()) p -= values[g++].size();
      if (g < kCount) values[g][p] = text[i];
    }
    table.add(values, ++made % 7 == 0);
  };
  for (const std::string& needle : kNeedles)
    for (const char* field : kFields) {
      const std::size_t width = field_width(field);
      for (std::size_t at = 0; at < width; ++at) {
        add(field, at, needle);
        std::string wrong = needle;
        wrong.back() = '#';
        add(field, at, wrong);
        add(field, at, needle.substr(0, 2));
      }
    }
  const std::size_t length = table.record_length();
  // Exactly sized: nothing readable after the last record.
  std::vector<std::uint8_t> run(table.count() * length);
  for (std::size_t i = 0; i < table.count(); ++i)
    std::memcpy(run.data() + i * length, table.record(i), length);

  TestContext ctx;
  ctx.table = &table;
  std::vector<std::string> conditions;
  for (const std::string& needle : kNeedles)
    for (const char* field : kFields) conditions.push_back("'" + needle + "' $ " + field);
  conditions.push_back("'NN' $ WIDE .AND. 'ANN' $ LAST");
  conditions.push_back("'Z' $ A .OR. 'JOANNE' $ MID");
  for (const std::string& text : conditions)
    for (bool skip_deleted : {false, true}) {
      SCOPED_TRACE(text + (skip_deleted ? ", deleted passed over" : ""));
      const ProgramPtr p = compile(text, ctx);
      ASSERT_TRUE(p->plain());
      std::vector<std::size_t> holds;
      for (std::size_t i = 0; i < table.count(); ++i)
        if (!(skip_deleted && table.record(i)[0] == '*') && p->test({&ctx, table.record(i)}))
          holds.push_back(i);
      const Frame frame{&ctx, nullptr};
      EXPECT_EQ(p->count_true(frame, ctx.set, run.data(), table.count(), length, skip_deleted),
                holds.size());
      // From the top, from just past each of a few matches, and over the last records alone.
      std::vector<std::size_t> starts = {0, table.count() - 3};
      if (!holds.empty()) starts.insert(starts.end(), {holds[0] + 1, holds[holds.size() / 2] + 1});
      for (std::size_t from : starts) {
        std::size_t expected = table.count();
        for (std::size_t h : holds)
          if (h >= from) {
            expected = h;
            break;
          }
        const std::size_t n = table.count() - from;
        const std::size_t found =
            p->first_true(frame, ctx.set, run.data() + from * length, n, length, skip_deleted);
        EXPECT_EQ(found == n ? table.count() : from + found, expected) << "from " << from;
      }
    }
}

}  // namespace
}  // namespace vortel::expr::testing

// An index file is written by whoever had the table: a key in its header that calls a
// named operation is refused when the index is opened, and such a key is never written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/table/table.h"
#include "tests/support/scenario.h"

namespace vortel {
namespace {

int side_effects = 0;
Value count_side_effect(runtime::Runtime&, const runtime::Args&) {
  ++side_effects;
  return Value::character("K");
}

testing::ScenarioOptions with_side_effect() {
  testing::ScenarioOptions o;
  o.install = [](runtime::Registry& r) {
    static constexpr runtime::OperationEntry kOps[] = {{"SIDEFX", 0, 0, count_side_effect}};
    r.add(kOps);
  };
  return o;
}

class StoredIndexKey : public testing::ScenarioTest {
 protected:
  StoredIndexKey() : ScenarioTest(with_side_effect()) { side_effects = 0; }
};

TEST_F(StoredIndexKey, AKeyCallingAnOperationIsRefused) {
  table::Workspace& ws = rt().tables();
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 10, 0}};
  ASSERT_TRUE(ws.create("people", fields));
  table::Table& t = *ws.current();
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NAME", Value::character("SMITH")).ok());
  EXPECT_ANY_THROW(t.index_on("SIDEFX()", "bad.ntx"));
  t.index_on("NAME", "people.ntx");
  t.close_indexes();
  {
    // The key expression starts at byte 22 of the header, ended by a NUL.
    std::fstream f("people.ntx", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(22);
    const std::string key("SIDEFX()\0", 9);
    f.write(key.data(), static_cast<std::streamsize>(key.size()));
  }
  const std::vector<std::string> files = {"people.ntx"};
  EXPECT_ANY_THROW(t.set_indexes(files));
  EXPECT_EQ(side_effects, 0);
  EXPECT_EQ(t.index_count(), 0);
}

}  // namespace
}  // namespace vortel

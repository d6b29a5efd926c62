/*
 * Calls create_through_definitions twice for one table name: the first call has to make the table,
 * memo field included, and the second has to leave the record added in between alone. Area 2 is
 * selected before both calls and must be selected after them, while area 3 serves to open the
 * result and is closed again before the next call.
 */
#include "toolkit/table_making.h"

#include "platform/table/workspace.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace vortel::toolkit {
namespace {

using TableMaking = ToolkitTest;

TEST_F(TableMaking, MakesAMissingTableAndLeavesOneThatIsThere) {
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
  table::Workspace& ws = rt().tables();
  ws.select(2);
  create_through_definitions(rt(), "TMPDEFS", "made", fields);
  EXPECT_EQ(ws.selected(), 2);
  EXPECT_FALSE(rt().env().exists(ws.file_path("TMPDEFS", ".dbf")));
  ASSERT_TRUE(rt().use("made", {}, 3));
  table::Table& t = *ws.area(3);
  ASSERT_EQ(t.fields().size(), 2u);
  EXPECT_EQ(t.fields()[1].type, 'M');
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NAME", Value::character("kept")).ok());
  ws.close(3);

  // Made by another station since the caller looked: left as it is, records and all.
  ws.select(2);
  create_through_definitions(rt(), "TMPDEFS", "made", fields);
  EXPECT_EQ(ws.selected(), 2);
  ASSERT_TRUE(rt().use("made", {}, 3));
  // A table made anew would be empty, so a count of 1 shows the first one survived.
  EXPECT_EQ(ws.area(3)->reccount(), 1u);
  ws.close(3);
}

}  // namespace
}  // namespace vortel::toolkit

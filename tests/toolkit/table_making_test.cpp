#include "toolkit/table_making.h"

#include <cerrno>
#include <string>

#include "platform/table/workspace.h"
#include "tests/support/faulty_env.h"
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

// A directory that takes no new file is named and said to be so, with the table the work
// table was for (or the work file, taken alone); any other fault is told as the file layer
// tells it.
TEST(TableMakingRefused, ADirectoryThatTakesNoFileIsNamedAsSuch) {
  const struct {
    int errno_value;
    bool alone;        // the work table taken alone, not to make a table
    std::string said;  // after "Proc VORTEL line N, "
  } kCases[] = {
      {EROFS, false,
       "made.dbf cannot be made: read-only data directory DIR (TMPDEFS.LCK: create "
       "(injected fault): Read-only file system)"},
      {EACCES, false,
       "made.dbf cannot be made: unwritable data directory DIR (TMPDEFS.LCK: create "
       "(injected fault): Permission denied)"},
      {EROFS, true,
       "work file TMPDEFS cannot be made: read-only data directory DIR (TMPDEFS.LCK: create "
       "(injected fault): Read-only file system)"},
      {EIO, false, "TMPDEFS.LCK: create (injected fault): Input/output error"},
  };
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 8, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.said);
    testing::FaultyEnv env(files::Env::posix());
    ScenarioOptions options = toolkit_options();
    options.env = &env;
    testing::Scenario s(options);
    env.fail_from(1, c.errno_value, c.errno_value);
    std::string said = c.said;
    if (const auto at = said.find("DIR"); at != std::string::npos)
      said.replace(at, 3, s.dir().path());
    try {
      if (c.alone)
        const WorkTable held(s.rt(), "TMPDEFS");
      else
        create_through_definitions(s.rt(), "TMPDEFS", "made", fields);
      ADD_FAILURE() << "made in a directory that takes no file";
    } catch (const runtime::PlatformFailure& f) {
      EXPECT_EQ(f.description(), said);
    }
    EXPECT_FALSE(s.dir().exists("made.dbf"));
  }
}

}  // namespace
}  // namespace vortel::toolkit

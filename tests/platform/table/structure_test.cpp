/*
 * Checks how tables are created, copied, filled from one another and moved into place, using real
 * files in a temporary directory. A definition table holds one row per field; it is filled by hand
 * or by copy_structure_extended, and create_from turns its rows into a new empty table, left open
 * as the current one. Bad data throws TableError, while a table held by another workspace makes
 * the call return false and sets neterr.
 */
#include <unistd.h>

#include "platform/files/dos_files.h"
#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

using Structures = TableTest;

// Flattens a field list into one string, so that a single comparison covers order, names, types
// and sizes: AMT gives "AMT N 7 2;".
std::string describe(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields)
    out += f.name + " " + f.type + " " + std::to_string(f.length) + " " +
           std::to_string(f.decimals) + ";";
  return out;
}

// Fills the definition table open in the selected area.
void define(Table& defs, const std::vector<FieldSpec>& rows) {
  // The pointer is left on the last row appended, which a caller may rely on. A failed ASSERT ends
  // only this helper, not the calling test.
  for (const FieldSpec& r : rows) {
    ASSERT_TRUE(defs.append_blank());
    ASSERT_TRUE(defs.put("FIELD_NAME", Value::character(r.name)).ok());
    ASSERT_TRUE(defs.put("FIELD_TYPE", Value::character(std::string(1, r.type))).ok());
    ASSERT_TRUE(defs.put("FIELD_LEN", Value::number(r.length)).ok());
    ASSERT_TRUE(defs.put("FIELD_DEC", Value::number(r.decimals)).ok());
  }
}

TEST_F(Structures, ATableIsCreatedFromItsFieldDefinitions) {
  ASSERT_TRUE(ws.create_definition_table("TMPQUERY"));
  ASSERT_TRUE(ws.use("TMPQUERY"));
  EXPECT_EQ(describe(ws.current()->fields()),
            "FIELD_NAME C 10 0;FIELD_TYPE C 1 0;FIELD_LEN N 3 0;FIELD_DEC N 3 0;");
  define(*ws.current(), {{"scrhead", 'C', 20, 0},
                         {"UPDATE", 'L', 1, 0},
                         {"AMT", 'N', 7, 2},
                         {"BLANKED", 'C', 5, 0},
                         {"NOTES", 'M', 10, 0}});
  // The pointer still stands on NOTES, the last row defined. Without that row the new table has no
  // memo field, so no SETUP.DBT is made.
  ws.current()->delete_record();  // a definition marked deleted is left out
  ws.current()->go_top();
  ws.close_all();
  ASSERT_TRUE(ws.create_from("SETUP", "TMPQUERY"));
  Table& t = *ws.current();
  EXPECT_EQ(t.alias(), "SETUP");
  EXPECT_EQ(describe(t.fields()), "SCRHEAD C 20 0;UPDATE L 1 0;AMT N 7 2;BLANKED C 5 0;");
  EXPECT_EQ(t.reccount(), 0u);
  EXPECT_FALSE(t.has_memo());
  EXPECT_TRUE(dir.exists("SETUP.DBF"));
  EXPECT_FALSE(dir.exists("SETUP.DBT"));
}

TEST_F(Structures, AWorkFileIsMadeAfreshNeverThroughALink) {
  dir.write("outside.dbf", "not yours");
  // Opening the existing name for writing would follow the link and overwrite outside.dbf, so the
  // link itself has to give way to a new file.
  ASSERT_EQ(::symlink(dir.file("outside.dbf").c_str(), dir.file("TMPQUERY.DBF").c_str()), 0);
  ASSERT_TRUE(ws.create_definition_table("TMPQUERY"));
  EXPECT_EQ(dir.read("outside.dbf"), "not yours");
  EXPECT_FALSE(files::Env::posix().is_symlink(dir.file("TMPQUERY.DBF")));
  ASSERT_TRUE(ws.use("TMPQUERY"));
  EXPECT_EQ(ws.current()->field_count(), 4);
}

TEST_F(Structures, ABadDefinitionIsRefusedAndNothingIsMade) {
  // Each case pairs one bad field with a word that the error text must contain. The loop puts a
  // good NAME row first, which is why a second NAME counts as a duplicate.
  const struct {
    FieldSpec bad;
    const char* says;
  } kCases[] = {
      {{"", 'C', 5, 0}, "name"},         {{"A B", 'C', 5, 0}, "letter"},
      {{"9LIVES", 'C', 5, 0}, "letter"}, {{"A-B", 'C', 5, 0}, "letter"},
      {{"NAME", 'C', 5, 0}, "twice"},    {{"X", 'Q', 5, 0}, "type"},
      {{"X", 'C', 0, 0}, "wide"},        {{"X", 'C', 255, 0}, "wide"},
      {{"X", 'N', 20, 0}, "wide"},       {{"X", 'N', 5, 4}, "decimals"},
      {{"X", 'C', 5, 2}, "decimals"},    {{"X", 'D', 10, 0}, "8"},
      {{"X", 'L', 2, 0}, "1"},           {{"X", 'M', 8, 0}, "10"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bad.name + " " + c.bad.type);
    ASSERT_TRUE(ws.create_definition_table("TMPCREAT"));
    ASSERT_TRUE(ws.use("TMPCREAT"));
    define(*ws.current(), {{"NAME", 'C', 10, 0}, c.bad});
    try {
      ws.create_from("NEFILE", "TMPCREAT");
      ADD_FAILURE() << "created";
    } catch (const TableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_FALSE(dir.exists("NEFILE.DBF"));
    // A new table is first built under a name ending in .new, so a refusal must not leave that
    // file behind either.
    EXPECT_FALSE(dir.exists("NEFILE.DBF.new"));
    ws.close_all();
  }
  // Longer names than a definition table holds come only from a list in memory.
  EXPECT_THROW(ws.create("NEFILE", std::vector<FieldSpec>{{"ELEVENCHARS", 'C', 5, 0}}), TableError);
  EXPECT_FALSE(dir.exists("NEFILE.DBF"));
}

TEST_F(Structures, StructuresAreCopiedWithAndWithoutRows) {
  const std::vector<FieldSpec> fields = {
      {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}};
  make("appt", fields, {{"20260301", "10:00", "dentist"}});
  ASSERT_TRUE(ws.copy_structure("TEMPAPPT"));
  ASSERT_TRUE(ws.copy_structure_extended("TEMPDEFS"));
  ws.close_all();
  EXPECT_TRUE(dir.exists("TEMPAPPT.DBT"));
  ASSERT_TRUE(ws.use("TEMPAPPT"));
  EXPECT_EQ(ws.current()->reccount(), 0u);
  const std::string shape = describe(ws.current()->fields());
  ASSERT_TRUE(ws.use("TEMPDEFS"));
  EXPECT_EQ(ws.current()->reccount(), 4u);
  ASSERT_TRUE(ws.create_from("AGAIN", "TEMPDEFS"));
  EXPECT_EQ(describe(ws.current()->fields()), shape);
  EXPECT_EQ(shape, "DATE D 8 0;TIME C 5 0;BRIEF C 50 0;COMMENTS M 10 0;");
}

TEST_F(Structures, AppendFromMatchesFieldsByName) {
  Table& src = make("src",
                    {{"LNAME", 'C', 12, 0},
                     {"AGE", 'N', 5, 1},
                     {"CODE", 'C', 4, 0},
                     {"NOTE", 'M', 10, 0},
                     {"BORN", 'D', 8, 0},
                     {"GONE", 'C', 3, 0}},
                    {{"Smithsonian", "42.5", " 017", "", "19611007", "x"},
                     {"Jones", "", "9", "", "", ""},
                     {"Deleted", "1", "1", "", "", ""}});
  src.go_to(1);
  ASSERT_TRUE(src.put("NOTE", Value::character("a long\r\nmemo")).ok());
  src.go_to(3);
  src.delete_record();
  ws.close_all();
  // This is set after the workspace was built and still takes effect: record 3 is skipped, so the
  // append counts 2 and not 3.
  settings.deleted = true;
  Table& dst = make("dst", {{"CODE", 'N', 4, 0},
                            {"LNAME", 'C', 5, 0},
                            {"AGE", 'N', 6, 2},
                            {"NOTE", 'M', 10, 0},
                            {"BORN", 'C', 8, 0},
                            {"NEW", 'L', 1, 0}});
  EXPECT_EQ(ws.append_from("SRC"), 2u);
  EXPECT_EQ(dst.reccount(), 2u);
  dst.go_to(1);
  EXPECT_EQ(text(dst, "LNAME"), "Smith");      // cut to the narrower field
  EXPECT_EQ(dst.get("CODE").as_double(), 17);  // character to number
  EXPECT_EQ(text(dst, "AGE"), "42.50");
  EXPECT_EQ(dst.get("NOTE").text(), "a long\r\nmemo");
  EXPECT_EQ(text(dst, "BORN"), "19611007");
  dst.go_to(2);
  // Jones has no age. AGE starts at byte 10, after the deletion flag (1), CODE (4) and LNAME (5).
  // The raw bytes are compared because a blank number reads as 0, which would hide a stored 0.00.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.record_bytes()) + 10, 6),
            "      ");  // blank stays blank
  EXPECT_TRUE(dst.check().empty());
}

TEST_F(Structures, AppendFromIsAllOrNothing) {
  make("wide", {{"N", 'N', 6, 0}}, {{"1"}, {"22"}, {"123456"}});
  ws.close_all();
  Table& narrow = make("narrow", {{"N", 'N', 3, 0}}, {{"5"}});
  try {
    // 1 and 22 fit in three places but 123456 does not, so the failure comes after two good rows.
    // The error names the source record, 3; in narrow it would have been record 4.
    ws.append_from("wide");
    ADD_FAILURE() << "appended";
  } catch (const TableError& e) {
    EXPECT_NE(std::string(e.what()).find("record 3"), std::string::npos) << e.what();
  }
  EXPECT_EQ(narrow.reccount(), 1u);
  ws.close_all();
  ASSERT_TRUE(ws.use("narrow"));
  EXPECT_EQ(ws.current()->reccount(), 1u);
}

// The phone directory's one-time conversion: a wider number field, the old table kept.
TEST_F(Structures, ATableIsRebuiltWithAWiderFieldAndMovedIntoPlace) {
  make("phone", {{"LNAME", 'C', 15, 0}, {"PHONE_NO", 'C', 12, 0}}, {{"Smith", "215-555-1234"}});
  ASSERT_TRUE(ws.copy_structure_extended("GFPHONE"));
  // Area 1 keeps phone open while area 2 takes the definitions and then the new table.
  ws.select(2);
  ASSERT_TRUE(ws.use("GFPHONE"));
  Table& defs = *ws.current();
  ASSERT_TRUE(defs.locate("FIELD_NAME = 'PHONE_NO'"));
  // locate left the pointer on the PHONE_NO row, so only that row changes. No commit follows, yet
  // create_from has to see the new length.
  ASSERT_TRUE(defs.put("FIELD_LEN", Value::number(13)).ok());
  ASSERT_TRUE(ws.create_from("NEWPHONE", "GFPHONE"));
  EXPECT_EQ(ws.append_from("phone"), 1u);
  ws.close_all();
  files::DosFiles dos(files::Env::posix(), dir.path());
  // The old bytes are saved before replace_table puts the new table over phone.dbf; in the other
  // order the 12-wide version would be lost.
  ASSERT_TRUE(dos.write_all("phone.old", *dos.read_all("phone.dbf")).ok());
  ASSERT_TRUE(ws.replace_table("NEWPHONE", "phone"));
  ASSERT_TRUE(dos.erase("GFPHONE.DBF").ok());
  EXPECT_FALSE(dir.exists("NEWPHONE.DBF"));
  ASSERT_TRUE(ws.use("phone"));
  EXPECT_EQ(ws.current()->fields()[1].length, 13);
  EXPECT_EQ(ws.current()->get("PHONE_NO").text(), "215-555-1234 ");
  ASSERT_TRUE(ws.use("phone.old"));
  EXPECT_EQ(ws.current()->fields()[1].length, 12);
}

TEST_F(Structures, CreatingOverATableAnotherStationHoldsIsRefused) {
  make("held", {{"A", 'C', 1, 0}}, {{"x"}});
  TableSettings s;
  Workspace other(files::Env::posix(), s);
  other.set_directory(dir.path());
  ws.close_all();
  ASSERT_TRUE(other.use("held"));
  EXPECT_FALSE(ws.create("held", std::vector<FieldSpec>{{"B", 'C', 1, 0}}));
  EXPECT_TRUE(ws.neterr());
  EXPECT_FALSE(ws.replace_table("held", "elsewhere"));
  other.close_all();
  ASSERT_TRUE(ws.use("held"));
  EXPECT_EQ(ws.current()->reccount(), 1u);
}

}  // namespace
}  // namespace vortel::table::test

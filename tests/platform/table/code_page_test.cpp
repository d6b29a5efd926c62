// Tables whose text is in another code page than 437: found by the mark, a .cpg file or
// the setting; shown to the desk through 437 and written back in the table's own page.
#include "platform/core/code_page.h"

#include <fstream>

#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

class CodePageTest : public TableTest {
 protected:
  // A closed table "t" with a C and a memo field and the mark `mark`.
  void make_marked(std::uint8_t mark) {
    make("t", {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}, {{"x", ""}});
    ws.close_all();
    std::fstream f(dir.file("t.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(29);
    f.put(static_cast<char>(mark));
  }

  Table& open() {
    EXPECT_TRUE(ws.use("t"));
    return *ws.current();
  }
};

TEST_F(CodePageTest, FoundByTheSettingThenTheCpgFileThenTheMark) {
  make_marked(0x57);
  EXPECT_EQ(open().code_page().name(), "1252");
  EXPECT_EQ(ws.current()->code_page_origin(), "the table's language mark 0x57");
  ws.close_all();

  dir.write("T.CPG", "UTF-8\r\n");
  EXPECT_EQ(open().code_page().name(), "UTF-8");
  EXPECT_EQ(ws.current()->code_page_origin(), "named by T.CPG beside the table");
  ws.close_all();

  settings.encoding = CodePage::named("866");
  EXPECT_EQ(open().code_page().name(), "866");
  ws.close_all();
  // A table made while the code page is set carries its mark.
  make("new", {{"NAME", 'C', 10, 0}});
  ws.close_all();
  EXPECT_EQ(dir.read("new.dbf").at(29), '\x65');
  settings.encoding = nullptr;

  // A mark not known here is read as 437 and noted, and is no damage.
  dir.write("T.CPG", "");
  make_marked(0x9A);
  Table& t = open();
  EXPECT_EQ(t.code_page().name(), "437");
  EXPECT_EQ(t.code_page_origin(), "the table's language mark 0x9A names no code page known here: read as 437");
  EXPECT_TRUE(t.warnings().empty());
  EXPECT_TRUE(t.check().empty());
}

TEST_F(CodePageTest, TheDeskReadsAndWritesThroughCodePage437) {
  make_marked(0x03);
  Table& t = open();
  ASSERT_TRUE(t.put_stored(0, "M\xFCller \x8A").ok());  // "Müller Š" in 1252
  // Shown in 437: ü has its glyph, Š the nearest one.
  EXPECT_EQ(t.get("NAME").text(), "M\x81ller S  ");
  // Put back unchanged, as a form stores every field, the Š stays.
  ASSERT_TRUE(t.put("NAME", t.get("NAME")).ok());
  EXPECT_EQ(t.stored_text(0), "M\xFCller \x8A  ");
  // A changed value is written in 1252; a character 1252 lacks is refused.
  ASSERT_TRUE(t.put("NAME", Value::character("G\x81nter")).ok());
  EXPECT_EQ(t.stored_text(0), "G\xFCnter    ");
  const Status refused = t.put("NAME", Value::character("\xC9\xCD"));  // ╔═
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("U+2554"), std::string::npos) << refused.error().message;
  EXPECT_EQ(t.stored_text(0), "G\xFCnter    ");
  ASSERT_TRUE(t.put("NOTE", Value::character("Stra\xE1"
                                             "e\r\n"))
                  .ok());
  t.commit();
  EXPECT_EQ(t.stored_text(1),
            "Stra\xDF"
            "e\r\n");
  EXPECT_EQ(t.get("NOTE").text(),
            "Stra\xE1"
            "e\r\n");
  EXPECT_FALSE(t.put_stored(0, "eleven byte").ok());
}

TEST_F(CodePageTest, Utf8TextKeepsToTheFieldWidthInBytes) {
  make_marked(0x00);
  dir.write("t.cpg", "UTF-8");
  Table& t = open();
  // Ten bytes hold "Zürichsee" (ü is two); the desk sees it blank-padded to the width.
  ASSERT_TRUE(t.put("NAME", Value::character("Z\x81richseeX")).ok());
  EXPECT_EQ(t.stored_text(0), "Z\xC3\xBCrichsee");
  EXPECT_EQ(t.get("NAME").text(), "Z\x81richsee ");
}

TEST_F(CodePageTest, ConditionsAndSeeksOfTheDeskMeetTheTablesBytes) {
  make_marked(0x03);
  Table& t = open();
  ASSERT_TRUE(t.put_stored(0, "M\xFCller").ok());
  t.commit();
  EXPECT_EQ(t.count("NAME = 'M\x81ller'"), 1u);  // the desk's text is 437
  t.set_filter("NAME = 'M\x81'");
  t.go_top();
  EXPECT_FALSE(t.eof());
  t.set_filter("");
  t.index_on("NAME", "names");
  EXPECT_TRUE(t.seek(Value::character("M\x81l")));
  EXPECT_FALSE(t.seek(Value::character("Mu")));
}

TEST_F(CodePageTest, TheDesksExpressionsSeeCodePage437) {
  make_marked(0x03);
  Table& t = open();
  ASSERT_TRUE(t.put_stored(0, "M\xFCller").ok());
  ASSERT_TRUE(t.put_stored(1,
                           "Gr\xFC\xDF"
                           "e")
                  .ok());
  const Field& name = t.fields()[0];
  const std::uint8_t* shown = ws.record(expr::kCurrentSource);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown) + name.offset, 10), "M\x81ller    ");
  EXPECT_EQ(ws.memo(t.field_ref(1), shown),
            "Gr\x81\xE1"
            "e");
  // The engine's own conditions and keys keep to the table's bytes.
  EXPECT_EQ(t.record_bytes()[name.offset + 1], 0xFC);
}

TEST_F(CodePageTest, AppendFromMovesTextIntoTheTargetsCodePage) {
  make_marked(0x03);
  Table& t = open();
  ASSERT_TRUE(t.put_stored(0, "M\xFCller").ok());
  ASSERT_TRUE(t.put_stored(1,
                           "Gr\xFC\xDF"
                           "e\r\n")
                  .ok());
  ws.close_all();
  make("u", {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
  EXPECT_EQ(ws.append_from("t"), 1u);
  EXPECT_EQ(ws.current()->stored_text(0), "M\x81ller    ");
  EXPECT_EQ(ws.current()->stored_text(1),
            "Gr\x81\xE1"
            "e\r\n");
  // A character code page 437 lacks refuses the whole append.
  ws.close_all();
  ASSERT_TRUE(open().append_blank());
  ASSERT_TRUE(ws.current()->put_stored(0, "5 \x80").ok());  // 5 €
  ws.close_all();
  ASSERT_TRUE(ws.use("u"));
  EXPECT_THROW(ws.append_from("t"), TableError);
  EXPECT_EQ(ws.current()->reccount(), 1u);
}

}  // namespace
}  // namespace vortel::table::test

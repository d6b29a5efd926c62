/*
 * Exercises changing a table's records and checks the outcome twice over: through the table's own
 * getters, and in the raw bytes of the record buffer and of the files on disk. Each test makes its
 * table from one shared field list, so byte positions worked out from that layout hold throughout.
 * A put alters the buffered record, and a commit or a pointer move brings it to the file, which is
 * why the tests do one of these before reading the file back. Two tests instead close the table,
 * damage a header byte and open it again.
 */
#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

// One deletion flag byte plus 5 + 6 + 8 + 1 + 10 makes a record of 31 bytes, with NAME starting at
// offset 1. The sizes and offsets spelled out in the tests depend on this list, so a changed field
// means changing them too.
const std::vector<FieldSpec> kAll = {{"NAME", 'C', 5, 0},
                                     {"AMT", 'N', 6, 2},
                                     {"DAY", 'D', 8, 0},
                                     {"OK", 'L', 1, 0},
                                     {"NOTE", 'M', 10, 0}};

using Updates = TableTest;

// Copies the bytes, deletion flag first, so a result kept from before a put can be compared with
// the record after it.
std::string record_of(const Table& t) {
  return std::string(reinterpret_cast<const char*>(t.record_bytes()), t.record_length());
}

TEST_F(Updates, AnAppendedRecordIsBlank) {
  Table& t = make("all", kAll);
  ASSERT_TRUE(t.append_blank());
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(record_of(t), std::string(31, ' '));  // the logical too is a space
  EXPECT_EQ(t.get("NAME").text(), "     ");
  EXPECT_TRUE(t.get("NAME").is_data());
  EXPECT_EQ(t.get("AMT").as_double(), 0);
  EXPECT_EQ(t.get("AMT").num().width, 6);
  EXPECT_EQ(t.get("AMT").num().decimals, 2);
  EXPECT_TRUE(t.get("DAY").as_date().is_empty());
  EXPECT_FALSE(t.get("OK").as_bool());
  EXPECT_EQ(t.get("NOTE").text(), "");
}

TEST_F(Updates, ValuesAreStoredWithTheirFieldsConversionOrRefused) {
  Table& t = make("all", kAll);
  ASSERT_TRUE(t.append_blank());
  struct Case {
    const char* field;
    Value value;
    const char* stored;  // the field's bytes afterwards; nullptr: refused, unchanged
  };
  // The cases run in order on one record, so a refused value must leave what an earlier case
  // stored: AMT still holds 999.99 after the three refusals that follow it.
  const Case kCases[] = {
      {"NAME", Value::character("Al"), "Al   "},
      {"NAME", Value::character("Alexander"), "Alexa"},
      {"NAME", Value::number(3), nullptr},
      {"AMT", Value::number(3.14159, 5), "  3.14"},
      {"AMT", Value::number(-99.5, 1), "-99.50"},
      {"AMT", Value::number(999.99, 2), "999.99"},
      {"AMT", Value::number(1000, 0), nullptr},  // needs seven places: never asterisks
      {"AMT", Value::number(-999.99, 2), nullptr},
      {"AMT", Value::character("12"), nullptr},
      {"DAY", Value::date(*Date::from_ymd(1989, 4, 5)), "19890405"},
      {"DAY", Value::date(Date()), "        "},
      {"DAY", Value::logical(true), nullptr},
      {"OK", Value::logical(true), "T"},
      {"OK", Value::logical(false), "F"},
      {"NOTE", Value::number(1), nullptr},
      {"NOTE", Value::character(std::string((16 << 20) + 1, 'x')), nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.field) + " " + display(c.value));
    const int i = t.field_index(c.field);
    const Field& f = t.fields()[i];
    const std::string before = record_of(t).substr(f.offset, f.length);
    Status s = t.put(c.field, c.value);
    const std::string after = record_of(t).substr(f.offset, f.length);
    if (c.stored == nullptr) {
      EXPECT_FALSE(s.ok());
      // A refusal has to name the field it concerns.
      EXPECT_NE(s.error().message.find(f.name), std::string::npos) << s.error().message;
      EXPECT_EQ(after, before);
    } else {
      EXPECT_TRUE(s.ok()) << s.error().message;
      EXPECT_EQ(after, c.stored);
    }
  }
  // Reopening reads the values from disk, which shows that the refused puts left no trace there
  // either.
  t.commit();
  ws.close_all();
  ASSERT_TRUE(ws.use("all"));
  EXPECT_EQ(text(*ws.current(), "AMT"), "999.99");
  EXPECT_TRUE(ws.current()->get("OK").as_bool() == false);
}

TEST_F(Updates, RecordsReachTheFileWhenThePointerMovesAndTheHeaderStaysRight) {
  Table& t = make("all", kAll, {{"one"}, {"two"}});
  ASSERT_TRUE(t.put("NAME", Value::character("TWO")).ok());
  const std::string path = dir.file("all.dbf");
  std::string bytes = dir.read("all.dbf");
  // A 32-byte header, five 32-byte field descriptors and one terminator byte put the first record
  // at 193, so the second record's NAME is at 193 + 31 + 1 = 225.
  const std::size_t hdr = 32 + 5 * 32 + 1;
  EXPECT_EQ(bytes.substr(hdr + 31 + 1, 3), "two");  // still in the buffer
  t.go_top();
  bytes = dir.read("all.dbf");
  EXPECT_EQ(bytes.substr(hdr + 31 + 1, 3), "TWO");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NAME", Value::character("five")).ok());
  t.go_top();  // new records too reach the file when the pointer moves
  bytes = dir.read("all.dbf");
  EXPECT_EQ(bytes[4], 5);                                         // the count
  EXPECT_EQ(bytes.substr(1, 3), std::string("\x7e\x03\x0f", 3));  // today
  // Two records and three appended make 193 + 5 * 31 + 1 = 349 bytes, the last being the
  // end-of-file mark.
  EXPECT_EQ(bytes.size(), hdr + 5 * 31 + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
  EXPECT_EQ(bytes.substr(hdr + 4 * 31 + 1, 4), "five");
}

TEST_F(Updates, AChangedMemoGoesToNewBlocksAndDeletionTouchesOnlyTheFlag) {
  Table& t = make("all", kAll, {{"a"}});
  ASSERT_TRUE(t.put("NOTE", Value::character("first text")).ok());
  // Committed before the next put, so that the first text already has its block in the memo file
  // when the second one replaces it.
  t.commit();
  ASSERT_TRUE(t.put("NOTE", Value::character("second, longer text")).ok());
  t.commit();
  const std::string dbt = dir.read("all.dbt");
  EXPECT_EQ(dbt.substr(512, 12), "first text\x1a\x1a");  // the old text stays where it was
  EXPECT_EQ(dbt.substr(1024, 21), "second, longer text\x1a\x1a");
  EXPECT_EQ(t.get("NOTE").text(), "second, longer text");
  EXPECT_EQ(text(t, "NOTE"), "second, longer text");
  // The same text again keeps its blocks, and an empty memo stays without one.
  const std::string record_before = record_of(t);
  ASSERT_TRUE(t.put("NOTE", Value::character("second, longer text")).ok());
  t.commit();
  EXPECT_EQ(record_of(t), record_before);
  EXPECT_EQ(dir.read("all.dbt"), dbt);
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NOTE", Value::character("")).ok());
  t.commit();
  EXPECT_EQ(dir.read("all.dbt"), dbt);
  t.go_to(1);

  const std::string before = dir.read("all.dbf");
  t.delete_record();
  EXPECT_TRUE(t.deleted());
  t.commit();
  std::string after = dir.read("all.dbf");
  const std::size_t flag = 32 + 5 * 32 + 1;
  EXPECT_EQ(after[flag], '*');
  // With the flag put back by hand, comparing the whole file proves that no other byte changed,
  // header included.
  after[flag] = ' ';
  EXPECT_EQ(after, before);
  t.recall();
  t.commit();
  EXPECT_EQ(dir.read("all.dbf"), before);
}

TEST_F(Updates, WritingToATableWithAWrongCountMakesItSound) {
  make("all", kAll, {{"a"}, {"b"}});
  ws.close_all();
  std::string bytes = dir.read("all.dbf");
  // Byte 4 is the low byte of the record count. The table must count the 2 records really there,
  // so one append has to give 3 in the header, not 10.
  bytes[4] = 9;  // the header claims more records than the file holds
  dir.write("all.dbf", bytes);
  ASSERT_TRUE(ws.use("all"));
  Table& t = *ws.current();
  EXPECT_EQ(t.reccount(), 2u);
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NAME", Value::character("c")).ok());
  EXPECT_TRUE(t.check().empty());
  ws.close_all();
  bytes = dir.read("all.dbf");
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes.back(), '\x1a');
}

TEST_F(Updates, AReadOnlyTableRefusesChanges) {
  make("all", kAll, {{"a"}});
  ws.close_all();
  std::string bytes = dir.read("all.dbf");
  // Makes the header say 32 where the fields add up to 31. The table still opens, but read-only:
  // put reports failure in its status, while append_blank and pack throw.
  bytes[10] = static_cast<char>(bytes[10] + 1);  // record length no longer the fields' sum
  dir.write("all.dbf", bytes);
  ASSERT_TRUE(ws.use("all"));
  Table& t = *ws.current();
  EXPECT_TRUE(t.read_only());
  EXPECT_FALSE(t.put("NAME", Value::character("b")).ok());
  EXPECT_THROW(t.append_blank(), TableError);
  EXPECT_THROW(t.pack(), TableError);
  ws.close_all();
  // Closing must not write either, not even a corrected header.
  EXPECT_EQ(dir.read("all.dbf"), bytes);
}

}  // namespace
}  // namespace vortel::table::test

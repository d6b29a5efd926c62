/*
 * Pins down the table file format byte by byte, in both directions. Writing is checked against a
 * fixed image of the table and memo files, and reading against a small hand-made table that each
 * case damages in one way, to see whether it opens, how many records it shows, and whether it
 * turns read-only or warns. The tests at the end check the number conversion on its own, where a
 * value that cannot be stored or read gives an empty result instead of an altered number.
 */
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/table/dbf_header.h"
#include "platform/table/field_codec.h"
#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

using Bytes = std::string;

std::uint8_t at(const Bytes& b, std::size_t i) {
  // Plain char may be signed, and a byte such as 0x83 would then compare as a negative number.
  return static_cast<std::uint8_t>(b[i]);
}

// A six-field table with a memo, as another dBASE writer lays it out.
const std::vector<FieldSpec> kSample = {{"NAME", 'C', 12, 0}, {"AGE", 'N', 5, 1},
                                        {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},
                                        {"NOTE", 'M', 10, 0}, {"BAL", 'N', 19, 4}};

using DbfFormat = TableTest;

TEST_F(DbfFormat, WritesTheBytesOtherReadersExpect) {
  make("sample", kSample, {{"Ann", "42.5", "19611007", "T", "", "-12.25"}});
  Table& t = *ws.current();
  ASSERT_TRUE(t.put("NOTE", Value::character("Memo text")).ok());
  ws.close_all();

  const Bytes dbf = dir.read("sample.dbf");
  // The last four bytes are two lengths, low byte first: a header of 0xE1 = 225, which is 32 + 6 *
  // 32 + 1, and a record of 0x38 = 56, the six widths plus the deletion flag.
  const Bytes head("\x83\x7e\x03\x0f\x01\x00\x00\x00\xe1\x00\x38\x00", 12);
  EXPECT_EQ(dbf.substr(0, 12), head);
  EXPECT_EQ(dbf.substr(12, 17), Bytes(17, '\0'));
  // The code page mark, here the one for 437.
  EXPECT_EQ(at(dbf, 29), 0x01);
  EXPECT_EQ(dbf.substr(32, 11), Bytes("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(dbf[32 + 11], 'C');
  // The first field starts at 1 because byte 0 of a record is the deletion flag.
  EXPECT_EQ(at(dbf, 32 + 12), 1);   // offset in the record
  EXPECT_EQ(at(dbf, 32 + 16), 12);  // width
  EXPECT_EQ(at(dbf, 64 + 17), 1);   // AGE decimals
  EXPECT_EQ(at(dbf, 224), 0x0D);
  // Fields follow each other without separators. The memo field holds only its block number,
  // right-aligned in ten places, and the numbers are padded on the left.
  EXPECT_EQ(dbf.substr(225, 56), std::string(" ") + pad_right("Ann", 12) + " 42.5" + "19611007" +
                                     "T" + "         1" + "           -12.2500");
  EXPECT_EQ(dbf.size(), 225u + 56u + 1u);
  EXPECT_EQ(at(dbf, dbf.size() - 1), 0x1A);

  const Bytes dbt = dir.read("sample.dbt");
  // Block 0 is the header and the text takes block 1, which is why the next free block is 2.
  ASSERT_EQ(dbt.size(), 1024u);
  EXPECT_EQ(dbt.substr(0, 4), Bytes("\x02\x00\x00\x00", 4));  // next free block
  EXPECT_EQ(at(dbt, 16), 0x03);
  EXPECT_EQ(dbt.substr(512, 11), "Memo text\x1a\x1a");
}

// A small sound table to damage: two records of NAME C 4, N N 3.
Bytes sound_table() {
  // The finished table is 97 bytes of header, two records of 8 and the end mark, 114 in all. Cases
  // below change single bytes, so these offsets must stay as they are.
  Bytes b(32, '\0');
  b[0] = 0x03;
  b[4] = 2;
  b[8] = 97;  // 32 + 2*32 + 1
  b[10] = 8;  // 1 + 4 + 3
  Bytes d1(32, '\0'), d2(32, '\0');
  // The offset in byte 12 of each descriptor stays zero, so the reader has to work out field
  // positions from the widths.
  std::memcpy(d1.data(), "NAME", 4);
  d1[11] = 'C';
  d1[16] = 4;
  std::memcpy(d2.data(), "N", 1);
  d2[11] = 'N';
  d2[16] = 3;
  return b + d1 + d2 + "\x0d" + " Ann  12" + " Bob  -3" + "\x1a";
}

TEST_F(DbfFormat, ReadsOddAndDamagedFilesSafely) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool opens;
    std::uint32_t records;
    bool read_only;
    bool warned;
  };
  // The number of records comes from what the file can hold, not from the header alone. With a
  // record length of 9, the 17 bytes after the header give one whole record; with four bytes cut
  // off, 13 bytes at length 8 also give one. A layout that does not add up or a field that cannot
  // be understood makes the table read-only, while a wrong count only warns.
  const Case kCases[] = {
      {"sound", [](Bytes&) {}, true, 2, false, false},
      {"shorter than a header", [](Bytes& b) { b.resize(20); }, false, 0, false, false},
      {"header length under 33", [](Bytes& b) { b[8] = 32; }, false, 0, false, false},
      {"header length past the end",
       [](Bytes& b) {
         // Together the two bytes give 0x7FFF = 32767, far beyond the 114 bytes there are.
         b[8] = '\xff';
         b[9] = '\x7f';
       },
       false, 0, false, false},
      {"unknown version", [](Bytes& b) { b[0] = 0x30; }, false, 0, false, false},
      {"encrypted", [](Bytes& b) { b[15] = 1; }, false, 0, false, false},
      {"no fields", [](Bytes& b) { b[32] = 0x0D; }, false, 0, false, false},
      {"count beyond the records", [](Bytes& b) { b[4] = 10; }, true, 2, false, true},
      {"absurd count", [](Bytes& b) { b[4] = b[5] = b[6] = b[7] = '\xff'; }, true, 2, false, true},
      {"last record cut short", [](Bytes& b) { b.resize(b.size() - 4); }, true, 1, false, true},
      {"no end mark", [](Bytes& b) { b.pop_back(); }, true, 2, false, false},
      {"garbage after the end mark", [](Bytes& b) { b += "\x00 PACK"; }, true, 2, false, false},
      {"record length disagrees", [](Bytes& b) { b[10] = 9; }, true, 1, true, true},
      {"fields longer than the record", [](Bytes& b) { b[10] = 4; }, false, 0, false, false},
      {"garbage after a name", [](Bytes& b) { b[32 + 6] = 'Z'; }, true, 2, false, false},
      {"no 0x0D after the descriptors", [](Bytes& b) { b[96] = ' '; }, true, 2, false, false},
      {"unknown field type", [](Bytes& b) { b[64 + 11] = 'Q'; }, true, 2, true, true},
      {"production index flag", [](Bytes& b) { b[28] = 1; }, true, 2, false, true},
      {"a date field not 8 wide", [](Bytes& b) { b[64 + 11] = 'D'; }, true, 2, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes b = sound_table();
    c.damage(b);
    dir.write("odd.dbf", b);
    if (!c.opens) {
      EXPECT_THROW(ws.use("odd"), TableError);
      continue;
    }
    ASSERT_TRUE(ws.use("odd"));
    Table& t = *ws.current();
    EXPECT_EQ(t.reccount(), c.records);
    EXPECT_EQ(t.read_only(), c.read_only);
    EXPECT_EQ(!t.warnings().empty(), c.warned);
    // Walks every record and decodes its first field, so damage must not upset reading either.
    for (t.go_top(); !t.eof(); t.skip()) t.get(0);
    // Closed before comparing, so that anything written on closing would show too.
    ws.close();
    EXPECT_EQ(dir.read("odd.dbf"), b) << "reading changed the file";
  }
}

TEST_F(DbfFormat, APaddedHeaderIsReadByItsLength) {
  Bytes b = sound_table();
  // The records now start at 98, and the header length must say so, since the 0x0D alone would put
  // them one byte early.
  b.insert(97, 1, '\0');  // one NUL after 0x0D, as a common DOS-era writer does
  b[8] = 98;
  dir.write("pad.dbf", b);
  ASSERT_TRUE(ws.use("pad"));
  Table& t = *ws.current();
  EXPECT_EQ(text(t, "NAME"), "Ann");
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NAME", Value::character("Cy")).ok());
  ws.close();
  const Bytes after = dir.read("pad.dbf");
  // The third record lands where the old end mark was, and a new mark follows it. The number never
  // set is stored as blanks.
  EXPECT_EQ(after.substr(98 + 16, 9), " Cy     \x1a");
}

TEST(NumberFields, ANumberIsStoredExactlyOrRefused) {
  constexpr struct {
    double value;
    int width, decimals;
    const char* stored;  // nullptr: refused
  } kCases[] = {
      {42.5, 5, 1, " 42.5"},    {-12.25, 19, 4, "           -12.2500"},
      {0, 3, 0, "  0"},         {-0.001, 5, 2, " 0.00"},  // never "-0.00"
      {2.675, 6, 2, "  2.68"},  // rounds half away from zero, as STR() does
      {999.99, 6, 2, "999.99"}, {999.995, 6, 2, nullptr},  // rounds to 1000.00: seven characters
      {123456, 5, 0, nullptr},  {-1234, 4, 0, nullptr},
      {1e300, 19, 0, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    auto got = format_number(c.value, c.width, c.decimals);
    if (c.stored == nullptr) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.stored);
    }
  }
  // Not a number has no digits to store, so it is refused as well.
  EXPECT_FALSE(format_number(std::nan(""), 10, 2));
}

TEST(NumberFields, StoredNumbersAreReadLeniently) {
  auto parse = [](std::string_view s) {
    return parse_number(reinterpret_cast<const std::uint8_t*>(s.data()),
                        static_cast<int>(s.size()));
  };
  EXPECT_EQ(*parse("  +012.5"), 12.5);
  EXPECT_EQ(*parse("   -3"), -3);
  // A blank field is a valid zero; only text that is no number, such as the stars of an overflow,
  // gives no value.
  EXPECT_EQ(*parse("     "), 0);
  EXPECT_EQ(*parse(".5"), 0.5);
  EXPECT_FALSE(parse("*****"));
  EXPECT_FALSE(parse(" 1-2 "));
  EXPECT_FALSE(parse(" 1.2.3"));
}

}  // namespace
}  // namespace vortel::table::test

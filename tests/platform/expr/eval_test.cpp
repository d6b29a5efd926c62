/*
 * Checks what expression text evaluates to, and also the static types, the data origin of text and
 * the program cache. The tables of texts go through run(), which compiles and evaluates each one
 * against the current row of the people table and compares the displayed form. Other tests first
 * change the row, the variables or the settings in the shared fixture members and then evaluate,
 * so the order of statements within a test matters. gtest builds a new fixture for each test, so
 * no change carries over to the next.
 */
#include <gtest/gtest.h>

#include "tests/platform/expr/expr_fixture.h"

namespace vortel::expr::testing {
namespace {

// `shown` is the text display() gives, blanks included, so a case checks width and decimals as
// well as the value.
struct Case {
  std::string_view text, shown;
};

class Eval : public ExprTest {
 protected:
  void run(std::span<const Case> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      // An error in one text is recorded and the loop goes on, so the remaining cases still run.
      try {
        EXPECT_EQ(shown(c.text), c.shown);
      } catch (const EvalError& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
};

// The less obvious rules: ^ groups from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64, and a leading minus
// binds tighter, so -2 ^ 2 is 4. A product has the decimals of both factors together, 1 + 2 = 3
// for 1.5 * 2.25. Computed numbers have ten places before the decimal point. Text minus text moves
// the trailing blanks of the left side to the end. % keeps the sign of the left side, unlike MOD()
// in the next table.
constexpr Case kOperators[] = {
    {"1 + 2 * 3", "         7"},
    {"(1 + 2) * 3", "         9"},
    {"2 ^ 3 ^ 2", "        64"},
    {"2 ** 3", "         8"},
    {"-2 ^ 2", "         4"},
    {"10 - 4 - 3", "         3"},
    {"7 / 2", "         3.50"},
    {"1.5 * 2.25", "         3.375"},
    {".5 + 1", "         1.5"},
    {"-1 % 3", "        -1"},
    {"'ab' + 'cd'", "abcd"},
    {"'ab  ' - 'cd'", "abcd  "},
    {".NOT. 1 = 2", ".T."},
    {"! .T. .OR. .T.", ".T."},
    {".T. .OR. .F. .AND. .F.", ".T."},
    {"1 < 2 .AND. 'b' > 'a'", ".T."},
    {".t. .and. .Y.", ".T."},
    {".n.", ".F."},
    {"12=12.AND.1=1", ".T."},
    {"'bc' $ 'abcd'", ".T."},
    {"'x' $ 'abcd'", ".F."},
    {"3 # 4 .AND. 3 <> 4 .AND. !(3 != 3)", ".T."},
    {"5 >= 5 .AND. 5 <= 5", ".T."},
    {"CTOD('01/31/26') + 1", "02/01/26"},
    {"1 + CTOD('12/31/26')", "01/01/27"},
    {"CTOD('03/01/26') - 1", "02/28/26"},
    {"CTOD('03/01/26') - CTOD('02/01/26')", "        28"},
    {"CTOD('03/01/26') > CTOD('02/01/26')", ".T."},
    {".T. = .T. .AND. .F. < .T.", ".T."},
};

TEST_F(Eval, Operators) {
  run(kOperators);
}

// Edge cases fixed here: SUBSTR takes start 0 as 1 and counts a negative start from the end; STR
// fills a width that is too small with asterisks; SOUNDEX gives empty text for a hyphen or
// apostrophe but ignores trailing blanks. IF evaluates only the chosen branch, so 1 / 0 does no
// harm there. TYPE turns an error in its text into U. ROUND(2.675, 2) gives 2.68 although the
// nearest double lies just below 2.675.
constexpr Case kBuiltins[] = {
    {"UPPER('abc')", "ABC"},
    {"lower('AbC')", "abc"},
    {"SubStr('hello', 2, 3)", "ell"},
    {"SUBSTR('hello', 4)", "lo"},
    {"SUBSTR('hello', 9)", ""},
    {"SUBSTR('hello', 0, 2)", "he"},
    {"SUBSTR('hello', -2)", "lo"},
    {"SUBSTR('hello', 2, 0)", ""},
    {"LEFT('hello', 2)", "he"},
    {"LEFT('hi', 5)", "hi"},
    {"RIGHT('hello', 3)", "llo"},
    {"RIGHT('hi', -1)", ""},
    {"TRIM('ab  ') + '|'", "ab|"},
    {"RTRIM(' ab ') + '|'", " ab|"},
    {"LTRIM('  ab ') + '|'", "ab |"},
    {"ALLTRIM('  ab  ') + '|'", "ab|"},
    {"LEN('abc  ')", "         5"},
    {"SPACE(3) + '|'", "   |"},
    {"REPLICATE('ab', 3)", "ababab"},
    {"REPLICATE('ab', 0)", ""},
    {"STR(3.14159, 6, 2)", "  3.14"},
    {"STR(42)", "        42"},
    {"STR(3.5)", "         3.5"},
    {"STR(42, 5)", "   42"},
    {"STR(2.5, 3)", "  3"},
    {"STR(1234, 3)", "***"},
    {"STR(7, -2222222111089) + '|'", "|"},  // a huge negative width is no width at all
    {"STRZERO(7, -5) + '|'", "|"},
    {"STR(AGE)", " 42"},  // a field keeps its width
    {"STRZERO(42, 5)", "00042"},
    {"STRZERO(-42, 5)", "-0042"},
    {"VAL('12.50')", "12.50"},
    {"VAL('7')", "7"},
    {"VAL('12') + VAL('30')", "        42"},
    {"TRANSFORM(3.5, '999.99')", "  3.50"},
    {"TRANSFORM('abc', '@!')", "ABC"},
    {"TRANSFORM(SALARY, '99,999.99')", " 1,200.50"},
    {"DTOS(CTOD('01/15/27'))", "20270115"},
    {"DTOC(CTOD('1/5/89'))", "01/05/89"},
    {"DTOS(CTOD('  /  /  ')) + '|'", "        |"},
    {"DTOS(DATE())", "20260314"},
    {"TIME()", "13:05:09"},
    {"DAY(DATE())", "        14"},
    {"MONTH(DATE())", "         3"},
    {"YEAR(DATE())", "      2026"},
    {"DOW(DATE())", "         7"},
    {"CDOW(DATE())", "Saturday"},
    {"CMONTH(DATE())", "March"},
    {"SOUNDEX('SMITH')", "S530"},
    {"SOUNDEX('Smyth')", "S530"},
    {"SOUNDEX('JACKSON')", "J222"},
    {"SOUNDEX('BOB')", "B000"},
    {"SOUNDEX('SMITH     ')", "S530"},
    {"SOUNDEX('SMITH-JONES')", ""},
    {"SOUNDEX(\"O'BRIEN\")", ""},
    {"SOUNDEX('')", ""},
    {"IIF(1 < 2, 'yes', 'no')", "yes"},
    {"IF(.F., 1 / 0, 2)", "         2"},
    {"EMPTY('   ')", ".T."},
    {"EMPTY(0)", ".T."},
    {"EMPTY(CTOD(''))", ".T."},
    {"EMPTY(.F.)", ".T."},
    {"EMPTY('a')", ".F."},
    {"INT(-3.7)", "        -3"},
    {"ROUND(2.675, 2)", "         2.68"},
    {"ROUND(1234.5, -2)", "      1200"},
    {"ABS(-2.5)", "         2.5"},
    {"MIN(3, 2)", "         2"},
    {"MAX(CTOD('01/01/80'), CTOD('01/01/81'))", "01/01/81"},
    {"MOD(-1, 3)", "         2"},
    {"CHR(65)", "A"},
    {"ASC('A')", "        65"},
    {"ISALPHA('a1') .AND. ISDIGIT('1a') .AND. ISLOWER('a') .AND. !ISUPPER('a')", ".T."},
    {"TYPE('1+1')", "N"},
    {"TYPE('NAME')", "C"},
    {"TYPE('NOTES')", "M"},
    {"TYPE('AGE > 3')", "L"},
    {"TYPE('DATE()')", "D"},
    {"TYPE('nosuchvar')", "U"},
    {"TYPE('1+')", "U"},
    {"STRTRAN('a-b-c', '-', '+')", "a+b+c"},
    {"STRTRAN('a-b-c', '-')", "abc"},
    {"STRTRAN('a-b-c', '-', '+', 2)", "a-b+c"},
    {"STRTRAN('a-b-c', '-', '+', 1, 1)", "a+b-c"},
    {"STUFF('abcdef', 2, 3, 'XY')", "aXYef"},
    {"PADR('ab', 4) + '|'", "ab  |"},
    {"PADL('ab', 4)", "  ab"},
    {"PADC('ab', 6, '*')", "**ab**"},
    {"PADR('abcdef', 3)", "abc"},
    {"PADL(42, 4)", "  42"},
    {"AT('lo', 'hello')", "         4"},
    {"AT('', 'hello')", "         0"},
    {"AT('z', 'hello')", "         0"},
    {"RAT('l', 'hello')", "         4"},
    {"RECNO()", "         1"},
    {"RECCOUNT()", "         6"},
    {"FOUND() .AND. !EOF() .AND. !BOF()", ".T."},
};

// The date and time cases rest on the fixed clock of TestContext, AGE and SALARY on row 0, and
// RECCOUNT() on the six records of the fixture; changing any of these changes the expected texts.
TEST_F(Eval, Builtins) {
  run(kBuiltins);
}

// Character comparisons: with SET EXACT off the right side's length decides and an
// empty right side matches everything; == is always exact; case always counts.
TEST_F(Eval, CharacterComparisons) {
  // Trailing blanks do not count for =, whatever the setting, but they do for ==. With exact off,
  // <> and <= follow the same prefix rule as =: 'SMITHSON' counts as equal to 'SMITH', so <= holds
  // and <> would not.
  constexpr struct {
    std::string_view text;
    bool exact_off, exact_on;
  } kCases[] = {
      {"'BOSTONIA' = 'BOSTON'", true, false},
      {"'BOSTON' = 'BOSTONIA'", false, false},
      {"'ABC' = ''", true, false},
      {"'' = 'ABC'", false, false},
      {"'AB' = 'AB  '", true, true},
      {"'AB  ' = 'AB'", true, true},
      {"'abc' = 'ABC'", false, false},
      {"'BOSTONIA' == 'BOSTON'", false, false},
      {"'AB' == 'AB '", false, false},
      {"'AB' == 'AB'", true, true},
      {"'BOSTONIA' <> 'BOSTON'", false, true},
      {"'SMITHSON' <= 'SMITH'", true, false},
      {"'AB' < 'ABC'", true, true},
      {"'b' > 'a'", true, true},
      {"CITY = 'BOST'", true, false},
      {"CITY = 'BOSTON    '", true, true},
      {"NAME = ''", true, false},
  };
  for (bool exact : {false, true}) {
    // Set before eval(), which compiles and evaluates anew for each case, so both steps see the
    // same setting.
    ctx.set.exact = exact;
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.text) + (exact ? " exact on" : " exact off"));
      EXPECT_EQ(eval(c.text).as_bool(), exact ? c.exact_on : c.exact_off);
    }
  }
}

// Fields read from the record bytes, with their types and shapes; an alias naming the
// current table is the current table, another alias reads that table's record.
TEST_F(Eval, FieldsAndAliases) {
  MemTable cust{{{"CODE", 'C', 4}, {"LIMIT", 'N', 6, 1}}};
  cust.add({"C001", "500.5"});
  ctx.other = &cust;
  // The fourth record has a zero salary, an empty date and a false logical.
  row = 3;
  // NAME exists both as a field and as a variable: the bare name reads the field, M-> the
  // variable. A field shows at its own width, AGE as " 35", while the computed AGE * 2 takes the
  // ten places of a plain number.
  constexpr Case kCases[] = {
      {"NAME", "Bob            "},
      {"name + '|'", "Bob            |"},
      {"AGE", " 35"},
      {"SALARY", "    0.00"},
      {"AGE * 2", "        70"},
      {"BORN", "  /  /  "},
      {"EMPTY(BORN)", ".T."},
      {"MEMBER", ".F."},
      {"NOTES", "first line\r\nsecond"},
      {"people->CITY", "boston    "},
      {"CUST->CODE + STR(cust->limit)", "C001 500.5"},
      {"M->NAME", "var"},
      {"DELETED()", ".F."},
  };
  ctx.variables["NAME"] = Value::character("var");
  run(kCases);
  row = 5;
  EXPECT_EQ(shown("DELETED()"), ".T.");
  EXPECT_EQ(shown("BORN"), "07/04/60");
  // Row 7 is past the single record, so record() gives null while find_field() still knows CODE:
  // the text compiles and the error comes at evaluation.
  ctx.other_row = 7;  // the other area's table is gone
  EXPECT_EQ(error_of("CUST->CODE"), "Work area not in use");
  ctx.table = nullptr;
  EXPECT_EQ(shown("NAME"), "var");  // without a table the name is a variable
}

TEST_F(Eval, StaticTypes) {
  // kNil stands for a type known only at evaluation: a variable, even one that does not exist, or
  // an IIF whose branches differ. Empty text is logical, which lets an empty filter be tested like
  // a condition.
  constexpr struct {
    std::string_view text;
    ValueType type;
  } kCases[] = {
      {"NAME + CITY", ValueType::kCharacter},
      {"AGE / 2", ValueType::kNumeric},
      {"BORN + 1", ValueType::kDate},
      {"AGE > 1", ValueType::kLogical},
      {"IIF(MEMBER, 1, 2)", ValueType::kNumeric},
      {"SOMEVAR", ValueType::kNil},
      {"IIF(MEMBER, 1, 'a')", ValueType::kNil},
      {"", ValueType::kLogical},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(compile(c.text, ctx)->static_type(), c.type);
  }
}

// Text read from a table, and text derived from it, is data; literals and numbers
// turned into text are not.
TEST_F(Eval, DataOriginFollowsTheText) {
  // One data operand is enough to mark a joined text. expand_macros() refuses text by this mark,
  // so a function that dropped it would let table text through as expression text.
  constexpr struct {
    std::string_view text;
    bool data;
  } kCases[] = {
      {"NAME", true},
      {"UPPER(SUBSTR(NAME, 1, 3))", true},
      {"'x' + TRIM(NAME)", true},
      {"NOTES", true},
      {"IIF(.T., CITY, 'a')", true},
      {"PADR(CITY, 20)", true},
      {"'abc'", false},
      {"STR(AGE)", false},
      {"DTOS(BORN)", false},
      {"DATAVAR", true},
      {"UPPER(DATAVAR)", true},
      {"PROGVAR", false},
  };
  ctx.variables["DATAVAR"] = Value::character("typed", Origin::kData);
  ctx.variables["PROGVAR"] = Value::character("set");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eval(c.text).is_data(), c.data);
  }
}

TEST_F(Eval, ProgramsAreCachedByTextAndLayout) {
  // Room for two programs, so the third distinct key below forces one out.
  ProgramCache cache(2);
  ProgramPtr a = cache.get("AGE > 30", 1, ctx);
  EXPECT_EQ(cache.get("AGE > 30", 1, ctx), a);
  EXPECT_NE(cache.get("AGE > 30", 2, ctx), a);
  // The cache holds the text under 1 and under 2. The entry under 1 was last used before the one
  // under 2 came in, so it is dropped.
  cache.get("AGE > 40", 1, ctx);  // the least recently used goes
  // The test still holds `a`, so the program compiled anew cannot reuse its address and the
  // comparison of pointers is reliable.
  EXPECT_NE(cache.get("AGE > 30", 1, ctx), a);
  EXPECT_TRUE(a->test(frame()));  // a program outlives its eviction
  EXPECT_THROW(cache.get("AGE >", 1, ctx), EvalError);
}

}  // namespace
}  // namespace vortel::expr::testing

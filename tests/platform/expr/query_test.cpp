// The filters the query builder writes: every operator over every field type, the
// connectors, and a compound query with brackets, run over the fixture's people table:
//   1 SMITH   BOSTON    42  1200.50 05/01/80 T
//   2 SMYTH   SALEM     25   800.00 12/31/99 F
//   3 JACKSON BOSTONIA  31   300.25 01/15/75 T
//   4 Bob     boston    35     0.00  (empty) F
//   5 O'BRIEN SALEM     30    99.99 01/15/27 T
//   6 JONES   WORCESTER 60 12345.67 07/04/60 F  (marked deleted)
#include <gtest/gtest.h>

#include "tests/platform/expr/expr_fixture.h"

namespace vortel::expr::testing {
namespace {

using Query = ExprTest;
using Rows = std::vector<int>;

TEST_F(Query, ConditionForms) {
  const struct {
    std::string_view filter;
    Rows rows;
  } kCases[] = {
      // N, operators 1 to 6: {NAME}{OP}{NUMBER}, the number with the field's decimals.
      {"AGE = 30", {5}},
      {"AGE < 30", {2}},
      {"AGE > 30", {1, 3, 4, 6}},
      {"AGE <= 30", {2, 5}},
      {"AGE >= 30", {1, 3, 4, 5, 6}},
      {"AGE <> 30", {1, 2, 3, 4, 6}},
      {"SALARY = 99.99", {5}},
      {"SALARY >= 800.00", {1, 2, 6}},
      {"SALARY < 0.00", {}},
      // D: {NAME}{OP}ctod('{DATE}'), two-digit years in the window from 1976.
      {"BORN = ctod('01/15/27')", {5}},
      {"BORN < ctod('01/01/80')", {3, 4, 6}},
      {"BORN > ctod('01/01/80')", {1, 2, 5}},
      {"BORN <= ctod('05/01/80')", {1, 3, 4, 6}},
      {"BORN >= ctod('12/31/99')", {2, 5}},
      {"BORN <> ctod('05/01/80')", {2, 3, 4, 5, 6}},
      {"BORN = ctod('  /  /  ')", {4}},
      // C: {NAME}{OP}'{TEXT}', exact comparison off, case counts.
      {"CITY = 'BOSTON'", {1, 3}},
      {"CITY = 'boston'", {4}},
      {"CITY < 'S'", {1, 3}},
      {"CITY > 'SALEM'", {4, 6}},
      {"CITY <= 'SALEM'", {1, 2, 3, 5}},
      {"CITY >= 'SALEM'", {2, 4, 5, 6}},
      {"CITY <> 'BOSTON'", {2, 4, 5, 6}},
      {"CITY = ''", {1, 2, 3, 4, 5, 6}},  // an empty value selects everything
      // Contains: AT("{TEXT}", {NAME}) > 0.
      {"AT(\"OST\", CITY) > 0", {1, 3}},
      {"AT(\"'\", NAME) > 0", {5}},
      {"AT(\"\", CITY) > 0", {}},
      // Sounds like: SOUNDEX({NAME}) = SOUNDEX('{TEXT}').
      {"SOUNDEX(NAME) = SOUNDEX('SMITH')", {1, 2}},
      {"SOUNDEX(NAME) = SOUNDEX('Jacksen')", {3}},
      {"SOUNDEX(NAME) = SOUNDEX('BOB')", {4}},
      // L: {NAME} for Y, ! {NAME} for N.
      {"MEMBER", {1, 3, 5}},
      {"! MEMBER", {2, 4, 6}},
      // The connectors, the closing parentheses at <<done>>.
      {"AGE > 30 .AND. MEMBER", {1, 3}},
      {"AGE < 30 .OR. ! MEMBER", {2, 4, 6}},
      {"AGE = 30 .AND. (CITY = 'SALEM')", {5}},
      {"AGE > 50 .OR. (CITY = 'SALEM' .AND. MEMBER) .OR. NAME = 'Bob'", {4, 5, 6}},
      {"MEMBER .AND. (CITY = 'BOSTON' .OR. (AGE < 31)) .AND. ! MEMBER", {}},
      {"! MEMBER .AND. (CITY = 'SALEM' .OR. CITY = 'WOR')", {2, 6}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(select(c.filter), c.rows);
  }
}

TEST_F(Query, AgeAboveThirtyInBostonOrSalem) {
  EXPECT_EQ(select("AGE > 30 .AND. (CITY = 'BOSTON' .OR. CITY = 'SALEM')"), (Rows{1, 3}));
}

TEST_F(Query, AllRecordsFilterIsEmpty) {
  EXPECT_EQ(select(""), (Rows{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(select("   "), (Rows{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vortel::expr::testing

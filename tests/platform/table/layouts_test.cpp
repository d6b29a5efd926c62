#include "platform/table/layouts.h"

#include <gtest/gtest.h>

#include <string>

namespace vortel::table::test {
namespace {

std::string describe(const std::vector<FieldSpec>& fields) {
  std::string out;
  for (const FieldSpec& f : fields)
    out += f.name + " " + f.type + " " + std::to_string(f.length) + " " +
           std::to_string(f.decimals) + ";";
  return out;
}

// The tables the desk makes are the ones other stations, vortel-db and other programs read:
// every field keeps its name, type and width.
TEST(Layouts, EachTableIsMadeWithTheFieldsItHasAlwaysHad) {
  struct Case {
    const char* table;
    const PackedLayout& layout;
    std::string fields;
  };
  const Case cases[] = {
      {"phone", kPhoneLayout,
       "FNAME C 15 0;LNAME C 15 0;PHONE_NO C 13 0;EXT C 4 0;COMPANY C 20 0;ADDRESS C 25 0;"
       "CITY C 15 0;STATE C 2 0;ZIP C 5 0;SELECTED L 1 0;"},
      {"appt", kAppointmentLayout, "DATE D 8 0;TIME C 5 0;BRIEF C 50 0;COMMENTS M 10 0;"},
      {"help", kHelpLayout,
       "PROC C 10 0;VAR C 10 0;TEXT M 10 0;TOPROW N 2 0;BOTROW N 2 0;LT_COL N 2 0;"
       "RT_COL N 2 0;BOXCOLOR N 3 0;TITCOLOR N 3 0;TXTCOLOR N 3 0;BOXNO N 1 0;TITLE C 30 0;"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(unpack_fields(c.layout)), c.fields) << c.table;
}

// A contact read from or written to a card is every field of the directory but its mailing
// mark, which stays the desk's own.
TEST(Layouts, AContactIsEveryPhoneFieldButTheMailingMark) {
  std::vector<std::string> expected;
  for (const FieldSpec& f : unpack_fields(kPhoneLayout))
    if (f.name != "SELECTED") expected.push_back(f.name);
  EXPECT_EQ(std::vector<std::string>(kContactFields.begin(), kContactFields.end()), expected);
}

}  // namespace
}  // namespace vortel::table::test

// Finding a contact with "/": the match in any of the four searched fields and in any
// case, the search going on from the top, an empty answer repeating the last text, a text
// nobody holds, Esc at the prompt, and the key's label beside the list.
#include "phone/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "tests/phone/phone_fixture.h"

namespace vortel::phone {
namespace {

constexpr int kSnapKey = key::kF10;
constexpr int kHighlight = 0x70;  // "I", the browse's highlight bar
constexpr int kFirstListRow = 8, kLastListRow = 19;

class FindContact : public PhoneTest {
 protected:
  FindContact() {
    snap_on(kSnapKey);
    // In name order: Adams, Baker, Clark, Dunn, Young.
    write_directory(dir().path(), {{"Zoe", "Young", "Acme Tools", " 215-555-1234"},
                                   {"Al", "Baker", "Bolt & Nut", " 610-555-0147"},
                                   {"Cy", "Clark", "ACME Foods", " 215-555-9000"},
                                   {"Di", "Adams", "", " 302-555-4242"},
                                   {"Ed", "Dunn", "Harbour", " 215-555-7777"}});
  }
  // The name on the highlighted row of each screen the snapshot key kept.
  std::vector<std::string> highlighted() {
    std::vector<std::string> names;
    for (const screen::Screen& s : snaps()) {
      std::string name = "(none)";
      for (int r = kFirstListRow; r <= kLastListRow; ++r)
        if (s.at(r, 2).attr == kHighlight)
          name = std::string(trim_right(s.row_text(r).substr(2, 32)));
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(FindContact, MovesToTheNextHolderOfTheTextInAnyFieldAndCase) {
  keys({"/", "text:acme", "Enter", "F10",    // company, other case: Baker is passed over
        "/", "text:ADA", "Enter", "F10",     // last name, from Clark on round to the top
        "/", "text:di", "Enter", "F10",      // first name: Adams again, the only holder
        "/", "text:555-77", "Enter", "F10",  // number
        "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(highlighted(),
            (std::vector<std::string>{"Cy Clark", "Di Adams", "Di Adams", "Ed Dunn"}));
}

TEST_F(FindContact, AnEmptyAnswerFindsTheNextWithTheSameTextAndWrapsToTheTop) {
  keys({"/", "text:acme", "Enter", "F10",  // Clark
        "/", "Enter", "F10",               // Young
        "/", "Enter", "F10",               // past the end: Clark again from the top
        "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(highlighted(), (std::vector<std::string>{"Cy Clark", "Zoe Young", "Cy Clark"}));
}

TEST_F(FindContact, ATextNobodyHoldsOrEscLeavesTheHighlightWhereItWas) {
  keys({"Down", "/", "text:zzz", "Enter", "F10", "Space", "F10",  // "Not found", then the list
        "/", "text:young", "Esc", "F10",                          // Esc: no search
        "/", "Enter", "F10", "Space", "F10",                      // the same text again
        "Esc"});
  ASSERT_TRUE(open_from_menu());
  ASSERT_EQ(snaps().size(), 5u);
  auto shows = [](const screen::Screen& s, std::string_view text) {
    for (int r = 0; r < 25; ++r)
      if (testing::row_text(s, r).find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(shows(snaps()[0], kNotFound));
  EXPECT_TRUE(shows(snaps()[3], kNotFound));
  const std::vector<std::string> names = highlighted();
  for (std::size_t i : {1u, 2u, 4u}) EXPECT_EQ(names[i], "Al Baker") << "screen " << i;
  // The prompt's row is put back after each question.
  EXPECT_FALSE(shows(snaps()[2], kFindPrompt));
}

TEST_F(FindContact, TheKeyIsLabelledBesideTheListAndNothingIsFoundBeforeATextIsGiven) {
  // The label is painted while the list waits with no key typed ahead.
  keys(std::vector<int>{key::kNone});
  keys({"F10", "/", "F10", "Enter", "F10", "Esc"});
  ASSERT_TRUE(open_from_menu());
  ASSERT_EQ(snaps().size(), 3u);
  EXPECT_EQ(testing::row_text(snaps()[0], kFindRow).substr(kFindLabelColumn), "/ find");
  EXPECT_EQ(snaps()[0].at(kFindRow, kFindLabelColumn).attr, kHighlight);
  EXPECT_EQ(testing::row_text(snaps()[1], kFindRow).substr(kFindPromptColumn, 5), "Find:");
  EXPECT_EQ(highlighted()[2], "Di Adams");  // an empty answer with no text before: no move
}

}  // namespace
}  // namespace vortel::phone

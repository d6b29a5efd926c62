// The retrying append of a blank record.
#include <gtest/gtest.h>

#include "platform/table/field.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/dialogs.h"

namespace vortel::toolkit {
namespace {

// Checks how ADD_REC appends a record, retries a refused append and gives up. The retry tests
// inject a number of refusals, script the keys, run the operation, then read the refusals left to
// learn how many attempts were made. The table has to be created and the keys scripted before the
// operation runs.
class AddRecTest : public ToolkitTest {
 protected:
  table::Table& open_table() {
    const table::FieldSpec fields[] = {{"NAME", 'C', 10, 0}};
    rt().tables().create("people", fields);
    return rt().current_table();
  }
  // A reference, so that a test can set the count and later read what is left; each refused
  // attempt takes one off.
  int& refusals() { return rt().tables().faults().refuse_appends; }
  static constexpr std::string_view kGaveUp = "Cannot add record at this time";
  bool gave_up_shown() { return row(20).find(kGaveUp) != std::string::npos; }
};

TEST_F(AddRecTest, WithNoTableOpenItAnswersFalseAtOnceWithNoMessage) {
  const ScreenSnapshot before = snapshot();
  EXPECT_FALSE(ADD_REC(rt()));
  EXPECT_FALSE(ADD_REC(rt(), 5));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(AddRecTest, AddsABlankRecordAndMakesItCurrent) {
  table::Table& t = open_table();
  const ScreenSnapshot before = snapshot();
  EXPECT_TRUE(ADD_REC(rt()));
  EXPECT_TRUE(ADD_REC(rt()));
  EXPECT_EQ(t.reccount(), 2u);
  EXPECT_EQ(t.recno(), 2u);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(AddRecTest, RetriesWhileAnotherStationBlocksTheTable) {
  table::Table& t = open_table();
  // Three attempts are refused and the fourth succeeds, so the count ends at 0 with one record
  // added.
  refusals() = 3;
  keys({"x"});  // polled between attempts and dropped
  bool added = false;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { added = ADD_REC(rt); }));
  EXPECT_TRUE(added);
  EXPECT_EQ(refusals(), 0);
  EXPECT_EQ(t.reccount(), 1u);
}

TEST_F(AddRecTest, GivesUpOnEsc) {
  table::Table& t = open_table();
  refusals() = 1000;
  keys({"x", "Esc"});  // the key after Esc would close the message
  // False because the script ends while the message still waits for a key, which leaves the
  // message on the screen for the next check.
  EXPECT_FALSE(run([](runtime::Runtime& rt) { ADD_REC(rt); }));
  EXPECT_TRUE(gave_up_shown()) << screen_text();
  EXPECT_EQ(refusals(), 1000 - 2);  // the first attempt and one after the key polled
  EXPECT_EQ(t.reccount(), 0u);

  refusals() = 1000;
  const ScreenSnapshot before = snapshot();
  keys({"Esc", "Enter"});
  bool added = true;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { added = ADD_REC(rt); }));
  EXPECT_FALSE(added);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(AddRecTest, GivesUpWhenTheWaitingTimeIsOver) {
  table::Table& t = open_table();
  refusals() = 1000;
  keys({"Esc"});  // not polled: it closes the message
  const double start = clock().elapsed();
  bool added = true;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { added = ADD_REC(rt, 2); }));
  EXPECT_FALSE(added);
  EXPECT_GE(clock().elapsed() - start, 2.0);
  EXPECT_LT(clock().elapsed() - start, 2.5);
  // Below 999 means two refusals or more, so it did retry within the two seconds.
  EXPECT_LT(refusals(), 1000 - 1);
  EXPECT_EQ(t.reccount(), 0u);

  // Given up at once with no time to wait.
  refusals() = 1;
  // The only attempt uses up the single refusal; a second attempt would have succeeded instead of
  // showing the message.
  EXPECT_FALSE(run([](runtime::Runtime& rt) { ADD_REC(rt, 0); }));
  EXPECT_TRUE(gave_up_shown());
  EXPECT_EQ(refusals(), 0);
}

}  // namespace
}  // namespace vortel::toolkit

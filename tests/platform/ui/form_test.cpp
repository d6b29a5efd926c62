#include "platform/ui/form.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/input/keys.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::ui {
namespace {

using runtime::Args;
using runtime::Operation;
using runtime::OperationEntry;
using runtime::OperationRef;
using runtime::Runtime;
using testing::ScenarioTest;

// CHECKNM as the field form uses it: blank names and duplicates are refused.
Value checknm(Runtime&, const Args& args) {
  // The field is ten wide and arrives padded, so a blank name is ten spaces. The rfind from
  // position 0 tests only for a prefix, which refuses "DUP" with its padding.
  const std::string name = args.text(0);
  return Value::logical(name != std::string(10, ' ') && name.rfind("DUP", 0) != 0);
}

class FormTest : public ScenarioTest {
 protected:
  // Must run before read_definition_row(): the form edits the current record, so one has to exist,
  // and its first check calls the operation registered here.
  void definition_table() {
    const std::vector<table::FieldSpec> fields{
        {"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}};
    ASSERT_TRUE(rt().tables().create("TMPCREAT", fields));
    ASSERT_TRUE(rt().current_table().append_blank());
    static constexpr OperationEntry kOps[] = {{"CHECKNM", 1, 1, checknm}};
    rt().registry().add(kOps);
  }
  // Builds a new form on each call, so a second read starts from the stored values and not from
  // what an earlier read left pending.
  ReadOutcome read_definition_row() {
    Form form(rt());
    form.add(
        FieldSpec(10, 10, Target::field("FIELD_NAME"), "@!").with_valid("checknm(field_name)"));
    form.add(FieldSpec(10, 27, Target::field("FIELD_TYPE"), "!"));
    form.add(FieldSpec(10, 32, Target::field("FIELD_LEN"), "99").with_range(1, 99));
    return form.read();
  }
  std::string field(const char* name) { return display(rt().current_table().get(name)); }
};

TEST_F(FormTest, FieldFormStoresThroughTheTableAndChecksWithARegisteredOperation) {
  definition_table();
  // Blank name refused, "dup" (upper-cased as typed) refused, then a good name; the type
  // fills its one position and moves on; the width 0 is refused by the range, 12 taken.
  keys({"Enter", "text:dup", "Enter", "Ctrl-U", "text:name", "Enter", "c", "0", "Enter",
        "Backspace", "text:12"});
  ReadOutcome out;
  ASSERT_TRUE(run([&](Runtime&) { out = read_definition_row(); }));
  EXPECT_EQ(out.end, ReadEnd::kPastLast);
  EXPECT_TRUE(out.updated);
  EXPECT_EQ(field("FIELD_NAME"), "NAME      ");
  EXPECT_EQ(field("FIELD_TYPE"), "C");
  EXPECT_EQ(rt().current_table().get("FIELD_LEN").as_double(), 12);
  EXPECT_EQ(rt().last_key(), '2');  // filling the last field's last position ended the read
  // The name starts at column 10, the type at 27 and the width at 32. The picture "99" makes the
  // width two cells, though the table field has three.
  EXPECT_EQ(cells(10, 10, 24), "NAME             C    12");
}

TEST_F(FormTest, RangeRefusalShowsOnRowZeroAndKeepsTheCursor) {
  definition_table();
  keys({"text:abc", "Enter", "n", "0", "Enter"});  // the script ends in the width field
  EXPECT_FALSE(run([&](Runtime&) { read_definition_row(); }));
  EXPECT_EQ(row(0), "Range: 1 - 99");
  EXPECT_EQ(rt().screen().row(), 10);
  EXPECT_EQ(rt().screen().col(), 32);  // back at the field's start, to be typed afresh
  EXPECT_EQ(field("FIELD_NAME"), "ABC       ");

  // With the scoreboard off (the notepad leaves it so) the refusal is told all the same.
  rt().set().scoreboard = false;
  rt().screen().erase_to_end_of_line(0, 0);
  rt().speaker().clear_log();
  keys({"Enter", "Enter", "0", "Enter"});
  EXPECT_FALSE(run([&](Runtime&) { read_definition_row(); }));
  EXPECT_EQ(row(0), "Range: 1 - 99");
  EXPECT_FALSE(rt().speaker().log().empty());  // with the bell
  EXPECT_EQ(rt().screen().col(), 32);
}

TEST_F(FormTest, AfterARefusalTheFieldIsTypedAgainFromItsStart) {
  // 0 is refused; the 1 and 9 typed next make 19, not a mix with what was refused.
  definition_table();
  keys({"text:abc", "Enter", "n", "0", "Enter", "1", "9"});
  EXPECT_TRUE(run([&](Runtime&) { read_definition_row(); }));
  EXPECT_EQ(field("FIELD_LEN"), " 19");
}

class TimeFormTest : public ScenarioTest {
 protected:
  // The check reads the hours from positions 1 and 2 and the minutes from 4 and 5, after the
  // colon. A blank time counts as 0 and 0 and passes, so Enter can leave the field empty.
  ReadOutcome read_appointment() {
    Form form(rt());
    form.add(FieldSpec(5, 11, Target::variable("MTIME"), "XX:XX")
                 .with_valid("VAL(SUBSTR(mtime,1,2))<24 .AND.VAL(SUBSTR(mtime,4,2))<60"));
    form.add(FieldSpec(5, 18, Target::variable("MBRIEF")));
    return form.read();
  }
  // The variable must exist, since the result of find() is used without a check; SetUp() creates
  // both.
  std::string var(const char* name) { return rt().vars().find(name)->text(); }
  // The time starts with its colon in place, because typing only steps over it. The ten blanks fix
  // the width of the description, which has no picture.
  void SetUp() override {
    rt().vars().set_public("MTIME", Value::character("  :  "));
    rt().vars().set_public("MBRIEF", Value::character(std::string(10, ' ')));
  }
};

TEST_F(TimeFormTest, CtrlWStoresTheFieldsAndTheColonIsPassedOver) {
  // Four digits fill the five positions of the time, so the text after them goes to the
  // description. Ctrl-W stores the field being edited even though it is not full.
  keys({"text:0930", "text:Lunch", "Ctrl-W"});
  ReadOutcome out;
  ASSERT_TRUE(run([&](Runtime&) { out = read_appointment(); }));
  EXPECT_EQ(out.end, ReadEnd::kSave);
  EXPECT_EQ(rt().last_key(), key::kCtrlW);
  EXPECT_EQ(var("MTIME"), "09:30");
  EXPECT_EQ(var("MBRIEF"), "Lunch     ");
  EXPECT_TRUE(rt().vars().find("MBRIEF")->is_data());
}

TEST_F(TimeFormTest, EscLeavesTheFieldAsItWasEvenAfterARefusedValue) {
  // 24:60 is stored for VALID to see, refused, and taken back by Esc; the description
  // typed is never stored.
  keys({"text:2460", "Esc"});
  // Both halves are just out of range, as 24 is not below 24 and 60 is not below 60.
  ReadOutcome out;
  ASSERT_TRUE(run([&](Runtime&) { out = read_appointment(); }));
  EXPECT_EQ(out.end, ReadEnd::kEscape);
  EXPECT_EQ(var("MTIME"), "  :  ");

  // A time accepted earlier stays stored. Esc gives up only the field being edited when it is
  // pressed.
  keys({"text:1200", "text:Meet", "Esc"});
  ASSERT_TRUE(run([&](Runtime&) { out = read_appointment(); }));
  EXPECT_EQ(var("MTIME"), "12:00");
  EXPECT_EQ(var("MBRIEF"), std::string(10, ' '));
}

// A hot key sees what is typed in the field being edited, before the field stores it.
struct SeenPending {
  std::vector<std::string> seen;
};
Value note_pending(Runtime& rt, const Args&) {
  // The list is kept in the runtime's module state, so it gathers the entries of both presses of
  // the hot key.
  auto& seen = rt.module_state<SeenPending>().seen;
  // The lower-case name checks that the lookup ignores case, as the variable was created as
  // "MBRIEF".
  for (const char* name : {"MTIME", "mbrief"}) {
    const std::optional<Value> v = pending_entry(rt, name);
    seen.push_back(std::string(name) + "=" + (v ? v->text() : "(none)"));
  }
  return Value::nil();
}

TEST_F(TimeFormTest, AHotKeySeesTheEntryUnderWay) {
  static constexpr OperationEntry kOps[] = {{"NOTEPEND", 0, 3, note_pending}};
  rt().registry().add(kOps);
  rt().hot_keys().bind(key::kF9, OperationRef("NOTEPEND"));
  // At the first F9 the time is half typed and the description not yet reached. At the second the
  // time has been stored and so is no longer pending, while the description is.
  keys({"text:09", "F9", "text:30", "text:Lun", "F9", "Ctrl-W"});
  ASSERT_TRUE(run([&](Runtime&) { read_appointment(); }));
  EXPECT_EQ(rt().module_state<SeenPending>().seen,
            (std::vector<std::string>{"MTIME=09:  ", "mbrief=(none)", "MTIME=(none)",
                                      "mbrief=Lun       "}));
  EXPECT_FALSE(pending_entry(rt(), "MBRIEF"));  // the read is over
  EXPECT_EQ(var("MBRIEF"), "Lun       ");
}

TEST_F(TimeFormTest, PageKeysAndEnterPastTheLastFieldEndTheRead) {
  const struct {
    const char* key;
    ReadEnd end;
  } kCases[] = {
      {"PgDn", ReadEnd::kPageDown}, {"PgUp", ReadEnd::kPageUp}, {"Enter", ReadEnd::kPastLast}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    keys({"Enter", c.key});  // Enter leaves the time field for the description
    ReadOutcome out;
    ASSERT_TRUE(run([&](Runtime&) { out = read_appointment(); }));
    EXPECT_EQ(out.end, c.end);
  }
}

// One entry read on its own. The keys are key names or "text:" runs, and the expected text
// includes its padding.
struct EntryCase {
  const char* name;
  std::string picture;
  Value initial;
  std::vector<std::string> keys;
  Value expected;
};

TEST_F(ScenarioTest, PicturesShapeWhatIsTypedAndStored) {
  // clang-format off
  const std::vector<EntryCase> kCases = {
      {"dashes stored, skipped", "XXXX-XXX-XXXX", Value::character(std::string(13, ' ')),
       {" ", "text:2155551234"}, Value::character(" 215-555-1234")},
      {"first letter capital", "!XXXX", Value::character("     "), {"text:smith"},
       Value::character("Smith")},
      {"@! upper-cases", "@!", Value::character("    "), {"text:ab1c"}, Value::character("AB1C")},
      {"@K clears at the first key", "@KS5", Value::character("abcdefghij"), {"x", "Enter"},
       Value::character("x         ")},
      {"@K not after a cursor key", "@K", Value::character("abc "), {"End", "d"},
       Value::character("abcd")},
      {"digits only where 9 stands", "99", Value::number(5), {"a", "4", "2"}, Value::number(42)},
      {"number with a point", "9999.99", Value::number(0), {"text:12.5", "Enter"},
       Value::number(12.5)},
      {"negative number", "9999", Value::number(7), {"text:-3", "Enter"}, Value::number(-3)},
      {"yes/no", "Y", Value::logical(true), {"x", "n"}, Value::logical(false)},
      {"logical without picture", "", Value::logical(false), {"t"}, Value::logical(true)},
      {"date", "@D", Value::date(Date::empty()), {"text:100789", "Enter"},
       Value::date(*Date::from_ymd(1989, 10, 7))},
      {"insert mode", "", Value::character("ac  "), {"Right", "Ins", "b", "Enter"},
       Value::character("abc ")},
      {"insert into a full field refused before its end", "", Value::character("abcd"),
       {"Ins", "x", "Enter"}, Value::character("abcd")},
      {"insert at a full field's end types over", "", Value::character("abcd"),
       {"Ins", "End", "x"}, Value::character("abcx")},
      {"insert over a full one-position field", "9", Value::character("2"),
       {"Ins", "Backspace", "4"}, Value::character("4")},
      {"Del and Backspace close up", "", Value::character("abcd"),
       {"Del", "End", "Backspace", "Enter"}, Value::character("bc  ")},
      {"Ctrl-Y blanks to the end", "", Value::character("abcd"), {"Right", "Ctrl-Y", "Enter"},
       Value::character("a   ")},
  };
  // clang-format on
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    rt().set().insert = false;
    Value v = c.initial;
    keys(testing::key_script(c.keys));
    ReadOutcome out;
    ASSERT_TRUE(run([&](Runtime& r) {
      out = read_field(r, FieldSpec(3, 0, Target::value("V", v), c.picture));
    }));
    EXPECT_EQ(out.end, ReadEnd::kPastLast);
    if (c.expected.is_number())
      EXPECT_EQ(v.as_double(), c.expected.as_double());
    else
      EXPECT_EQ(display(v), display(c.expected));
  }
}

TEST_F(ScenarioTest, ScrollingFieldShowsItsWidthAndANumberItsDefaultWidth) {
  Value text = Value::character("abcdefghij");
  Value number = Value::number(Number::field(42, 5, 1));
  Form form(rt());
  form.add(FieldSpec(2, 0, Target::value("T", text), "@S4"));
  form.add(FieldSpec(3, 0, Target::value("N", number)));
  // Checked before the read: adding a field to the form already paints it.
  EXPECT_EQ(row(2), "abcd");
  EXPECT_EQ(row(3), " 42.0");
  keys({"End", "Right"});  // the script ends with the cursor past the view
  EXPECT_FALSE(run([&](Runtime&) { form.read(); }));
  // End and Right put the cursor behind the tenth character, so the four-cell view has scrolled to
  // the last four.
  EXPECT_EQ(row(2), "ghij");
  // The field being edited and the waiting one are painted in different colours.
  EXPECT_EQ(attr(2, 0), rt().screen().attribute(screen::Slot::kEnhanced));
  EXPECT_EQ(attr(3, 0), rt().screen().attribute(screen::Slot::kUnselected));
}

TEST_F(ScenarioTest, AFieldLeftUnchangedWritesNothingWhateverItsType) {
  // Values the entry would shape differently if it stored them: lower case under "@!", a
  // date of 1960 (its two digits read 2060 in the window from 1976), a number, a logical.
  const std::vector<table::FieldSpec> fields{
      {"NAME", 'C', 6, 0}, {"BORN", 'D', 8, 0}, {"AMOUNT", 'N', 7, 2}, {"OK", 'L', 1, 0}};
  ASSERT_TRUE(rt().tables().create("KEPT", fields));
  table::Table& t = rt().current_table();
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("NAME", Value::character("abc")).ok());
  ASSERT_TRUE(t.put("BORN", Value::date(*Date::from_ymd(1960, 5, 5))).ok());
  ASSERT_TRUE(t.put("AMOUNT", Value::number(3.5)).ok());
  ASSERT_TRUE(t.put("OK", Value::logical(true)).ok());
  const std::string before(reinterpret_cast<const char*>(t.record_bytes()), t.record_length());
  const struct {
    const char* field;
    const char* picture;
    std::vector<std::string> keys;
  } kCases[] = {
      {"NAME", "@!", {"Enter"}},
      {"NAME", "@!", {"Ctrl-W"}},
      {"BORN", "", {"Enter"}},
      {"BORN", "@D", {"Right", "Left", "Enter"}},  // moving the cursor is no change
      {"BORN", "", {"text:050560", "Enter"}},      // the same two digits: still 1960
      {"AMOUNT", "", {"Enter"}},
      {"OK", "Y", {"Enter"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.keys[0]);
    keys(testing::key_script(c.keys));
    ASSERT_TRUE(run(
        [&](Runtime& r) { read_field(r, FieldSpec(3, 0, Target::field(c.field), c.picture)); }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.record_bytes()), t.record_length()),
              before);
  }
}

TEST_F(ScenarioTest, InvalidDateIsRefusedOnRowZero) {
  // No such day, a year half typed (one or three digits), a character a date cannot hold.
  for (const char* typed : {"text:023026", "text:0505196", "text:05052", "text:0505x"}) {
    SCOPED_TRACE(typed);
    Value d = Value::date(Date::empty());
    rt().screen().erase_to_end_of_line(0, 0);
    keys(testing::key_script({std::string(typed), "Enter"}));
    EXPECT_FALSE(
        run([&](Runtime& r) { read_field(r, FieldSpec(4, 0, Target::value("D", d), "@D")); }));
    EXPECT_EQ(row(0), "Invalid date");
    EXPECT_TRUE(d.as_date().is_empty());
  }
}

TEST_F(ScenarioTest, MaskedEntryShowsMaskCharactersOnly) {
  Value password = Value::character(std::string(6, ' '));
  keys({"text:sEcr3t"});
  // The six characters fill the field and end the read, so the script needs no Enter.
  ASSERT_TRUE(run([&](Runtime& r) {
    read_field(r, FieldSpec(10, 35, Target::value("PASSWORD", password)).with_mask());
  }));
  EXPECT_EQ(password.text(), "sEcr3t");
  EXPECT_EQ(cells(10, 35, 6), "******");
}

TEST_F(ScenarioTest, InsertIndicatorOnRowZeroFollowsTheInsertKey) {
  // Puts text under the place of the indicator, to see whether it comes back.
  rt().screen().say(0, 60, "xyz");
  Value v = Value::character("ab");
  keys({"Ins"});
  EXPECT_FALSE(run([&](Runtime& r) { read_field(r, FieldSpec(5, 0, Target::value("V", v))); }));
  EXPECT_EQ(cells(0, 60, 3), "Ins");
  rt().screen().say(0, 60, "xyz");  // the read above was left by the end of the script
  // This read ends normally, and then the text that was there before must be back.
  keys({"Ins", "Enter"});
  ASSERT_TRUE(run([&](Runtime& r) { read_field(r, FieldSpec(5, 0, Target::value("V", v))); }));
  EXPECT_EQ(cells(0, 60, 3), "xyz");
  rt().set().insert = false;
}

// Hot keys in a form: the context they are given, the screen they leave, and ending the
// pending fields from inside one (the recurring-appointment case, which reads a field of its
// own first).
struct HotKeySeen {
  static inline std::string nested_value;
};

Value end_pending_fields(Runtime& rt, const Args&) {
  // The request is made before the nested read on purpose: it must wait for the interrupted form
  // and not end the read that starts here.
  rt.request_clear_gets();
  Value ending = Value::character("    ");
  read_field(rt, FieldSpec(19, 50, Target::value("ENDDATE", ending)));
  HotKeySeen::nested_value = ending.text();
  // Leaves an Esc waiting for the interrupted form, which must nevertheless end as cleared and not
  // as escaped.
  rt.push_keys({key::kEsc});
  return Value::nil();
}

TEST_F(TimeFormTest, HotKeyRunsWithTheFieldsNameAndLeavesTheScreenAsItWas) {
  cover_on(key::kF9);
  Operation op(rt(), "apptmaint");
  keys({"text:0930"});
  EXPECT_FALSE(run([&](Runtime&) { read_appointment(); }));
  const testing::ScreenSnapshot before = snapshot();
  rt().vars().set_public("MTIME", Value::character("  :  "));
  keys({"text:0930", "F9", "x"});
  EXPECT_FALSE(run([&](Runtime&) { read_appointment(); }));
  EXPECT_EQ(covered_context(), (std::vector<std::string>{"APPTMAINT", "MBRIEF"}));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(TimeFormTest, EndingThePendingFieldsFromAHotKeyEndsTheReadWithoutStoring) {
  static constexpr OperationEntry kOps[] = {{"RECUR", 0, 3, end_pending_fields}};
  rt().registry().add(kOps);
  rt().hot_keys().bind(key::kAltR, OperationRef("recur"));
  // The time is full and therefore stored before Alt-R. "Gym" is still pending and is dropped, and
  // the digits after Alt-R go to the hot key's own field.
  keys({"text:1015", "text:Gym", "Alt-R", "text:1231", "Enter"});
  ReadOutcome out;
  ASSERT_TRUE(run([&](Runtime&) { out = read_appointment(); }));
  EXPECT_EQ(HotKeySeen::nested_value, "1231");  // the hot key's own read was not ended
  EXPECT_EQ(out.end, ReadEnd::kCleared);
  EXPECT_EQ(var("MTIME"), "10:15");
  EXPECT_EQ(var("MBRIEF"), std::string(10, ' '));
  // The form has used up the request; left standing, it would end the next read as well.
  EXPECT_FALSE(rt().take_clear_gets());
}

}  // namespace
}  // namespace vortel::ui

// Expression texts the desk's screens use: VALID conditions of entry fields, index keys
// and a browse column that calls a named operation of the desk.
#include <gtest/gtest.h>

#include "tests/platform/expr/test_context.h"

namespace vortel::expr::testing {
namespace {

TEST(AppTexts, AppointmentTimeCheck) {
  TestContext ctx;
  // Compiles although MTIME does not exist yet: a name that is no field is looked up among the
  // variables only when test() runs, so one program serves all the times below.
  ProgramPtr valid = compile("VAL(SUBSTR(mtime,1,2))<24 .AND.VAL(SUBSTR(mtime,4,2))<60", ctx);
  // Only the upper bounds are checked. Text without digits counts as 0, so blanks and "ab:cd"
  // pass, while "24:00" fails on 24<24 and "12:60" on 60<60.
  constexpr struct {
    const char* time;
    bool accepted;
  } kCases[] = {{"  :  ", true},  {"23:59", true},  {" 9:30", true}, {"00:00", true},
                {"24:00", false}, {"12:60", false}, {"ab:cd", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.time);
    ctx.variables["MTIME"] = Value::character(c.time, Origin::kData);
    EXPECT_EQ(valid->test({&ctx, nullptr}), c.accepted);
  }
  ctx.variables.clear();
  try {
    valid->test({&ctx, nullptr});
    // Reached only when test() returns normally; without it, a condition that ignored the missing
    // variable would pass.
    ADD_FAILURE() << "no error";
  } catch (const EvalError& e) {
    EXPECT_STREQ(e.what(), "Variable does not exist: MTIME");
  }
}

TEST(AppTexts, EndingDateCheck) {
  TestContext ctx;
  ProgramPtr valid = compile("enddate>=tdate", ctx);
  ctx.variables["TDATE"] = Value::date(*Date::from_ymd(1989, 10, 2));
  for (int day : {1, 2, 30}) {
    SCOPED_TRACE(day);
    ctx.variables["ENDDATE"] = Value::date(*Date::from_ymd(1989, 10, day));
    EXPECT_EQ(valid->test({&ctx, nullptr}), day >= 2);
  }
}

TEST(AppTexts, FieldNameCheckCallsTheDesksOperation) {
  MemTable defs{{{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}}};
  defs.add({"CITY", "C"});
  TestContext ctx;
  ctx.table = &defs;
  std::vector<Value> seen;
  // Copies the arguments out so that they can be checked after the call. Field text arrives at
  // full width, so CITY is compared with its six blanks; a bare "CITY" would not match.
  ctx.functions["CHECKNM"] = [&](std::span<const Value> args) {
    seen.assign(args.begin(), args.end());
    return Value::logical(args[0].text() != "CITY      ");
  };
  ProgramPtr valid = compile("checknm(field_name)", ctx);
  EXPECT_FALSE(valid->test({&ctx, defs.record(0)}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text(), "CITY      ");
  EXPECT_TRUE(seen[0].is_data());
  EXPECT_THROW(compile("checkty(field_type)", ctx), EvalError);  // not registered
}

TEST(AppTexts, IndexKeys) {
  TestContext ctx;
  MemTable phone{{{"FNAME", 'C', 15}, {"LNAME", 'C', 15}}};
  phone.add({"Ann", "Lee"});
  MemTable appt{{{"DATE", 'D', 8}, {"TIME", 'C', 5}}};
  appt.add({"19890930", " 9:30"});
  appt.add({"", "  :  "});
  MemTable help{{{"PROC", 'C', 10}, {"VAR", 'C', 10}}};
  help.add({"VORTEL", "SEL"});
  const struct {
    MemTable* table;
    const char* key;
    std::size_t row;
    const char* expected;
  } kCases[] = {
      {&phone, "lname+fname", 0, "Lee            Ann            "},
      {&appt, "DTOS(DATE)+TIME", 0, "19890930 9:30"},
      {&appt, "DTOS(DATE)+TIME", 1, "          :  "},
      {&help, "PROC+var", 0, "VORTEL    SEL       "},
  };
  std::string key = "left over";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    // The table has to be current before compile(), which resolves the field names and their
    // types; static_type() is asked before a record is read.
    ctx.table = c.table;
    ProgramPtr p = compile(c.key, ctx);
    EXPECT_EQ(p->static_type(), ValueType::kCharacter);
    // Each case starts from an empty key, so the comparison sees this case's text and nothing from
    // the one before.
    key.clear();
    p->append_text({&ctx, c.table->record(c.row)}, key);
    EXPECT_EQ(key, c.expected);
    EXPECT_EQ(p->evaluate({&ctx, c.table->record(c.row)}).text(), c.expected);
  }
  ctx.table = &appt;
  // DATE without parentheses is the field here, and a date is no key text: it has to go through
  // DTOS, which also turns the empty date into eight blanks.
  EXPECT_THROW(compile("DATE", ctx)->append_text({&ctx, appt.record(0)}, key), EvalError);
}

TEST(AppTexts, PhoneListColumn) {
  MemTable phone{{{"FNAME", 'C', 15},
                  {"LNAME", 'C', 15},
                  {"PHONE_NO", 'C', 13},
                  {"EXT", 'C', 4},
                  {"COMPANY", 'C', 20},
                  {"SELECTED", 'L', 1}}};
  phone.add({"Ann", "Lee", " 215-555-1234", "12", "Acme", "T"});
  phone.add({"Bartholomew", "Montgomery-Wyse", " 800-555-0000", "", "Big Company Inc.", "F"});
  TestContext ctx;
  ctx.table = &phone;
  ctx.functions["STRPAD"] = [](std::span<const Value> args) {
    std::string s = args[0].text();
    const auto width = static_cast<std::size_t>(args[1].as_double());
    // Pads but never cuts, so a longer name would push the later columns to the right. The longest
    // name here has 27 characters and fits in 32.
    if (s.size() < width) s.resize(width, ' ');
    // Passing on the origin keeps padded field text marked as data.
    return Value::character(s, args[0].origin());
  };
  ProgramPtr column = compile(
      "strpad(trim(fname)+' '+lname,32)+COMPANY+' '+PHONE_NO+' '+EXT+IF(SELECTED,' YES',' NO ')",
      ctx);
  const std::string first = column->evaluate({&ctx, phone.record(0)}).text();
  const std::string second = column->evaluate({&ctx, phone.record(1)}).text();
  EXPECT_EQ(first,
            pad_right("Ann Lee", 32) + pad_right("Acme", 20) + "  215-555-1234 " + "12  " + " YES");
  EXPECT_EQ(second, pad_right("Bartholomew Montgomery-Wyse", 32) +
                        pad_right("Big Company Inc.", 20) + "  800-555-0000 " + "    " + " NO ");
  // 32+20+1+13+1+4+4: fields come at full width and both IF branches have four characters, so the
  // row length does not depend on the contents.
  EXPECT_EQ(first.size(), 75u);
  EXPECT_EQ(second.size(), 75u);
}

}  // namespace
}  // namespace vortel::expr::testing

#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

const std::vector<FieldSpec> kPeople = {
    {"FNAME", 'C', 10, 0}, {"CITY", 'C', 8, 0}, {"AGE", 'N', 3, 0}, {"NOTE", 'M', 10, 0}};

class Filters : public TableTest {
 protected:
  Table& people() {
    Table& t = make("people", kPeople,
                    {{"Ann", "BOSTON", "34"},
                     {"Joanne", "BOSTON", "28"},
                     {"Bob", "DENVER", "45"},
                     {"Hannah", "BOSTON", "51"},
                     {"Cy", "AUSTIN", "19"}});
    t.go_to(3);
    EXPECT_TRUE(t.put("NOTE", Value::character("likes hiking")).ok());
    t.commit();
    return t;
  }
};

TEST_F(Filters, AFilterIsTheTablesOwnWhateverAreaIsSelected) {
  Table& t = people();
  ws.select(2);
  make("other", {{"CITY", 'C', 8, 0}, {"LIMIT", 'N', 3, 0}}, {{"DENVER", "30"}});
  // CITY here is the people table's field, not the selected table's.
  t.set_filter("CITY = 'BOST' .AND. AGE > 30");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(t.filter(), "CITY = 'BOST' .AND. AGE > 30");
  outer.vars["MINAGE"] = Value::number(40);
  t.set_filter("AGE >= MINAGE");  // a variable, looked up when tested
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{3, 4}));
  outer.vars["MINAGE"] = Value::number(50);
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{4}));
  t.set_filter("AGE > OTHER->LIMIT");  // another table through its alias
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 3, 4}));
  t.set_filter("RECNO() > 3 .OR. 'hik' $ NOTE");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{3, 4, 5}));
  t.set_filter("  ");
  EXPECT_EQ(walk(t).size(), 5u);
}

TEST_F(Filters, FilterTextThatIsNoConditionIsRefused) {
  Table& t = people();
  EXPECT_THROW(t.set_filter("AGE + 1"), expr::EvalError);
  EXPECT_THROW(t.set_filter("AGE > ("), expr::EvalError);
  t.set_filter("NOSUCH > 1");  // a variable that does not exist fails when tested
  EXPECT_THROW(t.go_top(), expr::EvalError);
  t.set_filter("");
  t.go_top();
  EXPECT_EQ(t.recno(), 1u);
}

TEST_F(Filters, LocateContinueAndCount) {
  Table& t = people();
  settings.deleted = true;
  t.go_to(2);
  t.delete_record();
  EXPECT_TRUE(t.locate("AT('ANN', UPPER(FNAME)) > 0"));
  EXPECT_TRUE(t.found());
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_TRUE(t.continue_locate());  // Joanne is deleted and passed over
  EXPECT_EQ(t.recno(), 4u);
  EXPECT_FALSE(t.continue_locate());
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.found());

  t.set_filter("CITY = 'BOSTON'");
  t.go_to(3);
  EXPECT_EQ(t.count(), 2u);
  EXPECT_EQ(t.count("AGE > 40"), 1u);
  EXPECT_EQ(t.recno(), 3u);  // counting does not move the record pointer
  t.set_filter("");
  settings.deleted = false;
  EXPECT_EQ(t.count(), 5u);
  EXPECT_EQ(t.count("DELETED()"), 1u);
}

}  // namespace
}  // namespace vortel::table::test

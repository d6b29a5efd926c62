// Hostile input: random typed values over all 256 byte values go through the query
// builder's quoting into filter text. None may change what the filter means: each filter
// selects exactly the records that the same condition selects with the value handed over
// as a variable, which no text can escape.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "datafiles/filter_text.h"
#include "platform/core/text.h"
#include "platform/files/mem_env.h"
#include "platform/table/table_error.h"
#include "platform/table/workspace.h"
#include "tests/reliability/fixture.h"

namespace vortel::reliability {
namespace {

// Variables for expression text: the value as a variable.
class Vars : public expr::EvalContext {
 public:
  Value value = Value::character("");
  std::optional<expr::FieldRef> find_field(std::string_view, std::string_view) override {
    return {};
  }
  bool has_function(std::string_view) override { return false; }
  const std::uint8_t* record(int) override { return nullptr; }
  std::string memo(const expr::FieldRef&, const std::uint8_t*) override { return {}; }
  const Value* find_variable(std::string_view name) override {
    return iequals(name, "TYPED") ? &value : nullptr;
  }
  Value call(std::string_view name, std::span<const Value>) override {
    throw expr::EvalError("Undefined function: " + std::string(name));
  }
  Value table_fact(expr::TableFact, int) override { return Value(); }
  const expr::EvalSettings& settings() override { return settings_; }
  Date today() override { return *Date::from_ymd(2026, 12, 25); }
  double seconds_since_midnight() override { return 0; }

 private:
  expr::EvalSettings settings_;
};

TEST(HostileInput, NoTypedValueChangesWhatTheFilterMeans) {
  constexpr int kValues = 100000, kBatch = 100;
  std::mt19937 random(20261225);
  const table::Field name{"NAME", 'C', 12, 0};
  // Comparisons by their reference form with the value as the variable TYPED.
  const std::map<int, std::string> references = {
      {1, "NAME = TYPED"},  {2, "NAME < TYPED"},  {3, "NAME > TYPED"}, {4, "NAME <= TYPED"},
      {5, "NAME >= TYPED"}, {6, "NAME <> TYPED"}, {7, "TYPED $ NAME"},
  };
  files::MemEnv mem;
  int tried = 0, refused = 0, violations = 0;
  for (int batch = 0; batch < kValues / kBatch; ++batch) {
    // A fresh table of each batch's values, with near misses, for the filters to select
    // from.
    std::vector<std::string> values;
    for (int i = 0; i < kBatch; ++i) {
      std::string v(std::uniform_int_distribution<int>(0, 12)(random), ' ');
      for (char& c : v) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      values.push_back(v);
    }
    Vars vars;
    table::TableSettings settings;
    table::Workspace ws(mem, settings, &vars);
    ws.set_directory("/h");
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 12, 0}};
    ASSERT_TRUE(ws.create("t", fields));
    table::Table& t = *ws.current();
    for (const std::string& v : values)
      for (const std::string& stored : {v, v + "z", "a" + v}) {
        ASSERT_TRUE(t.append_blank());
        ASSERT_TRUE(t.put("NAME", Value::character(stored.substr(0, 12))).ok());
      }
    t.commit();
    for (const std::string& v : values) {
      const int op = std::uniform_int_distribution<int>(1, 7)(random);
      ++tried;
      const auto condition = datafiles::make_condition(name, op, Value::character(v));
      if (!condition) {
        ++refused;  // a value holding every quote is refused, never written
        continue;
      }
      vars.value = Value::character(std::string(trim_right(v)));
      std::uint64_t built = 0, reference = 0;
      std::string wrong;
      try {
        t.set_filter(condition->filter);
        built = t.count();
      } catch (const std::exception& e) {
        wrong = std::string("the filter does not compile: ") + e.what();
      }
      t.set_filter(references.at(op));
      reference = t.count();
      t.set_filter("");
      if (wrong.empty() && built != reference)
        wrong = "selects " + std::to_string(built) + " records, the condition " +
                std::to_string(reference);
      if (!wrong.empty()) {
        ++violations;
        ADD_FAILURE() << wrong << "\nfilter: " << condition->filter;
        if (violations > 10) return;
      }
    }
    ws.close_all();
  }
  tally("hostile values", tried);
  tally("hostile violations", violations);
  EXPECT_LT(refused, tried / 10);
}

// Stored expression text (a query's filter, an index key) is outside input too: text
// nested far too deeply or with a huge literal is refused with a clear error, never a
// crash, and a filter set from it changes nothing.
TEST(HostileInput, StoredTextNestedTooDeeplyOrTooLongIsRefusedClearly) {
  files::MemEnv mem;
  Vars vars;
  table::TableSettings settings;
  table::Workspace ws(mem, settings, &vars);
  ws.set_directory("/h");
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 12, 0}};
  ASSERT_TRUE(ws.create("t", fields));
  table::Table& t = *ws.current();
  ASSERT_TRUE(t.append_blank());
  t.commit();
  const std::string deep = std::string(100000, '(') + "NAME" + std::string(100000, ')') + " = 'a'";
  const std::string calls = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "UPPER(";
    s += "NAME";
    for (int i = 0; i < 20000; ++i) s += ")";
    return s + " = 'A'";
  }();
  const std::string unclosed = "NAME = '" + std::string(1 << 20, 'x');
  const std::string long_literal = "NAME = '" + std::string(1 << 20, 'x') + "'";
  int values = 0;
  for (const std::string* text : {&deep, &calls, &unclosed}) {
    ++values;
    EXPECT_ANY_THROW(t.set_filter(*text));
    EXPECT_EQ(t.filter(), "");
    EXPECT_EQ(t.count(), 1u);
  }
  ++values;
  // A long literal may compile; then it simply matches nothing.
  try {
    t.set_filter(long_literal);
    EXPECT_EQ(t.count(), 0u);
  } catch (const std::exception&) {
  }
  ws.close_all();
  tally("hostile values", values);
}

}  // namespace
}  // namespace vortel::reliability

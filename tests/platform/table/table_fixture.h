// Shared set-up of the table engine tests: a workspace over a fresh directory with a
// fixed date, variables for expression text, and helpers to make and read tables.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/table/workspace.h"
#include "tests/support/temp_dir.h"

namespace vortel::table::test {

// The run-time's part of expression text: variables and the date.
class FakeOuter : public expr::EvalContext {
 public:
  std::map<std::string, Value> vars;
  Date date = *Date::from_ymd(2026, 3, 15);

  std::optional<expr::FieldRef> find_field(std::string_view, std::string_view) override {
    return {};
  }
  bool has_function(std::string_view) override { return false; }
  const std::uint8_t* record(int) override { return nullptr; }
  std::string memo(const expr::FieldRef&, const std::uint8_t*) override { return {}; }
  const Value* find_variable(std::string_view name) override {
    auto it = vars.find(upper(name));
    return it == vars.end() ? nullptr : &it->second;
  }
  Value call(std::string_view name, std::span<const Value>) override {
    throw expr::EvalError("Undefined function: " + std::string(name));
  }
  Value table_fact(expr::TableFact, int) override { return Value(); }
  const expr::EvalSettings& settings() override { return settings_; }
  Date today() override { return date; }
  double seconds_since_midnight() override { return 0; }

 private:
  expr::EvalSettings settings_;
};

class TableTest : public ::testing::Test {
 protected:
  TableTest() : ws(files::Env::posix(), settings, &outer) { ws.set_directory(dir.path()); }

  // Creates `name` with the fields and rows (one text per field, "" for blank; numbers,
  // dates as YYYYMMDD and logicals as T/F), leaving it open in the selected area.
  Table& make(const std::string& name, const std::vector<FieldSpec>& fields,
              const std::vector<std::vector<std::string>>& rows = {}) {
    EXPECT_TRUE(ws.create(name, fields));
    Table& t = *ws.current();
    for (const auto& row : rows) {
      EXPECT_TRUE(t.append_blank());
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].empty()) continue;
        EXPECT_TRUE(t.put(static_cast<int>(i), value_for(fields[i], row[i])).ok()) << row[i];
      }
    }
    t.commit();
    return t;
  }

  static Value value_for(const FieldSpec& f, const std::string& text) {
    switch (f.type) {
      case 'N':
        return Value::number(std::stod(text), f.decimals);
      case 'D':
        return Value::date(vortel::stod(text));
      case 'L':
        return Value::logical(text == "T");
      default:
        return Value::character(text);
    }
  }

  // The trimmed text of a field of the current record.
  static std::string text(const Table& t, std::string_view field) {
    Value v = t.get(field);
    if (v.is_character()) return std::string(trim_right(v.text()));
    return std::string(trim(display(v)));
  }

  // Record numbers met walking forward from the top.
  static std::vector<std::uint32_t> walk(Table& t) {
    std::vector<std::uint32_t> out;
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(t.recno());
    return out;
  }

  vortel::testing::TempDir dir;
  TableSettings settings;
  FakeOuter outer;
  Workspace ws;
};

}  // namespace vortel::table::test

// The context that a table's own expression text (filter, LOCATE and COUNT conditions,
// index keys) is compiled and evaluated in: names are this table's fields whichever work
// area is selected, fields of other tables are reached through their alias, and
// variables, functions, SET switches and the date come from the workspace's outer context.
#pragma once

#include "platform/expr/eval_context.h"
#include "platform/table/table.h"

namespace vortel::table {

class TableContext final : public expr::EvalContext {
 public:
  explicit TableContext(Table::Impl& table) : table_(table) {}

  std::optional<expr::FieldRef> find_field(std::string_view alias, std::string_view name) override;
  bool has_function(std::string_view name) override;
  const std::uint8_t* record(int source) override;
  std::string memo(const expr::FieldRef& field, const std::uint8_t* record) override;
  const Value* find_variable(std::string_view name) override;
  Value call(std::string_view name, std::span<const Value> args) override;
  Value table_fact(expr::TableFact fact, int source) override;
  const expr::EvalSettings& settings() override;
  Date today() override;
  double seconds_since_midnight() override;

 private:
  Table::Impl& table_;
};

}  // namespace vortel::table

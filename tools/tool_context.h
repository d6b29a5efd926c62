// The surroundings that expression text on vortel-db's command line is evaluated in. A
// --where condition or an index key is the user's own text over their own table, so it
// may name the table's fields and call the built-in functions, and nothing else: this
// context knows no variables and no named operations, so text cannot reach anything
// beyond the record it is tested on.
#pragma once

#include "platform/expr/eval_context.h"
#include "platform/table/table.h"

namespace vortel::tools {

class ToolContext final : public expr::EvalContext {
 public:
  // With a table, its fields can be named when text is compiled against this context
  // directly (to learn the type of an index key); the table's own filters and counts
  // resolve fields themselves and ask this context only for the rest.
  explicit ToolContext(const table::Table* fields_of = nullptr);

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
  const table::Table* table_;
  expr::EvalSettings settings_;
};

}  // namespace vortel::tools

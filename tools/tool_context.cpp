/*
 * Answers the evaluator's questions about names, records and the clock from at most one table. A
 * field name is resolved to a reference first, and the record bytes or memo text are then fetched
 * through it. Without a table no field is found, and variables and named functions are unknown in
 * either case.
 */
#include "tools/tool_context.h"

#include <ctime>

#include "platform/core/text.h"

namespace vortel::tools {

namespace {

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// The table is borrowed and must outlive this context. The epoch is fixed here from the current
// year, as tm_year counts from 1900.
ToolContext::ToolContext(const table::Table* fields_of) : table_(fields_of) {
  settings_.epoch = default_epoch(local_now().tm_year + 1900);
}

std::optional<expr::FieldRef> ToolContext::find_field(std::string_view alias,
                                                      std::string_view name) {
  // An empty alias matches the table; any other must equal the table's own, ignoring case.
  if (table_ == nullptr || (!alias.empty() && !iequals(alias, table_->alias())))
    return std::nullopt;
  const int i = table_->field_index(name);
  if (i < 0) return std::nullopt;
  return table_->field_ref(i);
}

bool ToolContext::has_function(std::string_view) {
  return false;
}

const std::uint8_t* ToolContext::record(int source) {
  if (table_ != nullptr && source == expr::kCurrentSource) return table_->record_bytes();
  return nullptr;
}

std::string ToolContext::memo(const expr::FieldRef& field, const std::uint8_t* record) {
  return table_ == nullptr ? std::string() : table_->memo_text(field, record);
}

const Value* ToolContext::find_variable(std::string_view) {
  return nullptr;
}

Value ToolContext::call(std::string_view name, std::span<const Value>) {
  // Since has_function denies every name, a call that still arrives here ends in an error.
  throw expr::EvalError("Undefined function: " + upper(name));
}

Value ToolContext::table_fact(expr::TableFact fact, int source) {
  // Unlike record(), which returns null for another source, this throws, having no neutral value
  // to give.
  if (table_ != nullptr && source == expr::kCurrentSource) return table_->fact(fact);
  throw expr::EvalError("Work area not in use");
}

const expr::EvalSettings& ToolContext::settings() {
  return settings_;
}

Date ToolContext::today() {
  const std::tm t = local_now();
  // tm_mon starts at 0, so March arrives as 2 and is passed on as 3.
  return Date::from_ymd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday).value_or(Date());
}

double ToolContext::seconds_since_midnight() {
  const std::tm t = local_now();
  return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec;
}

}  // namespace vortel::tools

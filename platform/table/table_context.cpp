/*
 * Resolves the names in a table's expression text and later supplies their values. A field lookup
 * yields a reference whose source is either kCurrentSource, for this table, or a number from the
 * workspace for another one. Record bytes, memo text and table facts are then fetched by that same
 * source number. Variables, functions and settings are passed to the workspace's outer context,
 * and each method that needs it copes with its absence.
 */
#include "platform/table/table_context.h"

#include <chrono>
#include <ctime>

#include "platform/core/text.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

// May be null, so callers test it before use.
expr::EvalContext* outer_of(Table::Impl& t) {
  return t.ws.outer;
}

// Lives as long as the program, so settings() can return a reference to it.
const expr::EvalSettings kDefaultSettings;

}  // namespace

// An unqualified name that is not a field here gives nullopt and is not looked up in other areas.
// The first of two equal names wins.
std::optional<expr::FieldRef> TableContext::find_field(std::string_view alias,
                                                       std::string_view name) {
  if (alias.empty() || iequals(alias, table_.alias)) {
    const auto& fields = table_.fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (iequals(fields[i].name, name)) {
        const Field& f = fields[i];
        // The source is kCurrentSource even when the text spelled out this table's own alias.
        return expr::FieldRef{expr::kCurrentSource,
                              static_cast<int>(i),
                              f.offset,
                              static_cast<std::uint32_t>(f.length),
                              f.type,
                              static_cast<std::uint8_t>(f.decimals)};
      }
    if (!alias.empty()) return std::nullopt;
    return std::nullopt;
  }
  return table_.ws.aliased_field(alias, name);
}

bool TableContext::has_function(std::string_view name) {
  auto* outer = outer_of(table_);
  return outer != nullptr && outer->has_function(name);
}

const std::uint8_t* TableContext::record(int source) {
  if (source == expr::kCurrentSource) return table_.record.data();
  Table* t = table_.ws.source_table(source);
  return t == nullptr ? nullptr : t->record_bytes();
}

std::string TableContext::memo(const expr::FieldRef& field, const std::uint8_t* record) {
  if (field.source == expr::kCurrentSource) {
    const auto& fields = table_.fields();
    // An index outside this table's fields reads as empty text.
    if (field.index < 0 || static_cast<std::size_t>(field.index) >= fields.size()) return {};
    return table_.memo_text(fields[field.index], record);
  }
  Table* t = table_.ws.source_table(field.source);
  return t == nullptr ? std::string() : t->memo_text(field, record);
}

const Value* TableContext::find_variable(std::string_view name) {
  auto* outer = outer_of(table_);
  return outer == nullptr ? nullptr : outer->find_variable(name);
}

Value TableContext::call(std::string_view name, std::span<const Value> args) {
  auto* outer = outer_of(table_);
  if (outer == nullptr) throw expr::EvalError("Undefined function: " + upper(name));
  return outer->call(name, args);
}

Value TableContext::table_fact(expr::TableFact fact, int source) {
  if (source == expr::kCurrentSource) return table_.fact(fact);
  Table* t = table_.ws.source_table(source);
  // Unlike record() and memo(), which answer null or empty text for an area without a table, this
  // throws.
  if (t == nullptr) throw expr::EvalError("Work area not in use");
  return t->fact(fact);
}

const expr::EvalSettings& TableContext::settings() {
  auto* outer = outer_of(table_);
  return outer == nullptr ? kDefaultSettings : outer->settings();
}

Date TableContext::today() {
  return table_.ws.today();
}

double TableContext::seconds_since_midnight() {
  if (auto* outer = outer_of(table_)) return outer->seconds_since_midnight();
  // Without an outer context the local clock is used, in whole seconds: 01:02:03 gives 3600 + 120
  // + 3 = 3723.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

}  // namespace vortel::table

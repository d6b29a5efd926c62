// A small EvalContext for the expression tests: one in-memory table (fields laid out as
// in a dBASE record, byte 0 the deletion flag), a second table under an alias, program
// variables, functions supplied by the caller, settings and a fixed clock.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/expr/expr.h"

namespace vortel::expr::testing {

struct FieldDef {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

class MemTable {
 public:
  explicit MemTable(std::vector<FieldDef> defs) : defs_(std::move(defs)) {
    std::uint32_t offset = 1;
    for (std::size_t i = 0; i < defs_.size(); ++i) {
      FieldRef f;
      f.index = static_cast<int>(i);
      f.offset = offset;
      f.width = static_cast<std::uint32_t>(defs_[i].width);
      f.type = defs_[i].type;
      f.decimals = static_cast<std::uint8_t>(defs_[i].decimals);
      refs_.push_back(f);
      offset += f.width;
    }
    size_ = offset;
  }

  // Appends a record; values are given as text and laid out as a table stores them
  // (character left-aligned, numbers right-aligned, dates YYYYMMDD, logicals T/F).
  void add(const std::vector<std::string>& values, bool deleted = false) {
    std::string rec(size_, ' ');
    rec[0] = deleted ? '*' : ' ';
    for (std::size_t i = 0; i < refs_.size() && i < values.size(); ++i) {
      const FieldRef& f = refs_[i];
      const std::string v =
          f.type == 'N' ? pad_left(values[i], f.width) : pad_right(values[i], f.width);
      rec.replace(f.offset, f.width, v);
    }
    records_.push_back(rec);
  }

  std::optional<FieldRef> find(std::string_view name) const {
    for (std::size_t i = 0; i < defs_.size(); ++i)
      if (iequals(defs_[i].name, name)) return refs_[i];
    return std::nullopt;
  }
  std::size_t count() const { return records_.size(); }
  std::size_t record_length() const { return size_; }
  const std::uint8_t* record(std::size_t i) const {
    return reinterpret_cast<const std::uint8_t*>(records_[i].data());
  }

 private:
  std::vector<FieldDef> defs_;
  std::vector<FieldRef> refs_;
  std::vector<std::string> records_;
  std::uint32_t size_ = 1;
};

class TestContext : public EvalContext {
 public:
  using Function = std::function<Value(std::span<const Value>)>;

  MemTable* table = nullptr;  // the current work area (may be none)
  MemTable* other = nullptr;  // open under `other_alias`, source 2
  std::string table_alias = "PEOPLE";
  std::string other_alias = "CUST";
  std::size_t other_row = 0;
  std::map<std::string, Value> variables;      // names in upper case
  std::map<std::string, Function> functions;   // names in upper case
  std::map<std::uint32_t, std::string> memos;  // by the memo field's offset
  EvalSettings set;
  Date date = *Date::from_ymd(2026, 3, 14);
  double seconds = 13 * 3600 + 5 * 60 + 9;
  int recno = 1;

  std::optional<FieldRef> find_field(std::string_view alias, std::string_view name) override {
    if (alias.empty() || iequals(alias, table_alias))
      return table ? table->find(name) : std::nullopt;
    if (other && iequals(alias, other_alias)) {
      auto f = other->find(name);
      if (f) f->source = 2;
      return f;
    }
    return std::nullopt;
  }
  bool has_function(std::string_view name) override { return functions.count(upper(name)) > 0; }
  const std::uint8_t* record(int source) override {
    return source == 2 && other && other_row < other->count() ? other->record(other_row) : nullptr;
  }
  std::string memo(const FieldRef& field, const std::uint8_t*) override {
    auto it = memos.find(field.offset);
    return it == memos.end() ? std::string() : it->second;
  }
  const Value* find_variable(std::string_view name) override {
    auto it = variables.find(upper(name));
    return it == variables.end() ? nullptr : &it->second;
  }
  Value call(std::string_view name, std::span<const Value> args) override {
    return functions.at(upper(name))(args);
  }
  Value table_fact(TableFact fact, int) override {
    switch (fact) {
      case TableFact::kRecno:
        return Value::number(recno);
      case TableFact::kReccount:
        return Value::number(table ? static_cast<double>(table->count()) : 0);
      default:
        return Value::logical(fact == TableFact::kFound);
    }
  }
  const EvalSettings& settings() override { return set; }
  Date today() override { return date; }
  double seconds_since_midnight() override { return seconds; }
};

}  // namespace vortel::expr::testing

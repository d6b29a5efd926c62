// What the expression layer asks of its surroundings. Expression text names fields,
// variables and functions; the layer itself knows no tables and no variables, so whoever
// compiles or evaluates text (the run-time, the table engine's filters and index keys,
// the command-line tool) supplies an EvalContext that answers for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/core/value.h"

namespace vortel::expr {

// Source number of the table in the current work area. A compiled field of this source
// reads the record bytes handed to the evaluation directly (Frame::record); fields named
// through an alias of another table carry that table's own source number (its work area)
// and are read through EvalContext::record().
inline constexpr int kCurrentSource = 0;

// A field that compiled text reads straight from record bytes.
struct FieldRef {
  int source = kCurrentSource;
  int index = 0;             // position in the table's field list, from 0
  std::uint32_t offset = 0;  // byte offset in the record; the deletion flag is byte 0
  std::uint32_t width = 0;
  char type = 'C';  // C, N, D, L or M
  std::uint8_t decimals = 0;
};

// Table facts the built-ins RECNO(), RECCOUNT(), EOF(), BOF(), FOUND() ask about.
enum class TableFact { kRecno, kReccount, kEof, kBof, kFound };

// SET switches that change what text means.
struct EvalSettings {
  bool exact = false;  // SET EXACT: off means the right operand's length decides
  int decimals = 2;    // SET DECIMALS: decimals of quotients
  int epoch = 1976;    // SET EPOCH: first year of the two-digit-year window
};

// A failure to compile or evaluate expression text: unbalanced text, an unknown name or
// function, a type mismatch. The message is written for the user ("Type mismatch",
// "Variable does not exist: MTIME").
class EvalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EvalContext {
 public:
  virtual ~EvalContext() = default;

  // Compile time. The field `name` (any case) of the table in the current work area, or
  // of the table open under `alias` when alias is not empty; nothing when there is no
  // such field (the name is then a variable). An alias that names the current table
  // gives kCurrentSource.
  virtual std::optional<FieldRef> find_field(std::string_view alias, std::string_view name) = 0;
  // Compile time: whether a function that the expression layer does not know itself
  // exists under this name (the run-time's registry of named operations).
  virtual bool has_function(std::string_view name) = 0;

  // Evaluation time. The current record of another source (a work area named by alias);
  // nullptr when that area holds no table any more.
  virtual const std::uint8_t* record(int source) = 0;
  // The text of a memo field of the given record bytes (the pointer is in the record).
  virtual std::string memo(const FieldRef& field, const std::uint8_t* record) = 0;
  // A variable visible now; nullptr when there is none of that name.
  virtual const Value* find_variable(std::string_view name) = 0;
  // Calls a function found by has_function. Throws EvalError on failure.
  virtual Value call(std::string_view name, std::span<const Value> args) = 0;
  virtual Value table_fact(TableFact fact, int source) = 0;
  virtual const EvalSettings& settings() = 0;
  virtual Date today() = 0;
  virtual double seconds_since_midnight() = 0;
};

// One evaluation: the context and the current table's record bytes (nullptr when no
// table is open in the current area; reading a field then is an EvalError).
struct Frame {
  EvalContext* context = nullptr;
  const std::uint8_t* record = nullptr;
};

}  // namespace vortel::expr

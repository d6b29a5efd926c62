// Expression text in dBASE syntax, compiled once and evaluated many times: query
// filters, index keys, VALID conditions of entry fields and browse columns. Names are
// resolved when the text is compiled (a field of the current table if it has one, else a
// variable looked up when evaluated), so testing a filter against a record reads the
// record's bytes in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/expr/eval_context.h"

namespace vortel::expr {

class Node;  // the compiled tree, private to the expression layer

class Program {
 public:
  Program(std::string text, std::unique_ptr<Node> root);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& text() const { return text_; }
  // The result type when compiling could tell it (fields, literals, operators on them,
  // most built-ins); kNil when it depends on a variable or a called operation.
  ValueType static_type() const;

  // Evaluates the text. Throws EvalError (type mismatch, a variable that does not exist,
  // a failing function).
  Value evaluate(const Frame& frame) const;
  // The logical result without building a Value; EvalError when the result is not logical.
  bool test(const Frame& frame) const;
  // Appends the character result to `out`; EvalError when it is not character.
  void append_text(const Frame& frame, std::string& out) const;

  // True for a condition that reads only the record's bytes and constants: it has no
  // effects, needs neither RECNO() nor variables, and may be tested on several threads.
  bool plain() const;
  // Scans of a plain condition over `n` records of `length` bytes laid out one after
  // another from `records` on, passing over those whose first byte is '*' when
  // `skip_deleted`. `settings` are the frame's, fetched by the caller.
  std::uint64_t count_true(const Frame& frame, const EvalSettings& settings,
                           const std::uint8_t* records, std::size_t n, std::size_t length,
                           bool skip_deleted) const;
  // The position of the first record for which it is true, or n.
  std::size_t first_true(const Frame& frame, const EvalSettings& settings,
                         const std::uint8_t* records, std::size_t n, std::size_t length,
                         bool skip_deleted) const;

 private:
  std::string text_;
  std::unique_ptr<Node> root_;
};

using ProgramPtr = std::shared_ptr<const Program>;

// Where compiled text comes from. Text read from a file (a query's filter from the
// catalogue, an index key from an index header, a VALID condition kept in a table) is
// data someone else wrote, so it is held to what a condition needs: the built-ins that
// only compute (no named operation of the registry, nothing that writes, moves, changes
// a setting, reads keys or compiles further text, as TYPE() does), at most
// kFileMaxNesting levels of parentheses, calls and signs, and at most kFileMaxText
// characters of text (which bounds every string constant in it).
enum class TextFrom { kProgram, kFile };
inline constexpr int kFileMaxNesting = 64;
inline constexpr std::size_t kFileMaxText = 64 * 1024;

// Compiles `text` against the names the context knows. Throws EvalError with a message
// for the user: unbalanced parentheses or quotes, an unknown function, a type mismatch
// found while compiling, text nested too deeply, and for text from a file what its
// limits refuse.
ProgramPtr compile(std::string_view text, EvalContext& context, TextFrom from = TextFrom::kProgram);

// The `&` substitution: every `&name` (optionally ended by a period, which is dropped)
// outside string literals is replaced by the character value of the variable `name`.
// The result is not scanned again, so a value can never bring in further substitutions.
// A variable that does not exist or is not character is an EvalError; so is one whose
// value came from table data or an entry field (Origin::kData): such text never becomes
// code.
std::string expand_macros(std::string_view text, EvalContext& context);

// Compiled programs by text and layout. `layout` identifies what the names were resolved
// against (the current table's field layout), so the same text compiled for two tables
// gives two programs.
class ProgramCache {
 public:
  explicit ProgramCache(std::size_t capacity = 1024);
  ~ProgramCache();
  ProgramPtr get(std::string_view text, std::uint64_t layout, EvalContext& context);
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// SOUNDEX(): the four-character sound code of the query builder's "Sounds like"; empty
// when the text is empty or holds a character other than letters and blanks after its
// first character.
std::string soundex(std::string_view text);

}  // namespace vortel::expr

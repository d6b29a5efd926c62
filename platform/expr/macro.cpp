/*
 * Replaces each &name outside string literals with the text of that variable, in one pass from
 * left to right that copies the rest unchanged. Inserted text is not scanned again, so an
 * ampersand inside a variable's value stays as it is.
 */
#include "platform/core/text.h"
#include "platform/expr/expr.h"

namespace vortel::expr {
namespace {

bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

}  // namespace

std::string expand_macros(std::string_view text, EvalContext& context) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '[') {
      // A string literal is copied as it stands, ampersands included.
      const char close = c == '[' ? ']' : c;
      // An unterminated literal is copied up to the end of the text; no error is raised here.
      std::size_t end = text.find(close, i + 1);
      end = end == std::string_view::npos ? text.size() : end + 1;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    // An ampersand with no name directly after it is an ordinary character.
    if (c != '&' || i + 1 >= text.size() || !is_name_start(text[i + 1])) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    const std::string name = upper(text.substr(i + 1, end - i - 1));
    // Only one period is taken: with EXT holding "A", "&ext..txt" becomes "A.txt".
    if (end < text.size() && text[end] == '.') ++end;  // the period that ends the name
    const Value* v = context.find_variable(name);
    if (v == nullptr) throw EvalError("Variable does not exist: " + name);
    if (!v->is_character()) throw EvalError("Type mismatch: &" + name);
    if (v->is_data())
      throw EvalError("Macro refused: " + name + " holds data, not expression text");
    out.append(v->text());
    i = end;
  }
  return out;
}

}  // namespace vortel::expr

// The built-in functions of expression text (SUBSTR, DTOS, SOUNDEX, IIF, ...): one table
// row per name with its argument count, argument types, result type and whether it may
// be computed once when its arguments are constants.
#pragma once

#include <string_view>
#include <vector>

#include "platform/expr/expr.h"
#include "platform/expr/node.h"

namespace vortel::expr {

// The node for built-in `name` (upper case) with these arguments, or nullptr when the
// name is not a built-in. Throws EvalError for a wrong argument count or type. Folds the
// call into a constant when it can.
NodePtr make_builtin(std::string_view name, std::vector<NodePtr>& args, EvalContext& context);

// Whether `name` (upper case) is a built-in function.
bool is_builtin(std::string_view name);

// The four-character sound code written into `out`; returns 4, or 0 for the empty code.
std::size_t soundex_code(std::string_view text, char out[4]);

// Compiles text into a tree (the parser), for compile() and for TYPE().
NodePtr parse(std::string_view text, EvalContext& context, TextFrom from = TextFrom::kProgram);

}  // namespace vortel::expr

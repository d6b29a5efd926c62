// Building the nodes of names and operators: fields read from record bytes, variables,
// operations called through the context, arithmetic, comparisons and the logical
// connectives. Each maker checks the operand types it can see and throws "Type mismatch"
// for a combination that can never work.
#pragma once

#include <string>
#include <vector>

#include "platform/expr/node.h"

namespace vortel::expr {

enum class Op {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,  // arithmetic and text joining
  kEq,
  kExactEq,
  kNe,
  kLt,
  kGt,
  kLe,
  kGe,        // comparisons
  kContains,  // $
  kAnd,
  kOr,
};

bool is_comparison(Op op);

NodePtr make_field(const FieldRef& field);
NodePtr make_variable(std::string name);
NodePtr make_call(std::string name, std::vector<NodePtr> args);
NodePtr make_binary(Op op, NodePtr left, NodePtr right);
NodePtr make_not(NodePtr operand);
NodePtr make_negate(NodePtr operand);
NodePtr make_unary_plus(NodePtr operand);
// SOUNDEX() of a character field of the current record, read in place; nullptr when the
// argument is anything else.
NodePtr make_soundex_of_field(const Node& argument);
// AT() of a constant in a character field of the current record, read in place; nullptr
// for other arguments.
NodePtr make_at_in_field(const Node& needle, const Node& hay);

// The comparison rules of character values: with exact comparison off the right
// operand's length decides (an empty right side compares equal); with it on, trailing
// blanks are ignored. Returns <0, 0 or >0.
int compare_text(std::string_view a, std::string_view b, bool exact);

}  // namespace vortel::expr

// The parser: precedence from loosest to tightest is .OR., .AND., .NOT. (and !), the
// comparisons, + and -, * / and %, ^ and **, then the signs. Names are resolved here,
// once: a field of the current table (or of the table an alias names) becomes a read of
// the record bytes, anything else a variable looked up when evaluated.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/expr/functions.h"
#include "platform/expr/lexer.h"
#include "platform/expr/ops.h"

namespace vortel::expr {
namespace {

// Recursive descent with one token of lookahead. Every grammar method starts with tok_ on the
// first token of its own part and returns with tok_ on the first token it did not take, so a
// caller can test for its own operator at once. Looser levels call tighter ones; expression() is
// the way back to the top.
class Parser {
 public:
  Parser(std::string_view text, EvalContext& context, TextFrom from)
      : lexer_(text),
        context_(context),
        from_file_(from == TextFrom::kFile),
        max_nesting_(from_file_ ? kFileMaxNesting : kMaxDepth) {
    advance();
  }

  // A complete expression may still leave tokens behind: "a)" gets the parentheses message, "a b"
  // the syntax error naming b.
  NodePtr parse_all() {
    NodePtr n = expression();
    if (tok_.kind == Tok::kRParen) fail("Unbalanced parentheses");
    if (tok_.kind != Tok::kEnd) unexpected();
    return n;
  }

 private:
  // Bounds the parser's own recursion (parentheses, arguments, signs).
  class Nesting {
   public:
    // Each expression() takes a level and each call one more, so F(G(1)) is five deep at the 1:
    // expression, F, expression, G, expression. The destructor gives the level back on every way
    // out of the scope.
    explicit Nesting(Parser& p) : p_(p) {
      if (++p_.nesting_ > p_.max_nesting_) fail("Expression too complex");
    }
    ~Nesting() { --p_.nesting_; }

   private:
    Parser& p_;
  };

  void advance() { tok_ = lexer_.next(); }

  [[noreturn]] void unexpected() {
    if (tok_.kind == Tok::kEnd) fail("Syntax error: incomplete expression");
    fail("Syntax error at \"" + std::string(tok_.text) + "\"");
  }

  // Limits the height of the tree, which Nesting cannot see: a+b+c+d is read in a loop without
  // recursion, yet grows one level taller per operator. The larger depth is kept in case the maker
  // has already set one.
  static NodePtr deepen(NodePtr node, int depth) {
    if (depth > kMaxDepth) fail("Expression too complex");
    node->set_depth(std::max(node->depth(), depth));
    return node;
  }

  // Joins two operands, folding operators on constants whose result cannot depend on a
  // setting (character comparisons follow SET EXACT, quotients and powers SET DECIMALS).
  NodePtr binary(Op op, NodePtr l, NodePtr r) {
    // Depth and foldability are read first because make_binary takes both operands away. 2+3
    // becomes the constant 5 here, while 1/3 stays a node and is worked out at each evaluation.
    const int depth = std::max(l->depth(), r->depth()) + 1;
    const bool foldable = l->constant() && r->constant() && op != Op::kDiv && op != Op::kPow &&
                          !(is_comparison(op) && l->type() == Type::kText);
    NodePtr node = deepen(make_binary(op, std::move(l), std::move(r)), depth);
    return foldable ? fold(std::move(node)) : std::move(node);
  }

  // Evaluates the node once with a frame that holds just the context, which is enough because the
  // operands are constants. The result is a new constant, so a folded chain such as 1+2+3 does not
  // add up depth.
  NodePtr fold(NodePtr node) {
    try {
      Eval e(Frame{&context_, nullptr});
      return make_constant(to_value(node->eval(e)));
    } catch (const EvalError&) {
      return node;  // fails when evaluated, if it ever is
    }
  }

  NodePtr expression() {
    Nesting n(*this);
    return or_expr();
  }

  // The loop groups to the left: a .OR. b .OR. c is (a .OR. b) .OR. c. In a .OR. b .AND. c the
  // call to and_expr() takes b .AND. c whole before the operands are joined.
  NodePtr or_expr() {
    NodePtr l = and_expr();
    while (tok_.kind == Tok::kOr) {
      advance();
      l = binary(Op::kOr, std::move(l), and_expr());
    }
    return l;
  }

  NodePtr and_expr() {
    NodePtr l = not_expr();
    while (tok_.kind == Tok::kAnd) {
      advance();
      l = binary(Op::kAnd, std::move(l), not_expr());
    }
    return l;
  }

  // Takes a whole comparison as operand, so .NOT. a = b means .NOT. (a = b). A .NOT. after an
  // operator is read by unary() and binds tightly: x = .NOT. y = z is (x = (.NOT. y)) = z.
  NodePtr not_expr() {
    if (tok_.kind != Tok::kNot) return relation();
    // Repeated .NOT. recurses here without passing through expression(), so it has to be counted
    // separately.
    Nesting n(*this);
    advance();
    NodePtr operand = not_expr();
    const int depth = operand->depth() + 1;
    return deepen(make_not(std::move(operand)), depth);
  }

  // Comparisons chain to the left: a = b = c compares the result of a = b with c. A token that is
  // no comparison is left in tok_ for the caller.
  NodePtr relation() {
    NodePtr l = additive();
    while (true) {
      Op op;
      switch (tok_.kind) {
        case Tok::kEq:
          op = Op::kEq;
          break;
        case Tok::kExactEq:
          op = Op::kExactEq;
          break;
        case Tok::kNe:
          op = Op::kNe;
          break;
        case Tok::kLt:
          op = Op::kLt;
          break;
        case Tok::kGt:
          op = Op::kGt;
          break;
        case Tok::kLe:
          op = Op::kLe;
          break;
        case Tok::kGe:
          op = Op::kGe;
          break;
        case Tok::kDollar:
          op = Op::kContains;
          break;
        default:
          return l;
      }
      advance();
      l = binary(op, std::move(l), additive());
    }
  }

  // Left grouping matters for minus: 10-4-3 is (10-4)-3 = 3.
  NodePtr additive() {
    NodePtr l = term();
    while (tok_.kind == Tok::kPlus || tok_.kind == Tok::kMinus) {
      const Op op = tok_.kind == Tok::kPlus ? Op::kAdd : Op::kSub;
      advance();
      l = binary(op, std::move(l), term());
    }
    return l;
  }

  NodePtr term() {
    NodePtr l = power();
    while (tok_.kind == Tok::kStar || tok_.kind == Tok::kSlash || tok_.kind == Tok::kPercent) {
      const Op op = tok_.kind == Tok::kStar    ? Op::kMul
                    : tok_.kind == Tok::kSlash ? Op::kDiv
                                               : Op::kMod;
      advance();
      l = binary(op, std::move(l), power());
    }
    return l;
  }

  // Powers group to the left and signs bind tighter: 2^3^2 is (2^3)^2 = 64, and -2^2 is (-2)^2 =
  // 4.
  NodePtr power() {
    NodePtr l = unary();
    while (tok_.kind == Tok::kPower) {
      advance();
      l = binary(Op::kPow, std::move(l), unary());
    }
    return l;
  }

  NodePtr unary() {
    const Tok kind = tok_.kind;
    if (kind != Tok::kPlus && kind != Tok::kMinus && kind != Tok::kNot) return primary();
    Nesting n(*this);
    advance();
    NodePtr operand = unary();
    // Both facts are taken before the operand is moved into its new node. A sign on a constant is
    // folded, so -5 ends up as a plain constant.
    const int depth = operand->depth() + 1;
    const bool constant = operand->constant() != nullptr;
    NodePtr node = kind == Tok::kMinus  ? make_negate(std::move(operand))
                   : kind == Tok::kPlus ? make_unary_plus(std::move(operand))
                                        : make_not(std::move(operand));
    node = deepen(std::move(node), depth);
    return constant ? fold(std::move(node)) : std::move(node);
  }

  NodePtr primary() {
    switch (tok_.kind) {
      case Tok::kNumber: {
        const std::string_view t = tok_.text;
        // Decimals are counted from the written digits: "12.50" has its point at index 2 of 5
        // characters, giving 5-2-1 = 2; "7" gives 0.
        const std::size_t point = t.find('.');
        const int decimals = point == std::string_view::npos ? 0 : int(t.size() - point - 1);
        advance();
        return make_constant(Value::number(Number::computed(read_number(t), decimals)));
      }
      case Tok::kString: {
        std::string s(tok_.text);
        advance();
        return make_constant(Value::character(std::move(s)));
      }
      case Tok::kTrue:
      case Tok::kFalse: {
        const bool b = tok_.kind == Tok::kTrue;
        advance();
        return make_constant(Value::logical(b));
      }
      // Parentheses leave no node of their own; grouping shows just in the shape of the tree.
      case Tok::kLParen: {
        advance();
        NodePtr inner = expression();
        if (tok_.kind != Tok::kRParen) {
          if (tok_.kind == Tok::kEnd) fail("Unbalanced parentheses");
          unexpected();
        }
        advance();
        return inner;
      }
      case Tok::kName:
        return name();
      default:
        unexpected();
    }
  }

  // A bare name is tried as a field first, so a field hides a variable of the same name. Fields
  // are looked up as written, variables and functions in upper case.
  NodePtr name() {
    // Used after advance() has replaced tok_, so the characters must outlive the token.
    const std::string_view written = tok_.text;
    advance();
    if (tok_.kind == Tok::kLParen) return call(upper(written));
    if (tok_.kind == Tok::kArrow) {
      advance();
      if (tok_.kind != Tok::kName) unexpected();
      const std::string_view field = tok_.text;
      advance();
      const std::string alias = upper(written);
      // These two aliases skip the field lookup and so reach a variable that a field hides. With
      // any other alias a missing field is an error and never falls back to a variable.
      if (alias == "M" || alias == "MEMVAR") return make_variable(upper(field));
      auto ref = context_.find_field(written, field);
      if (!ref) fail("Field does not exist: " + alias + "->" + upper(field));
      return make_field(*ref);
    }
    if (auto ref = context_.find_field("", written)) return make_field(*ref);
    return make_variable(upper(written));
  }

  // Entered with tok_ on the opening parenthesis. A call without arguments has depth 1, otherwise
  // one more than its deepest argument.
  NodePtr call(std::string fname) {
    advance();  // the parenthesis
    std::vector<NodePtr> args;
    int depth = 1;
    {
      Nesting n(*this);
      if (tok_.kind != Tok::kRParen) {
        while (true) {
          args.push_back(expression());
          depth = std::max(depth, args.back()->depth() + 1);
          if (tok_.kind == Tok::kComma) {
            // After a comma another argument must follow: F(1,) fails at the closing parenthesis.
            advance();
            continue;
          }
          if (tok_.kind == Tok::kRParen) break;
          if (tok_.kind == Tok::kEnd) fail("Unbalanced parentheses");
          unexpected();
        }
      }
      advance();
    }
    // Stored text gets no further than the built-in functions, so the operations of the context
    // below are reached by other text alone.
    if (from_file_ && (fname == "TYPE" || !is_builtin(fname)))
      fail("Function " + fname + " not allowed in stored text");
    // A null result falls through to the context's functions. The same args are passed on there,
    // so make_builtin must leave them intact when it returns null.
    if (NodePtr builtin = make_builtin(fname, args, context_))
      return deepen(std::move(builtin), depth);
    if (!context_.has_function(fname)) fail("Function " + fname + " does not exist");
    return deepen(make_call(std::move(fname), std::move(args)), depth);
  }

  Lexer lexer_;
  EvalContext& context_;
  Token tok_;
  // Must stay declared before max_nesting_, whose initializer reads it; members are initialized in
  // declaration order.
  bool from_file_;
  int max_nesting_;
  int nesting_ = 0;
};

}  // namespace

// The length limit applies to stored text, counts blanks too and lets exactly kFileMaxText
// characters through. Blank text becomes a constant true, so an empty condition accepts every
// record.
NodePtr parse(std::string_view text, EvalContext& context, TextFrom from) {
  if (from == TextFrom::kFile && text.size() > kFileMaxText)
    fail("Expression too long: more than " + std::to_string(kFileMaxText) + " characters");
  if (trim(text).empty()) return make_constant(Value::logical(true));
  return Parser(text, context, from).parse_all();
}

}  // namespace vortel::expr

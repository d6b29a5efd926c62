// Splits expression text into tokens: literals ('...', "...", [...], 12, 3.5, .5, .T.),
// names, the dotted words .AND. .OR. .NOT. (any case) and the operator characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortel::expr {

enum class Tok : std::uint8_t {
  kEnd,
  kNumber,
  kString,
  kName,
  kTrue,
  kFalse,
  kAnd,
  kOr,
  kNot,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kPower,
  kEq,
  kExactEq,
  kNe,
  kLt,
  kGt,
  kLe,
  kGe,
  kDollar,
  kLParen,
  kRParen,
  kComma,
  kArrow,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string_view text;  // the name, the number as written, or a string's contents
  std::size_t position = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  // The next token; throws EvalError for text that is no token at all.
  Token next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace vortel::expr

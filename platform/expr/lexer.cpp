/*
 * Turns expression text into one token per call, skipping blanks and choosing the token's kind by
 * its first character. Token texts are views into the text given to the lexer, so that text must
 * outlive them. The position moves on only once a token is recognised; text that fits no token
 * raises an error through fail(). At the end of the text, further calls keep returning the end
 * token.
 */
#include "platform/expr/lexer.h"

#include "platform/core/text.h"
#include "platform/expr/node.h"

namespace vortel::expr {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}

struct DotWord {
  std::string_view word;
  Tok kind;
};
constexpr DotWord kDotWords[] = {{"T", Tok::kTrue},  {"Y", Tok::kTrue},  {"F", Tok::kFalse},
                                 {"N", Tok::kFalse}, {"AND", Tok::kAnd}, {"OR", Tok::kOr},
                                 {"NOT", Tok::kNot}};

// The dotted word starting at `pos` (which holds the first dot), with its length.
const DotWord* dot_word(std::string_view text, std::size_t pos, std::size_t* length) {
  std::size_t end = pos + 1;
  while (end < text.size() && is_name_start(text[end])) ++end;
  // At least one letter or underscore and a closing dot are required, so ".." and ".AND" without
  // its last dot give nullptr and leave *length untouched.
  if (end >= text.size() || text[end] != '.' || end == pos + 1) return nullptr;
  // For ".AND." at 0, end is 4: the word is "AND" and the length is 5, both dots counted.
  const std::string_view word = text.substr(pos + 1, end - pos - 1);
  for (const DotWord& w : kDotWords) {
    if (iequals(word, w.word)) {
      *length = end + 1 - pos;
      return &w;
    }
  }
  return nullptr;
}

}  // namespace

Token Lexer::next() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
    ++pos_;
  Token t;
  t.position = pos_;
  // A fresh Token is already of kind kEnd with empty text, so it is returned as it stands.
  if (pos_ >= text_.size()) return t;
  const char c = text_[pos_];
  auto single = [&](Tok kind, std::size_t length = 1) {
    t.kind = kind;
    t.text = text_.substr(pos_, length);
    pos_ += length;
    return t;
  };
  // Past the end this gives a NUL character, which matches no operator or digit, so callers need
  // no bounds check.
  auto peek = [&](std::size_t ahead) {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  };

  if (c == '\'' || c == '"' || c == '[') {
    const char close = c == '[' ? ']' : c;
    // There is no escape: the first matching close ends the literal. Another kind of quote may
    // stand inside, as in "it's".
    const std::size_t end = text_.find(close, pos_ + 1);
    if (end == std::string_view::npos) fail("Unterminated string");
    t.kind = Tok::kString;
    // The delimiters are left out of the text, while position still points at the opening one.
    t.text = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return t;
  }
  if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
    std::size_t end = pos_;
    while (end < text_.size() && is_digit(text_[end])) ++end;
    // A point belongs to the number unless it opens a dotted word. "3.5" is one token, but
    // "12.AND." gives the number "12" and leaves ".AND." for the next call. For ".5" the first
    // loop takes no digits and the point is met here at once.
    if (end < text_.size() && text_[end] == '.') {
      std::size_t ignored;
      if (end + 1 < text_.size() && is_digit(text_[end + 1])) {
        ++end;
        while (end < text_.size() && is_digit(text_[end])) ++end;
      } else if (dot_word(text_, end, &ignored) == nullptr) {
        ++end;  // "12." is twelve
      }
    }
    return single(Tok::kNumber, end - pos_);
  }
  if (c == '.') {
    std::size_t length = 0;
    const DotWord* w = dot_word(text_, pos_, &length);
    if (w == nullptr) fail("Syntax error at \".\"");
    return single(w->kind, length);
  }
  if (is_name_start(c)) {
    std::size_t end = pos_;
    while (end < text_.size() && is_name_char(text_[end])) ++end;
    return single(Tok::kName, end - pos_);
  }
  switch (c) {
    case '+':
      return single(Tok::kPlus);
    case '-':
      // Two-character operators are tried before their one-character beginnings; otherwise "->"
      // would come out as a minus and a greater-than.
      return peek(1) == '>' ? single(Tok::kArrow, 2) : single(Tok::kMinus);
    case '*':
      return peek(1) == '*' ? single(Tok::kPower, 2) : single(Tok::kStar);
    case '/':
      return single(Tok::kSlash);
    case '%':
      return single(Tok::kPercent);
    case '^':
      return single(Tok::kPower);
    case '=':
      return peek(1) == '=' ? single(Tok::kExactEq, 2) : single(Tok::kEq);
    case '#':
      return single(Tok::kNe);
    case '!':
      return peek(1) == '=' ? single(Tok::kNe, 2) : single(Tok::kNot);
    case '<':
      if (peek(1) == '=') return single(Tok::kLe, 2);
      if (peek(1) == '>') return single(Tok::kNe, 2);
      return single(Tok::kLt);
    case '>':
      return peek(1) == '=' ? single(Tok::kGe, 2) : single(Tok::kGt);
    case '$':
      return single(Tok::kDollar);
    case '(':
      return single(Tok::kLParen);
    case ')':
      return single(Tok::kRParen);
    case ',':
      return single(Tok::kComma);
    default:
      break;
  }
  // Printable ASCII is shown as itself in the message; other bytes appear as their number, through
  // unsigned char so that bytes above 127 do not turn negative.
  if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127)
    fail(std::string("Syntax error at \"") + c + "\"");
  fail("Syntax error: character " + std::to_string(static_cast<unsigned char>(c)));
}

}  // namespace vortel::expr

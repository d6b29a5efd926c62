#include "platform/input/key_decoder.h"

#include <iterator>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/input/keys.h"

namespace vortel::input {
namespace {

constexpr std::uint8_t kEscByte = 0x1B;

// Modifier bits of the xterm form "ESC [ 1 ; m X": m - 1 is shift 1, alt 2, ctrl 4.
constexpr int kCtrlBit = 4;

// F1 .. F12 by number.
int function_key(int n) {
  if (n == 1) return key::kF1;
  if (n >= 2 && n <= 10) return key::kF2 - (n - 2);
  if (n == 11) return key::kF11;
  if (n == 12) return key::kF12;
  return key::kNone;
}

// Numbers of "ESC [ n ~" (VT220, xterm, rxvt, Linux console) and the keys they stand for.
int tilde_key(int n, bool ctrl) {
  switch (n) {
    case 1:
    case 7:
      return ctrl ? key::kCtrlHome : key::kHome;
    case 2:
      return key::kIns;
    case 3:
      return key::kDel;
    case 4:
    case 8:
      return ctrl ? key::kCtrlEnd : key::kEnd;
    case 5:
      return ctrl ? key::kCtrlPgUp : key::kPgUp;
    case 6:
      return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(n - 11);
    case 23:
    case 24:
      return function_key(n - 12);
    default:
      return key::kNone;
  }
}

// The keys named by a final letter, shared by the CSI and SS3 forms.
int letter_key(char final, bool ctrl) {
  switch (final) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return ctrl ? key::kCtrlRight : key::kRight;
    case 'D':
      return ctrl ? key::kCtrlLeft : key::kLeft;
    case 'H':
      return ctrl ? key::kCtrlHome : key::kHome;
    case 'F':
      return ctrl ? key::kCtrlEnd : key::kEnd;
    case 'P':
      return key::kF1;
    case 'Q':
      return key::kF2;
    case 'R':
      return key::kF3;
    case 'S':
      return key::kF4;
    default:
      return key::kNone;
  }
}

std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  int n = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
      if (n > 9999) n = 9999;
    } else if (c == ';') {
      out.push_back(n);
      n = -1;
    }
  }
  out.push_back(n);
  return out;
}

bool ctrl_modifier(const std::vector<int>& p) {
  return p.size() >= 2 && p[1] >= 1 && ((p[1] - 1) & kCtrlBit) != 0;
}

// "ESC [ params final".
int csi_key(std::string_view params, char final) {
  // Private parameters ("ESC [ ? 1 ; 2 c") come in replies to the terminal's queries,
  // never from a key.
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return key::kNone;
  std::vector<int> p = numbers(params);
  bool ctrl = ctrl_modifier(p);
  switch (final) {
    case '~':
      return tilde_key(p[0], ctrl);
    case '^':
      return tilde_key(p[0], true);  // rxvt: Ctrl
    case '@':
      return tilde_key(p[0], true);  // rxvt: Ctrl-Shift
    case '$':
      return tilde_key(p[0], false);  // rxvt: Shift
    case 'Z':
      return key::kShiftTab;
    case 'a':
      return key::kUp;  // rxvt: Shift with the arrows
    case 'b':
      return key::kDown;
    case 'c':
      return key::kRight;
    case 'd':
      return key::kLeft;
    default:
      return letter_key(final, ctrl);
  }
}

// "ESC O final", with an optional modifier number before the final.
int ss3_key(std::string_view params, char final) {
  std::vector<int> p = numbers(params);
  bool ctrl = (p.size() == 1 && p[0] >= 1 && ((p[0] - 1) & kCtrlBit) != 0) || ctrl_modifier(p);
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');  // keypad digits
  switch (final) {
    case 'M':
      return key::kEnter;  // keypad Enter
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    case 'a':
      return key::kUp;  // rxvt: Ctrl with the arrows
    case 'b':
      return key::kDown;
    case 'c':
      return key::kCtrlRight;
    case 'd':
      return key::kCtrlLeft;
    default:
      return letter_key(final, ctrl);
  }
}

// The key of a single byte typed on its own.
int plain_key(std::uint8_t byte) {
  if (byte == 0x7F) return key::kBackspace;  // the Backspace key sends DEL
  if (byte >= 0x80) return key::kNone;
  if (byte == 0x01) return key::kCtrlA;  // told apart from Home and End until read
  if (byte == 0x06) return key::kCtrlF;
  return byte;  // control characters are their codes; NUL is no key
}

int utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `b` may stand at position `i` (1-3) of a sequence led by `lead`; rejects overlong
// forms, surrogates and code points past U+10FFFF.
bool utf8_continues(std::uint8_t lead, int i, std::uint8_t b) {
  if (i == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

}  // namespace

int alt_key(std::uint8_t byte) {
  int alt = key::alt_of(static_cast<char>(byte));
  return alt != key::kNone ? alt : plain_key(byte);
}

KeyDecoder::KeyDecoder() = default;

void KeyDecoder::add_sequence(std::string_view bytes, int key) {
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != kEscByte) return;
  extra_[std::string(bytes)] = key;
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<std::uint8_t>(c));
}

void KeyDecoder::feed(std::uint8_t byte) {
  buffer_ += static_cast<char>(byte);
  step(false);
}

void KeyDecoder::timeout(int quiet_ms) {
  if (quiet_ms >= kEscapeDelayMs && pending()) step(true);
}

std::optional<int> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::emit(int key) {
  if (key != key::kNone) keys_.push_back(key);
}

void KeyDecoder::step(bool settle) {
  while (!buffer_.empty()) {
    auto lead = static_cast<std::uint8_t>(buffer_[0]);
    if (lead == kEscByte) {
      if (!resolve_escape(settle)) return;
    } else if (lead >= 0x80) {
      if (!resolve_utf8(0, settle)) return;
    } else {
      emit(plain_key(lead));
      buffer_.erase(0, 1);
    }
  }
}

// Decodes the escape sequence at the start of the buffer. Returns false when it needs more
// bytes; otherwise it has taken bytes off the buffer (and emitted the key, if any).
bool KeyDecoder::resolve_escape(bool settle) {
  const std::size_t n = buffer_.size();

  // Sequences from the terminal's description come first.
  auto it = extra_.lower_bound(buffer_);
  bool exact = it != extra_.end() && it->first == buffer_;
  auto after = exact ? std::next(it) : it;
  bool longer = after != extra_.end() && after->first.starts_with(buffer_);
  if (longer && !settle) return false;
  if (exact) {
    emit(it->second);
    buffer_.clear();
    return true;
  }

  if (n == 1) {
    if (!settle) return false;
    emit(key::kEsc);
    buffer_.erase(0, 1);
    return true;
  }

  const auto second = static_cast<std::uint8_t>(buffer_[1]);
  if (second == '[' || second == 'O') {
    // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
    if (second == '[' && n >= 3 && buffer_[2] == '[') {
      if (n == 3) {
        if (!settle) return false;
        buffer_.clear();
        return true;
      }
      char f = buffer_[3];
      if (f >= 'A' && f <= 'E') emit(function_key(f - 'A' + 1));
      buffer_.erase(0, 4);
      return true;
    }
    for (std::size_t i = 2; i < n; ++i) {
      auto b = static_cast<std::uint8_t>(buffer_[i]);
      bool parameter = (b >= 0x30 && b <= 0x3F) || (b >= 0x20 && b <= 0x2F && b != '$');
      if (parameter) continue;
      if ((b >= 0x40 && b <= 0x7E) || b == '$') {
        std::string_view params(buffer_.data() + 2, i - 2);
        char final = static_cast<char>(b);
        emit(second == '[' ? csi_key(params, final) : ss3_key(params, final));
        buffer_.erase(0, i + 1);
        return true;
      }
      // A byte that cannot be part of a sequence: drop what came before, decode it anew.
      buffer_.erase(0, i);
      return true;
    }
    if (!settle) return false;
    // Nothing came after ESC [ or ESC O: that was Alt with the character. A sequence cut
    // short is dropped.
    if (n == 2) emit(alt_key(second));
    buffer_.clear();
    return true;
  }

  if (second == kEscByte) {  // Esc pressed twice
    emit(key::kEsc);
    buffer_.erase(0, 1);
    return true;
  }
  if (second >= 0x80) return resolve_utf8(1, settle);
  emit(alt_key(second));
  buffer_.erase(0, 2);
  return true;
}

// Decodes the UTF-8 character starting at `start` (after an Alt prefix when start is 1).
bool KeyDecoder::resolve_utf8(std::size_t start, bool settle) {
  const auto lead = static_cast<std::uint8_t>(buffer_[start]);
  const int length = utf8_length(lead);
  if (length == 0) {  // a byte that cannot start a character
    buffer_.erase(0, start + 1);
    return true;
  }
  const std::size_t have = buffer_.size() - start;
  for (std::size_t i = 1; i < have && i < static_cast<std::size_t>(length); ++i) {
    if (!utf8_continues(lead, static_cast<int>(i), static_cast<std::uint8_t>(buffer_[start + i]))) {
      buffer_.erase(0, start + i);
      return true;
    }
  }
  if (have < static_cast<std::size_t>(length)) {
    if (!settle) return false;
    buffer_.clear();
    return true;
  }
  char32_t cp = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (buffer_[start + i] & 0x3F);
  buffer_.erase(0, start + length);
  std::optional<std::uint8_t> byte = cp437::from_unicode(cp);
  // Characters the code page lacks, and the glyphs of control bytes, are no keys.
  if (byte && *byte >= 0x80) emit(*byte);
  return true;
}

}  // namespace vortel::input

#include "platform/ui/memo_lines.h"

#include <algorithm>
#include <iterator>

namespace vortel::ui {
namespace {

constexpr char kSoftReturn = '\x8D';
constexpr char kEndOfFile = '\x1A';

std::string_view ending_bytes(LineEnd end) {
  switch (end) {
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kSoft:
      return "\x8D\n";
    case LineEnd::kNone:
      break;
  }
  return {};
}

// The first word of `s` with the blanks before and after it.
std::size_t head_length(std::string_view s) {
  // In "  two  three" the loops stop at 2, 5 and 7. The blanks after the word go with it, so what
  // is left starts with a word.
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

}  // namespace

// Overwrites in place as many lines as both sides have, then inserts the surplus or erases the
// shortfall: 3 lines replaced by 5 are 3 copies and 2 insertions. The n lines from `first` must
// exist.
void splice_lines(std::vector<MemoLine>& lines, int first, int n,
                  const std::vector<MemoLine>& with) {
  const auto at = lines.begin() + first;
  const std::size_t same = std::min(static_cast<std::size_t>(n), with.size());
  std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(same), at);
  if (with.size() > same)
    lines.insert(at + static_cast<std::ptrdiff_t>(same),
                 with.begin() + static_cast<std::ptrdiff_t>(same), with.end());
  else
    lines.erase(at + static_cast<std::ptrdiff_t>(same), at + n);
}

// The last line is added after the loop even when empty, so an empty text gives one line and "a"
// with CR LF gives two. A 141 without a 10 after it stays in the text as a character.
MemoLines::MemoLines(std::string_view text) {
  MemoLine line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kEndOfFile) continue;
    LineEnd end = LineEnd::kNone;
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        end = LineEnd::kCrLf;
        ++i;
      } else {
        end = LineEnd::kCr;
      }
    } else if (c == '\n') {
      end = LineEnd::kLf;
    } else if (c == kSoftReturn && i + 1 < text.size() && text[i + 1] == '\n') {
      end = LineEnd::kSoft;
      ++i;
    }
    if (end == LineEnd::kNone) {
      line.text.push_back(c);
      continue;
    }
    line.end = end;
    lines_.push_back(std::move(line));
    line = MemoLine();
  }
  lines_.push_back(std::move(line));
}

std::string MemoLines::text() const {
  std::size_t size = 0;
  // No line end is longer than two bytes, so the one reservation is enough.
  for (const MemoLine& l : lines_) size += l.text.size() + 2;
  std::string out;
  out.reserve(size);
  for (const MemoLine& l : lines_) {
    out += l.text;
    out += ending_bytes(l.end);
  }
  return out;
}

// A tab runs to the next multiple of `tab`: with 8, position 2 of "a\tb" is column 8 (1, then 7
// more). Positions past the end of the line count one column each.
int MemoLines::column_of(std::string_view line, int pos, int tab) {
  int col = 0;
  const int end = std::min(pos, static_cast<int>(line.size()));
  for (int i = 0; i < end; ++i)
    col += line[static_cast<std::size_t>(i)] == '\t' ? tab - col % tab : 1;
  return col + std::max(pos - end, 0);
}

// A column inside a tab gives the tab's own position: with `tab` 8, column 5 of "a\tb" gives 1. A
// column past the text gives the line's length.
int MemoLines::position_at(std::string_view line, int column, int tab) {
  int col = 0;
  for (int i = 0; i < static_cast<int>(line.size()); ++i) {
    const int w = line[static_cast<std::size_t>(i)] == '\t' ? tab - col % tab : 1;
    if (col + w > column) return i;
    col += w;
  }
  return static_cast<int>(line.size());
}

std::string MemoLines::expand(std::string_view line, int tab) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t') {
      out.append(static_cast<std::size_t>(tab - static_cast<int>(out.size()) % tab), ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Measures to the last non-blank, so blanks may hang over the width: "one two three" at width 7
// gives 8, since "two" ends at column 7 and the blank after it does not count. When even the first
// word is too wide, the break comes after that word. Blanks before the first word offer no break,
// so a break inside the line never gives an empty or all-blank first part, and the loops that cut
// a text piece by piece always get shorter.
std::size_t MemoLines::break_point(std::string_view line, int width, int tab) {
  int col = 0;
  int content_end = 0;  // display column just after the last non-blank so far
  bool seen_word = false;
  std::size_t best = std::string_view::npos;
  std::size_t first_after_word = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    col += c == '\t' ? tab - col % tab : 1;
    if (!is_blank(c)) {
      content_end = col;
      seen_word = true;
      continue;
    }
    if (!seen_word) continue;
    // Past the width with a break found: nothing further on changes where it breaks.
    if (content_end > width && first_after_word != std::string_view::npos) break;
    if (first_after_word == std::string_view::npos) first_after_word = i + 1;
    if (content_end <= width) best = i + 1;
  }
  if (content_end <= width) return line.size();  // it fits (trailing blanks may hang over)
  std::size_t b = best != std::string_view::npos ? best : first_after_word;
  if (b == std::string_view::npos) return line.size();  // one long word
  while (b < line.size() && is_blank(line[b])) ++b;
  return b;
}

// --- Editing steps -----------------------------------------------------------------------

void MemoLines::insert(TextPos& at, char c, bool overwrite) {
  if (c == kEndOfFile) return;
  std::string& t = edit_text(at.line);
  // The cursor may stand past the end of the line; it is brought back to the end first.
  // Overwriting there inserts, as no character is left to replace.
  const auto pos = static_cast<std::size_t>(std::min(at.col, static_cast<int>(t.size())));
  if (overwrite && pos < t.size())
    t[pos] = c;
  else
    t.insert(pos, 1, c);
  at.col = static_cast<int>(pos) + 1;
}

void MemoLines::insert_text(TextPos& at, std::string_view s) {
  for (char c : s) insert(at, c, false);
}

void MemoLines::erase_before(TextPos& at) {
  if (at.col > 0) {
    std::string& t = edit_text(at.line);
    at.col = std::min(at.col, static_cast<int>(t.size()));
    t.erase(static_cast<std::size_t>(at.col - 1), 1);
    --at.col;
    return;
  }
  if (at.line == 0) return;
  MemoLine& prev = edit(at.line - 1);
  if (prev.end == LineEnd::kSoft) {
    // The soft return is no character: Backspace takes the last character before it.
    if (!prev.text.empty()) prev.text.pop_back();
    at = {at.line - 1, static_cast<int>(prev.text.size())};
    return;
  }
  const MemoLine& cur = lines_[static_cast<std::size_t>(at.line)];
  // The cursor belongs where the two texts meet, so the length is taken before the append. The
  // joined line takes the lower line's end, and the return between them is gone.
  const int joined_at = static_cast<int>(prev.text.size());
  prev.text += cur.text;
  prev.end = cur.end;
  erase_lines(at.line, 1);
  at = {at.line - 1, joined_at};
}

void MemoLines::erase_at(TextPos& at) {
  const std::string& t = lines_[static_cast<std::size_t>(at.line)].text;
  if (at.col < static_cast<int>(t.size())) {
    edit_text(at.line).erase(static_cast<std::size_t>(at.col), 1);
    return;
  }
  at.col = static_cast<int>(t.size());
  if (at.line + 1 >= count()) return;
  // A soft return is no character, so Del takes the first one of the next line instead. When that
  // line is empty there is none to take, and the two lines are joined below.
  if (lines_[static_cast<std::size_t>(at.line)].end == LineEnd::kSoft &&
      !lines_[static_cast<std::size_t>(at.line + 1)].text.empty()) {
    edit_text(at.line + 1).erase(0, 1);
    return;
  }
  MemoLine& cur = edit(at.line);
  const MemoLine& next = lines_[static_cast<std::size_t>(at.line + 1)];
  cur.text += next.text;
  cur.end = next.end;
  erase_lines(at.line + 1, 1);
}

void MemoLines::erase_word(TextPos& at) {
  const std::string& line = lines_[static_cast<std::size_t>(at.line)].text;
  auto pos = static_cast<std::size_t>(std::min(at.col, static_cast<int>(line.size())));
  if (pos >= line.size()) {
    erase_at(at);
    return;
  }
  std::string& t = edit_text(at.line);
  // From position 1 of "one two" this takes "ne " and leaves "otwo". On a blank the first loop
  // stands still and only the blanks go.
  std::size_t end = pos;
  while (end < t.size() && !is_blank(t[end])) ++end;
  while (end < t.size() && is_blank(t[end])) ++end;
  t.erase(pos, end - pos);
  at.col = static_cast<int>(pos);
}

// Line i is taken out and the cursor stays with its text. The last line is only emptied, so that
// the text still ends in a line; a sole line loses its end as well.
void MemoLines::erase_line_at(int i, TextPos& at) {
  if (count() == 1) {
    edit(0) = MemoLine();
    at = {0, 0};
    return;
  }
  if (i == count() - 1) {
    edit_text(i).clear();
    at = {i, 0};
    return;
  }
  // A soft-returned line taken out of a paragraph leaves the paragraph's end as it was.
  if (i > 0 && lines_[static_cast<std::size_t>(i - 1)].end == LineEnd::kSoft &&
      lines_[static_cast<std::size_t>(i)].end != LineEnd::kSoft)
    edit(i - 1).end = lines_[static_cast<std::size_t>(i)].end;
  erase_lines(i, 1);
  if (at.line > i) --at.line;
  // The line below has moved up into place i, and the cursor goes to its start.
  if (at.line == i) at.col = 0;
}

void MemoLines::erase_line(TextPos& at) {
  erase_line_at(at.line, at);
}

void MemoLines::split(TextPos& at) {
  MemoLine& cur = edit(at.line);
  const auto pos = static_cast<std::size_t>(std::min(at.col, static_cast<int>(cur.text.size())));
  std::vector<MemoLine> rest;
  // The lower part takes over the line's old end, so a paragraph split in the middle still runs on
  // into the lines after it.
  rest.push_back(MemoLine{cur.text.substr(pos), cur.end});
  cur.text.resize(pos);
  cur.end = LineEnd::kCrLf;
  insert_lines(at.line + 1, std::move(rest));
  at = {at.line + 1, 0};
}

void MemoLines::insert_empty_line(TextPos& at) {
  // Left soft, the end before would make the new line part of the paragraph, and the next `reflow`
  // would swallow it, being empty.
  if (at.line > 0 && lines_[static_cast<std::size_t>(at.line - 1)].end == LineEnd::kSoft)
    edit(at.line - 1).end = LineEnd::kCrLf;
  std::vector<MemoLine> empty;
  empty.push_back(MemoLine{"", LineEnd::kCrLf});
  insert_lines(at.line, std::move(empty));
  at.col = 0;
}

void MemoLines::open_line_after(TextPos& at) {
  if (at.line != count() - 1) return;
  MemoLine& last = edit(count() - 1);
  // A line that is no longer the last needs a hard return, or `text` would run it into the new
  // one. A lone CR or LF is hard already and is kept.
  if (last.end == LineEnd::kNone || last.end == LineEnd::kSoft) last.end = LineEnd::kCrLf;
  std::vector<MemoLine> empty(1);
  insert_lines(count(), std::move(empty));
}

// --- Word wrap ---------------------------------------------------------------------------

// Moves the first word of line i+1 up to the end of line i when it has room there, or
// always when line i ends inside a word (its blank was taken away). True when it moved.
bool MemoLines::pull_up(int i, int width, int tab, TextPos& at) {
  // Line i + 1 must exist. Both references hold only until `erase_lines`, which comes last for
  // that reason.
  MemoLine& cur = lines_[static_cast<std::size_t>(i)];
  MemoLine& next = lines_[static_cast<std::size_t>(i + 1)];
  const std::size_t head = next.text.empty() ? 0 : head_length(next.text);
  // A word cut in two has to become whole before it can be measured: "ab" over "cd ef" becomes
  // "abcd " whatever the width, and `reflow` breaks the line again if it is now too long.
  const bool glued = !cur.text.empty() && !is_blank(cur.text.back());
  if (head > 0 && !glued) {
    const std::string combined = cur.text + next.text.substr(0, head);
    if (break_point(combined, width, tab) < combined.size()) return false;
  }
  const int old_length = static_cast<int>(cur.text.size());
  const bool whole = head >= next.text.size();
  // Notes lines i and i + 1 together, before the count changes.
  note(i, count() - 2 - i);
  cur.text.append(next.text, 0, head);
  // With 4 characters moved up, column 5 becomes column 1 of the same line. A cursor exactly at
  // the cut stays below, before the next word, unless nothing remains there.
  if (at.line == i + 1) {
    if (at.col < static_cast<int>(head) || (whole && at.col <= static_cast<int>(head)))
      at = {i, old_length + at.col};
    else
      at.col -= static_cast<int>(head);
  }
  if (whole) {
    cur.end = next.end;
    erase_lines(i + 1, 1);
    if (at.line > i + 1) --at.line;
  } else {
    next.text.erase(0, head);
  }
  return true;
}

// Each round fills line i from the line below, then breaks it if it is too long and carries the
// rest down. It ends at the first line, not before `from`, that neither took nor gave words. `at`
// must be a cursor into the present text.
void MemoLines::reflow(int from, int width, int tab, TextPos& at) {
  from = std::clamp(from, 0, count() - 1);
  int i = from;
  // The line before may take words from this one: start there, but go on at least through
  // the line that changed.
  if (i > 0 && lines_[static_cast<std::size_t>(i - 1)].end == LineEnd::kSoft) --i;
  for (;;) {
    bool moved = false;
    while (lines_[static_cast<std::size_t>(i)].end == LineEnd::kSoft && i + 1 < count() &&
           pull_up(i, width, tab, at))
      moved = true;
    const std::size_t b = break_point(lines_[static_cast<std::size_t>(i)].text, width, tab);
    if (b < lines_[static_cast<std::size_t>(i)].text.size()) {
      MemoLine& cur = edit(i);
      std::string rest = cur.text.substr(b);
      cur.text.resize(b);
      // Within a paragraph the rest goes in front of the next line, and a cursor there shifts by
      // its length. That has to come before the cursor of line i is moved down, or the shift would
      // hit it too.
      if (cur.end == LineEnd::kSoft && i + 1 < count()) {
        MemoLine& next = edit(i + 1);
        if (at.line == i + 1) at.col += static_cast<int>(rest.size());
        next.text.insert(0, rest);
      } else {
        // The line ran on past the width (a paragraph as a text file holds it, all on one
        // line): its rest is broken into new lines at once, each of its own size.
        const LineEnd end = cur.end;
        cur.end = LineEnd::kSoft;
        std::vector<MemoLine> pieces;
        std::string_view left = rest;
        for (;;) {
          const std::size_t next_break = break_point(left, width, tab);
          if (next_break >= left.size()) {
            pieces.push_back(MemoLine{std::string(left), end});
            break;
          }
          pieces.push_back(MemoLine{std::string(left.substr(0, next_break)), LineEnd::kSoft});
          left.remove_prefix(next_break);
        }
        // `resize` leaves the room of the whole long paragraph allocated to its first line.
        cur.text.shrink_to_fit();
        const int added = static_cast<int>(pieces.size());
        if (at.line > i) {
          at.line += added;
        } else if (at.line == i && at.col >= static_cast<int>(b) && b > 0) {
          // Finds the piece the cursor falls in. With b 8 and pieces of 6 and 5, column 15 passes
          // the first (8 to 13) and becomes column 1 of the second.
          int start = static_cast<int>(b);
          int k = 0;
          while (k + 1 < added && at.col >= start + static_cast<int>(pieces[static_cast<std::size_t>(k)].text.size())) {
            start += static_cast<int>(pieces[static_cast<std::size_t>(k)].text.size());
            ++k;
          }
          at = {i + 1 + k, at.col - start};
        }
        insert_lines(i + 1, std::move(pieces));
        // Goes on at the last piece, which fits already. `cur` is no longer valid after the
        // insertion.
        i += added;
        continue;
      }
      if (at.line == i && at.col >= static_cast<int>(b) && b > 0) {
        at = {i + 1, at.col - static_cast<int>(b)};
      }
      ++i;
      continue;
    }
    // A line that took words has left the next one shorter, so that one is looked at too.
    if ((moved || i < from) && i + 1 < count() &&
        lines_[static_cast<std::size_t>(i)].end == LineEnd::kSoft) {
      ++i;
      continue;
    }
    break;
  }
}

// Collects each soft-returned run in `para`, up to and including the line that ends it, and cuts
// it anew. A line outside such a run is moved over as it is, even when wider than `width`.
void MemoLines::reflow_all(int width, int tab) {
  std::vector<MemoLine> out;
  out.reserve(lines_.size());
  std::string para;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    MemoLine& l = lines_[i];
    if (l.end != LineEnd::kSoft && para.empty()) {
      out.push_back(std::move(l));
      continue;
    }
    para += l.text;
    if (l.end == LineEnd::kSoft) {
      // Without the blank, the last word of this line and the first of the next would become one.
      if (!para.empty() && !is_blank(para.back()) && i + 1 < lines_.size()) para.push_back(' ');
      if (i + 1 < lines_.size()) continue;
    }
    // The paragraph ends here: break it again.
    const LineEnd end = l.end == LineEnd::kSoft ? LineEnd::kNone : l.end;
    std::string_view rest = para;
    for (;;) {
      const std::size_t b = break_point(rest, width, tab);
      if (b >= rest.size()) {
        out.push_back(MemoLine{std::string(rest), end});
        break;
      }
      out.push_back(MemoLine{std::string(rest.substr(0, b)), LineEnd::kSoft});
      rest.remove_prefix(b);
    }
    para.clear();
  }
  lines_ = std::move(out);
  if (lines_.empty()) lines_.push_back(MemoLine());
  note(0, 0);
}

// --- Noting changes ----------------------------------------------------------------------

void MemoLines::note(int first, int tail) {
  if (!changed_.any) {
    changed_ = {true, first, tail};
    return;
  }
  changed_.first = std::min(changed_.first, first);
  changed_.tail = std::min(changed_.tail, tail);
}

void MemoLines::insert_lines(int at, std::vector<MemoLine>&& lines) {
  const int n = static_cast<int>(lines.size());
  lines_.insert(lines_.begin() + at, std::make_move_iterator(lines.begin()),
                std::make_move_iterator(lines.end()));
  // Taken after the insertion, so the new lines are left out of the tail.
  note(at, count() - at - n);
}

void MemoLines::erase_lines(int at, int n) {
  lines_.erase(lines_.begin() + at, lines_.begin() + at + n);
  note(at, count() - at);
}

ChangedLines MemoLines::take_changed() {
  // Each change is handed out once; a second call with no step between gives `any` false.
  ChangedLines c = changed_;
  changed_ = ChangedLines();
  if (c.any) {
    c.first = std::clamp(c.first, 0, count());
    c.tail = std::clamp(c.tail, 0, count() - c.first);
  }
  return c;
}

std::vector<MemoLine> MemoLines::copy(int first, int n) const {
  return {lines_.begin() + first, lines_.begin() + first + n};
}

void MemoLines::replace(int first, int n, const std::vector<MemoLine>& with) {
  splice_lines(lines_, first, n, with);
  // Replacing every line by nothing still leaves one empty line.
  if (lines_.empty()) lines_.push_back(MemoLine());
  // The whole text counts as changed, however few lines were replaced.
  note(0, 0);
}

}  // namespace vortel::ui

// The text of the memo editor kept line by line, each line with the end it came with: a
// hard return (CR LF, or a lone CR or LF kept as it was), a soft return (141 10) written by
// word wrap, or none (the last line). Word wrap works on one paragraph at a time (lines
// joined by soft returns) and stops as soon as a line comes out as it was, so a key costs
// the same in a long text as in a short one. A cursor given to an editing step is moved
// with the text it stood in. The lines the steps change are noted (`take_changed`), so
// that an undo history keeps only those.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vortel::ui {

enum class LineEnd : std::uint8_t { kNone, kCrLf, kCr, kLf, kSoft };

struct MemoLine {
  std::string text;
  LineEnd end = LineEnd::kNone;
  bool operator==(const MemoLine&) const = default;
};

// Lines [first, first + n) of `lines` replaced by `with`, moving the lines after them only
// when the count changes.
void splice_lines(std::vector<MemoLine>& lines, int first, int n,
                  const std::vector<MemoLine>& with);

// What the editing steps since the last look changed: every line before `first` and the
// last `tail` lines are as they were; the lines between replaced those that stood there.
struct ChangedLines {
  bool any = false;
  int first = 0;
  int tail = 0;
};

struct TextPos {
  int line = 0;  // from 0
  int col = 0;   // byte position in the line, from 0
};

class MemoLines {
 public:
  // Splits `text` into lines; bytes 26 are dropped.
  explicit MemoLines(std::string_view text);

  std::string text() const;
  int count() const { return static_cast<int>(lines_.size()); }
  const MemoLine& at(int i) const { return lines_[static_cast<std::size_t>(i)]; }
  int length(int i) const { return static_cast<int>(at(i).text.size()); }

  // Display columns with tabs expanded to multiples of `tab`.
  static int column_of(std::string_view line, int pos, int tab);
  static int position_at(std::string_view line, int column, int tab);
  static std::string expand(std::string_view line, int tab);

  // Where a line of `width` columns breaks: the length of its first part (the whole line
  // when it fits). A line breaks only after a blank; the blanks of the break stay at the
  // end of the first part; a word longer than the width stays whole.
  static std::size_t break_point(std::string_view line, int width, int tab);

  // Editing steps. Each keeps the cursor `at` on the character it stood before.
  void insert(TextPos& at, char c, bool overwrite);
  void insert_text(TextPos& at, std::string_view s);
  void erase_before(TextPos& at);       // Backspace
  void erase_at(TextPos& at);           // Del
  void erase_word(TextPos& at);         // Ctrl-T
  void erase_line(TextPos& at);         // Ctrl-Y
  void split(TextPos& at);              // a hard return at the cursor
  void insert_empty_line(TextPos& at);  // Ctrl-N: an empty line where the cursor's line was
  // Appends an empty last line (after a hard return) when `at` stands on the last line.
  void open_line_after(TextPos& at);

  // Word wrap from the paragraph around line `from`: breaks lines that pass `width`,
  // pulls words up into lines that have room.
  void reflow(int from, int width, int tab, TextPos& at);
  // At the start of a run: every run of soft-returned lines is joined (one blank put where
  // none stands before a soft return) and broken again at `width`.
  void reflow_all(int width, int tab);

  // The lines changed since the last call, and a fresh start of the noting.
  ChangedLines take_changed();
  // Lines [first, first + n) as they are.
  std::vector<MemoLine> copy(int first, int n) const;
  // Lines [first, first + n) replaced by `with` (an undo or a redo).
  void replace(int first, int n, const std::vector<MemoLine>& with);

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }
  bool pull_up(int i, int width, int tab, TextPos& at);
  void erase_line_at(int i, TextPos& at);
  // Every change goes through these, which note it.
  void note(int first, int tail);
  MemoLine& edit(int i) {
    note(i, count() - 1 - i);
    return lines_[static_cast<std::size_t>(i)];
  }
  std::string& edit_text(int i) { return edit(i).text; }
  void insert_lines(int at, std::vector<MemoLine>&& lines);
  void erase_lines(int at, int n);

  std::vector<MemoLine> lines_;
  ChangedLines changed_;
};

}  // namespace vortel::ui

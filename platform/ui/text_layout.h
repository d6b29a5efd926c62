// A text laid out in lines of a fixed width: the line count and line n of a memo or notepad
// text (MLCOUNT and MEMOLINE), shared by printouts, the memo editor's display-only and
// viewing forms and the help viewer.
//
// The rules: a hard return (CR LF; a lone CR or LF counts as one too) ends a line; a soft
// return (141 10) is joined to the next line with one blank, unless a blank or tab is
// already before it; a tab advances to the next multiple of the tab size (4); a line that
// would pass the width is broken after its last blank or tab or, without one, at the
// width, and one blank at the break is dropped; every line comes back padded with blanks
// to the width, tabs expanded to blanks. A hard or soft return at the very end of the text
// starts no further line, and the empty text has no lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vortel::ui {

inline constexpr int kDefaultTabSize = 4;

class TextLayout {
 public:
  // Lays out `text` once; a width below 1 counts as 1, a tab size below 1 as 1.
  TextLayout(std::string_view text, int width, int tab_size = kDefaultTabSize);

  int width() const { return width_; }
  int line_count() const { return static_cast<int>(lines_.size()); }
  // Line n, from 1, padded to the width; blanks for a line past the last.
  std::string line(int n) const;

 private:
  int width_;
  std::vector<std::string> lines_;  // without their padding
};

// MLCOUNT(text, width).
int line_count(std::string_view text, int width, int tab_size = kDefaultTabSize);
// MEMOLINE(text, width, n): line n from 1, padded to the width.
std::string line_of(std::string_view text, int width, int n, int tab_size = kDefaultTabSize);

}  // namespace vortel::ui

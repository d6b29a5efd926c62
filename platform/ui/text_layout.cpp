#include "platform/ui/text_layout.h"

#include <algorithm>

namespace vortel::ui {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kSoft = '\x8D';

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Breaks one paragraph (soft returns already joined) into lines of at most `width`
// columns, tabs expanded.
void break_paragraph(std::string_view para, int width, int tab, std::vector<std::string>& out) {
  std::string line;
  int col = 0;
  std::size_t i = 0;
  bool started = false;  // a line is open (an empty paragraph still makes one line)
  while (i < para.size()) {
    started = true;
    const char c = para[i];
    const int advance = c == '\t' ? tab - col % tab : 1;
    if (col + advance <= width) {
      if (c == '\t')
        line.append(static_cast<std::size_t>(advance), ' ');
      else
        line.push_back(c);
      col += advance;
      ++i;
      continue;
    }
    // The character would pass the width: break the line.
    if (is_blank(c)) {
      ++i;  // the blank at the break is dropped
    } else {
      // Break after the last blank or tab of the line, if it has one. Tabs were expanded,
      // so look in the source for the blank that ended the kept part.
      std::size_t keep = line.size();
      std::size_t src = i;
      std::size_t back = 0;
      bool found = false;
      // Walk back over the source characters that make up the line's tail.
      while (src > 0 && back < line.size()) {
        const char s = para[src - 1];
        if (is_blank(s)) {
          found = true;
          break;
        }
        --src;
        ++back;
      }
      if (found && back < line.size()) {
        keep = line.size() - back;
        i = src;
      }
      line.resize(keep);
    }
    out.push_back(std::move(line));
    line.clear();
    col = 0;
    started = false;
  }
  if (started || out.empty() || para.empty()) out.push_back(std::move(line));
}

}  // namespace

TextLayout::TextLayout(std::string_view text, int width, int tab_size)
    : width_(std::max(width, 1)) {
  const int tab = std::max(tab_size, 1);
  std::string para;
  std::size_t i = 0;
  bool open = false;  // a paragraph has begun since the last hard return
  while (i < text.size()) {
    const char c = text[i];
    if (c == kCr || c == kLf) {
      i += (c == kCr && i + 1 < text.size() && text[i + 1] == kLf) ? 2 : 1;
      std::vector<std::string> lines;
      break_paragraph(para, width_, tab, lines);
      for (auto& l : lines) lines_.push_back(std::move(l));
      para.clear();
      open = false;
      continue;
    }
    if (c == kSoft && i + 1 < text.size() && text[i + 1] == kLf) {
      i += 2;
      if (i < text.size()) {
        if (!para.empty() && !is_blank(para.back())) para.push_back(' ');
        open = true;
      }
      continue;
    }
    para.push_back(c);
    open = true;
    ++i;
  }
  if (open) {
    std::vector<std::string> lines;
    break_paragraph(para, width_, tab, lines);
    for (auto& l : lines) lines_.push_back(std::move(l));
  }
}

std::string TextLayout::line(int n) const {
  std::string out;
  if (n >= 1 && n <= line_count()) out = lines_[static_cast<std::size_t>(n - 1)];
  out.resize(static_cast<std::size_t>(width_), ' ');
  return out;
}

int line_count(std::string_view text, int width, int tab_size) {
  return TextLayout(text, width, tab_size).line_count();
}

std::string line_of(std::string_view text, int width, int n, int tab_size) {
  return TextLayout(text, width, tab_size).line(n);
}

}  // namespace vortel::ui

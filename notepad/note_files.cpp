#include "notepad/note_files.h"

#include <algorithm>
#include <vector>

#include "notepad/note_internal.h"
#include "notepad/note_recovery.h"
#include "platform/files/dos_files.h"
#include "platform/files/keep_file.h"
#include "platform/files/replace.h"
#include "platform/screen/screen.h"
#include "platform/ui/picker.h"
#include "toolkit/dialogs.h"

namespace vortel::notepad {
namespace {

constexpr char kEndOfText = '\x1A';
constexpr std::string_view kHiddenKinds = "EXECOMDBFNTXDBTNDXOBJ";
constexpr std::string_view kNewFile = "NEW FILE";
// The window row a match found shows on.
constexpr int kFoundRow = 10;

std::string trimmed(std::string_view s) {
  return std::string(trim(s));
}

std::string error_code(int dos_error) {
  return number_in(dos_error, 10);
}

// Drops end bytes wherever they stand, unlike read_note_file, which takes off only one at the very
// end.
std::string without_end_bytes(std::string_view text) {
  std::string out(text);
  std::erase(out, kEndOfText);
  return out;
}

// Writes a notepad file that does not exist yet: the name is taken exclusively first, so
// no file that appears meanwhile is overwritten, and then filled whole.
void write_new_file(Runtime& rt, const std::string& name, std::string_view text) {
  files::Env& env = rt.env();
  const std::string path = resolve_path(rt, name);
  auto claim = env.open(path, files::OpenMode::kCreateExclusive);
  if (!claim) {
    if (claim.error().code == ErrorCode::kExists)
      PROBLEM(rt, "File " + name + " already exists");
    else
      PROBLEM(rt, "Write error - " + error_code(files::dos_error_of(claim.error())));
    return;
  }
  // Lets go of the open handle before the same path is written; the empty file stays behind and
  // keeps the name taken.
  claim->reset();
  Status written = files::write_file_atomically(env, path, std::string(text) + kEndOfText);
  if (!written) {
    // The name taken is given back unless the text reached it after all.
    if (note_file_is_empty(rt, path)) env.remove(path).ignore();
    PROBLEM(rt, "Write error - " + error_code(files::dos_error_of(written.error())));
  }
}

}  // namespace

std::string resolve_path(Runtime& rt, std::string_view path) {
  return files::find_path_any_case(rt.env(), trim(path));
}

bool note_file_exists(Runtime& rt, std::string_view path) {
  const std::string name = trimmed(path);
  return !name.empty() && rt.env().exists(resolve_path(rt, name));
}

std::string read_note_file(Runtime& rt, std::string_view path) {
  files::DosFiles dos(rt.env());
  auto bytes = dos.read_all(resolve_path(rt, path));
  // A failed read looks the same as an empty file here; callers that must tell them apart ask
  // note_file_unreadable.
  if (!bytes) return {};
  std::string text = std::move(*bytes);
  if (!text.empty() && text.back() == kEndOfText) text.pop_back();
  return text;
}

bool note_file_is_empty(Runtime& rt, std::string_view path) {
  auto file = rt.env().open(resolve_path(rt, path), files::OpenMode::kRead);
  // A file that is there but cannot be read may hold text: it does not count as empty.
  if (!file) return file.error().code == ErrorCode::kNotFound;
  auto size = (*file)->size();
  if (!size) return false;
  if (*size == 0) return true;
  if (*size > 1) return false;
  // One byte is the size FILEWRITE leaves for an empty text, so a one-byte file counts as empty
  // only when that byte is the end byte; a file holding just "A" does not.
  std::uint8_t byte = 0;
  auto got = (*file)->read_at(0, std::span<std::uint8_t>(&byte, 1));
  return got && *got == 1 && byte == static_cast<std::uint8_t>(kEndOfText);
}

bool note_file_unreadable(Runtime& rt, std::string_view path) {
  const std::string resolved = resolve_path(rt, path);
  return rt.env().exists(resolved) && !rt.env().open(resolved, files::OpenMode::kRead);
}

void erase_note_file(Runtime& rt, std::string_view path) {
  const std::string resolved = resolve_path(rt, path);
  if (rt.env().exists(resolved)) rt.env().remove(resolved).ignore();
}

std::string STRIPDIR(std::string_view fname) {
  // "/NOTES/TEMP" gives "TEMP"; a name without a slash comes back whole, less its trailing blanks.
  const std::size_t slash = fname.rfind('/');
  return std::string(trim_right(slash == std::string_view::npos ? fname : fname.substr(slash + 1)));
}

int NEWFILE(Runtime& rt) {
  NoteState& st = note_state(rt);
  st.history.clear();
  const std::string path = resolve_path(rt, st.filename);
  if (!rt.env().exists(path)) {
    // Made exclusively: a file that appeared meanwhile is kept as it is.
    auto made = rt.env().open(path, files::OpenMode::kCreateExclusive);
    if (!made && made.error().code != ErrorCode::kExists)
      PROBLEM(rt, "File creation error - " + error_code(files::dos_error_of(made.error())));
  }
  st.temptext = read_note_file(rt, path);
  offer_recovery(rt, st);
  return 0;
}

bool FILEWRITE(Runtime& rt, std::string_view fname, std::string_view text) {
  // Never a file the notepad would then refuse to load.
  if (text.size() + 1 > kLargestFile) {
    PROBLEM(rt, "File is too large - cannot save");
    return false;
  }
  Status written =
      files::rewrite_keeping_file(rt.env(), resolve_path(rt, fname), std::string(text) + kEndOfText);
  if (written) return true;
  PROBLEM(rt, "Write error - " + error_code(files::dos_error_of(written.error())));
  return false;
}

bool hidden_from_picker(std::string_view name) {
  // A name that starts with a dot is a hidden file here: the notepad's own recovery and
  // backup copies among them.
  if (!name.empty() && name.front() == '.') return true;
  const std::size_t dot = name.find('.');
  const std::string kind =
      upper(dot == std::string_view::npos ? name.substr(0, 3) : name.substr(dot + 1, 3));
  return !kind.empty() && kHiddenKinds.find(kind) != std::string_view::npos;
}

std::string GETFILE(Runtime& rt, bool adding) {
  runtime::Operation op(rt, "GETFILE");  // the picker is a place of its own
  NoteState& st = note_state(rt);
  screen::Screen& s = rt.screen();
  files::DosFiles dos(rt.env());
  std::vector<files::FileInfo> listed;
  if (auto found = dos.list(resolve_path(rt, st.curr_dir) + st.wildcard))
    listed = std::move(*found);

  const std::string saved = s.save();
  s.set_colours("+W/R,I");
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  if (adding) {
    names.emplace_back(kNewFile);
    sizes.push_back(0);
  }
  for (const files::FileInfo& f : listed) {
    if (hidden_from_picker(f.name)) continue;
    names.push_back(f.name);
    sizes.push_back(f.size);
  }

  const std::string title = st.curr_dir + st.wildcard;
  if (title.size() < 80)
    toolkit::CENTER(rt, 1, title);
  else
    s.say(1, 0, title.substr(title.size() - 80));
  toolkit::EXBOX(rt, 2, 33, 17, 46, 2, 0, std::nullopt, true);
  s.box(19, 13, 21, 66, std::string(screen::kSingleFrame) + ' ');
  s.say(20, 15, "Move highlight bar to desired file and press Enter");
  const int choice = ui::pick(rt, {3, 34, 16, 45}, names);

  std::string result;
  if (choice == 1 && adding) {
    result = upper(GETVAR(rt, "Enter file name:", "C").text());
  } else if (choice > 0) {
    const auto i = static_cast<std::size_t>(choice - 1);
    if (sizes[i] > kLargestFile)
      PROBLEM(rt, "File is too large - cannot load");
    else
      result = st.curr_dir + names[i];
  }
  s.restore(saved);
  return result;
}

void set_directory(std::string& curr_dir, std::string& wildcard, std::string_view mdir) {
  const std::string m = trimmed(mdir);
  if (m.empty()) return;
  const bool rooted = m.front() == '/';
  if (m.find('.') != std::string::npos && m.find('/') == std::string::npos) {
    wildcard = m;
  } else if (m.find('*') == std::string::npos) {
    curr_dir = (rooted ? "" : "/") + m + (m.back() == '/' ? "" : "/");
    wildcard = "*.*";
  } else {
    const std::size_t last = m.rfind('/');
    wildcard = last == std::string::npos ? m : m.substr(last + 1);
    curr_dir = (rooted ? "" : "/") + (last == std::string::npos ? "" : m.substr(0, last + 1));
  }
}

void ask_directory(Runtime& rt, NoteState& st) {
  const std::string mdir = upper(GETVAR(rt, "Enter directory/wildcard:", "C").text());
  set_directory(st.curr_dir, st.wildcard, mdir);
}

std::string replace_text(std::string_view text, std::string_view find, std::string_view with,
                         long long count, long long* replaced) {
  if (replaced != nullptr) *replaced = 0;
  if (find.empty() || count == 0) return std::string(text);
  std::string out;
  std::size_t from = 0;
  long long done = 0;
  while (count < 0 || done < count) {
    const std::size_t at = text.find(find, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + find.size();
    ++done;
  }
  out.append(text.substr(from));
  if (replaced != nullptr) *replaced = done;
  return out;
}

std::string without_soft_returns(std::string_view text) {
  constexpr std::string_view kSoftReturn = "\x8D\n";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(kSoftReturn, from)) != std::string_view::npos;) {
    out.append(text.substr(from, at - from));
    if (out.empty() || (out.back() != ' ' && out.back() != '\t')) out += ' ';
    from = at + kSoftReturn.size();
  }
  out.append(text.substr(from));
  return out;
}

std::optional<FindResult> find_in_text(std::string_view text, std::string_view what, int line,
                                       int col, bool at_cursor) {
  if (what.empty()) return std::nullopt;
  const bool exact =
      std::any_of(what.begin(), what.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const auto fold = [exact](char c) {
    return exact || c < 'A' || c > 'Z' ? c : static_cast<char>(c - 'A' + 'a');
  };
  // The text as the user sees it, without soft returns (a blank where none stands before
  // one), each byte with the place in the editor's lines it came from.
  std::string seen;
  std::vector<FindResult> from;
  seen.reserve(text.size());
  from.reserve(text.size());
  std::size_t cursor = std::string::npos;  // the first byte of `seen` at or after the cursor
  int at_line = 1, at_col = 0;
  const auto mark_cursor = [&] {
    if (cursor == std::string::npos && (at_line > line || (at_line == line && at_col >= col)))
      cursor = seen.size();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    mark_cursor();
    const char c = text[i];
    if (c == '\x8D' && i + 1 < text.size() && text[i + 1] == '\n') {
      if (seen.empty() || (seen.back() != ' ' && seen.back() != '\t')) {
        seen += ' ';
        from.push_back({at_line, at_col, false});
      }
      ++i;
      ++at_line;
      at_col = 0;
      continue;
    }
    seen += fold(c);
    from.push_back({at_line, at_col, false});
    const bool ends_line =
        c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
    if (ends_line) {
      ++at_line;
      at_col = 0;
    } else {
      ++at_col;
    }
  }
  mark_cursor();
  if (cursor == std::string::npos) cursor = seen.size();
  std::string key;
  for (char c : what) key += fold(c);
  // From the cursor (or the byte after it) to the end, then from the top.
  const std::size_t start = at_cursor ? cursor : std::min(cursor + 1, seen.size());
  std::size_t at = seen.find(key, start);
  bool wrapped = false;
  if (at == std::string::npos) {
    at = seen.find(key);
    wrapped = true;
  }
  if (at == std::string::npos) return std::nullopt;
  FindResult found = from[at];
  found.wrapped = wrapped;
  return found;
}

bool find_next(Runtime& rt, NoteState& st) {
  const std::string answer(trim_right(GETVAR(rt, "Find:", "C").text()));
  // A text of its own is looked for from the cursor on; the same again from past it.
  const bool fresh = !answer.empty() && answer != st.find;
  if (!answer.empty()) st.find = answer;
  if (st.find.empty()) return false;
  const auto found = find_in_text(st.live, st.find, st.line, st.col, fresh);
  if (!found) {
    st.message = "Not found";
    return false;
  }
  // The editor opens again with the cursor on the match, its line halfway down the window
  // (or as far down as the lines above it allow).
  st.start_row = found->line;
  st.rel_row = kFoundRow;
  st.rel_col = found->col;
  if (found->wrapped) st.message = "Search wrapped to the top";
  return true;
}

void search_replace(Runtime& rt, NoteState& st) {
  const std::string find(trim_right(GETVAR(rt, "Enter search string:", "C").text()));
  const std::string with(trim_right(GETVAR(rt, "Enter replacement string:", "C").text()));
  long long count = -1;
  if (!GETVAR(rt, "Replace all? (Y/N)", "L").as_bool())
    count = whole(GETVAR(rt, "Occurrences to replace:", "N"));
  // Matches are found across the soft line ends of word wrap; the editor breaks the lines
  // again when it opens on the result.
  long long replaced = 0;
  std::string result = replace_text(without_soft_returns(st.workfile), find, with, count, &replaced);
  st.temptext = replaced > 0 ? std::move(result) : st.workfile;
  if (find.empty()) return;
  st.message = replaced == 0 && count != 0 ? "Search string not found"
               : replaced == 0                ? std::string("0 occurrences replaced")
               : replaced == 1                ? std::string("1 occurrence replaced")
                                              : std::to_string(replaced) + " occurrences replaced";
}

void append_file(Runtime& rt, NoteState& st) {
  if (note_file_exists(rt, st.mfile)) {
    // End bytes are removed from the first part, since one left there would stand in the middle of
    // the joined text.
    st.temptext = without_end_bytes(st.workfile) + read_note_file(rt, st.mfile);
    return;
  }
  st.temptext = st.workfile;
  if (!trim(st.mfile).empty()) PROBLEM(rt, "File " + trimmed(st.mfile) + " not found");
}

void switch_file(Runtime& rt, NoteState& st) {
  if (trim(st.mfile).empty()) {
    // No file chosen: the notepad goes on with the text as it was edited.
    st.temptext = st.workfile;
    return;
  }
  drop_recovery(rt, st);
  // The old file goes when it holds no text; text the user chose not to save stays.
  if (st.workfile.empty() && note_file_is_empty(rt, st.filename)) erase_note_file(rt, st.filename);
  st.filename = trimmed(st.mfile);
  NEWFILE(rt);
}

void write_to_file(Runtime& rt, NoteState& st) {
  const std::string name = trimmed(st.mfile);
  if (!name.empty()) {
    if (note_file_exists(rt, name)) {
      PROBLEM(rt, "File " + name + " already exists");
    } else {
      if (st.workfile.size() + 1 > kLargestFile) {
        PROBLEM(rt, "File is too large - cannot save");
      } else {
        STAT_MSG(rt, "Writing to " + name);
        write_new_file(rt, name, st.workfile);
      }
    }
  }
  st.temptext = st.workfile;
}

}  // namespace vortel::notepad

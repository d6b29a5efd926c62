// The notepad's work with files and text: paths found in any case, notepad files read and
// written, the picker's exclusion rule, the directory and wildcard setting, search and
// replace, and the loop's steps that append, switch to and write other files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "notepad/notepad.h"

namespace vortel::notepad {

// The largest file the picker loads.
inline constexpr std::uint64_t kLargestFile = 65536;

// A path as given (blanks around it dropped), its directories and name found in any case.
std::string resolve_path(Runtime& rt, std::string_view path);
// True when a file of that name exists (in any case).
bool note_file_exists(Runtime& rt, std::string_view path);
// The contents of a notepad file without its final byte 26; "" when it cannot be read.
std::string read_note_file(Runtime& rt, std::string_view path);
// True when the file holds no text (empty, or only the end byte 26), or does not exist;
// false for one that cannot be read.
bool note_file_is_empty(Runtime& rt, std::string_view path);
// True when the file is there but cannot be opened for reading.
bool note_file_unreadable(Runtime& rt, std::string_view path);
// Erases the file when it exists.
void erase_note_file(Runtime& rt, std::string_view path);

// The picker leaves out a name whose three characters after its first "." (or first
// three characters, without a ".") occur in "EXECOMDBFNTXDBTNDXOBJ", in any case; an empty
// extension is never left out. A name that starts with "." (a hidden file) is left out too.
bool hidden_from_picker(std::string_view name);

// The answer to "Enter directory/wildcard:" (upper-cased) applied to the directory and
// pattern the picker lists.
void set_directory(std::string& curr_dir, std::string& wildcard, std::string_view mdir);

// `text` with the first `count` occurrences of `find` (every one when `count` is negative)
// replaced by `with`, left to right, never looking inside replaced text. An empty `find`
// changes nothing.
std::string replace_text(std::string_view text, std::string_view find, std::string_view with,
                         long long count, long long* replaced = nullptr);

// The text with the soft returns of word wrap taken out, lines joined as the editor joins
// them on opening (with one blank where none stands before the soft return), so that a
// search sees what the user sees: words broken over two lines of the window are one.
std::string without_soft_returns(std::string_view text);

// The loop's steps after the editor closed on Alt-A, Alt-N, Alt-W and Alt-R.
void append_file(Runtime& rt, NoteState& st);
void switch_file(Runtime& rt, NoteState& st);
void write_to_file(Runtime& rt, NoteState& st);
void search_replace(Runtime& rt, NoteState& st);
// Where Alt-F finds `what` in `text` from the cursor (line from 1, column from 0, as the
// editor holds the text): the first match at the cursor (`at_cursor`) or after it, or else
// the first from the top (`wrapped`). Matches run across the soft returns of word wrap, as the user
// sees the text; the case counts only when `what` has a capital letter.
struct FindResult {
  int line = 1;
  int col = 0;
  bool wrapped = false;
};
std::optional<FindResult> find_in_text(std::string_view text, std::string_view what, int line,
                                       int col, bool at_cursor);
// The callback's Alt-F: asks "Find:" (an empty answer looks for the last text again) and
// sets the editor's next start on the match. True when it found one; its message waits
// for the status line either way.
bool find_next(Runtime& rt, NoteState& st);

// The callback's Alt-Y: asks for the directory and wildcard.
void ask_directory(Runtime& rt, NoteState& st);

// Prints the text in pages (Alt-P, in the loop).
void print_text(Runtime& rt, NoteState& st);

}  // namespace vortel::notepad

/*
 * Prints the phone list and the form letters from the current table. Both jobs take the user's
 * choices first, then ask PRINTOK, then walk the table from its top to its end, and afterwards
 * undo what they set on the table and the printer. PRINTPHONE and PH_HEAD share the PAGE variable,
 * which must be set before the first heading. PHONEMAIL joins a heading built from each record
 * with one body text that is read once.
 */
#include "phone/printing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <source_location>
#include <string>

#include "phone/state.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "platform/ui/picker.h"
#include "toolkit/dialogs.h"
#include "toolkit/table_making.h"

namespace vortel::phone {
namespace {

using runtime::Operation;

// letter_bodies() looks for a name's key anywhere in this run of letters: "notes.txt" gives TXT,
// which does not occur, and stays, while "main.c" gives C, which does, and is left out.
constexpr std::string_view kExcluded = "EXECOMDBFNTXDBTNDXOBJ";
// The heading ends on row 4 and each contact takes 3 rows. After 18 contacts the printer is on row
// 58 and one more is printed; after 19 it is on row 61 and a new page starts.
constexpr int kLastRowBeforeNewPage = 59;
constexpr int kDefaultMargin = 10;

std::string field_text(Runtime& rt, std::string_view field) {
  // Declared outside the guarded read so that the value outlives it. Anything but character text
  // prints as nothing.
  Value v;
  rt.guarded([&] { v = rt.current_table().get(field); });
  return v.is_character() ? v.text() : std::string();
}

// A blank, read as a number: Esc leaves it as it was. The underline cursor shows while it
// is read.
ui::ReadOutcome read_number(Runtime& rt, ui::FieldSpec spec) {
  screen::Screen& s = rt.screen();
  s.set_cursor_shape(screen::kUnderlineCursor);
  const ui::ReadOutcome outcome = ui::read_field(rt, std::move(spec));
  // Hidden whatever shape it had before: a caller that needs another shape must set it again.
  s.set_cursor_shape(screen::kHiddenCursor);
  return outcome;
}

bool abandoned(const ui::ReadOutcome& outcome) {
  return outcome.end == ui::ReadEnd::kEscape || outcome.end == ui::ReadEnd::kCleared;
}

int whole(const Value& v, int fallback) {
  // Infinity and NaN have no int value, so they are sorted out before the conversion.
  if (!v.is_number() || !std::isfinite(v.as_double())) return fallback;
  return whole_within(v.as_double(), std::numeric_limits<int>::max());
}

// The two lines of a contact on the phone list, a blank line above them.
void print_contact(Runtime& rt) {
  const int row = rt.printer().row() + 2;
  rt.say(row, 1, field_text(rt, "COMPANY"));
  rt.say(row, 24, std::string(trim_right(field_text(rt, "FNAME"))) + " " + field_text(rt, "LNAME"));
  rt.say(row, 58, field_text(rt, "PHONE_NO"));
  rt.say(row, 74, field_text(rt, "EXT"));
  rt.say(row + 1, 1, field_text(rt, "ADDRESS"));
  rt.say(row + 1, 31,
         std::string(trim_right(field_text(rt, "CITY"))) + " " + field_text(rt, "STATE") + "  " +
             field_text(rt, "ZIP"));
}

// The letter's heading: date, address block and salutation; the body follows on the line
// after the salutation's.
void print_letter_heading(Runtime& rt) {
  const std::string first(trim_right(field_text(rt, "FNAME")));
  rt.say(6, 0, toolkit::DATEWORD(rt));
  // With a company the address is on row 11, the salutation on 14 and the body starts on 15.
  // Without one, all that follows the name moves up a row, so no gap is left.
  int row = 9;
  rt.say(row, 0, first + " " + field_text(rt, "LNAME"));
  const std::string company = field_text(rt, "COMPANY");
  if (!trim(company).empty()) rt.say(++row, 0, company);
  rt.say(++row, 0, field_text(rt, "ADDRESS"));
  rt.say(++row, 0,
         std::string(trim_right(field_text(rt, "CITY"))) + " " + field_text(rt, "STATE") + "  " +
             field_text(rt, "ZIP"));
  row += 2;
  rt.say(row, 0, "Dear " + first + ":");
  rt.printer().move_to(row + 1, 0);
}

// The body of a letter as the printer gets it: the text up to the byte 26 that ends a DOS
// text file, with the line ends that word wrap leaves in the notepad's files (141 10)
// printed as plain ones.
std::string printed_body(std::string_view file) {
  // Without a byte 26 find() gives npos, and the whole file is kept.
  file = file.substr(0, file.find('\x1A'));
  std::string out;
  out.reserve(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    // Only the 141 is changed; the 10 after it is copied on the next turn. A 141 with no 10 behind
    // it is a character of the text and stays.
    if (file[i] == '\x8D' && i + 1 < file.size() && file[i + 1] == '\n')
      out += '\r';
    else
      out += file[i];
  }
  return out;
}

// The body file, read whole: a file that cannot be read is a failure of the platform,
// which offers to try again.
std::string read_body(Runtime& rt, files::DosFiles& dos, const std::string& name,
                      std::source_location where = std::source_location::current()) {
  // The loop ends with the text or, when the user declines to try again, with the throw. As a
  // default argument, the location is that of the call, so the failure reports the caller's line.
  for (;;) {
    auto read = dos.read_all(name);
    if (read) return printed_body(*read);
    runtime::PlatformFailure failure(rt.current_operation(), static_cast<int>(where.line()),
                                     read.error().describe(), runtime::FailureKind::kFileOpen);
    if (!rt.ask_retry(failure)) throw failure;
  }
}

}  // namespace

std::vector<std::string> letter_bodies(std::vector<std::string> names) {
  std::vector<std::string> kept;
  for (std::string& name : names) {
    const std::size_t dot = name.find('.');
    const std::string key =
        upper(dot == std::string::npos ? name.substr(0, 3) : name.substr(dot + 1, 3));
    // A name that ends with its first dot has an empty key. find() would report that as present,
    // so it is tested for first and the name is kept.
    if (!key.empty() && kExcluded.find(key) != std::string_view::npos) continue;
    kept.push_back(std::move(name));
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

void PRINTPHONE(Runtime& rt) {
  Operation op(rt, "PRINTPHONE");
  runtime::Vars& v = rt.vars();
  screen::Screen& s = rt.screen();
  const Directory& d = directory(rt);
  // PH_HEAD needs both PHONEHEAD and PAGE; a title that is already defined is kept.
  if (!v.exists(vars::PHONEHEAD)) v.set_private(vars::PHONEHEAD, std::string(kDefaultPhoneHead));
  const std::string saved = s.save(19, 9, 23, 72);
  v.set_private(vars::PAGE, 1);
  Value choice = Value::number(1);

  s.set_colours("+W/RB");
  toolkit::EXBOX(rt, 19, 9, 22, 70, 2, 0, " ", true);
  s.say(20, 11, kSortQuestion);
  s.say(21, 22, kSortEscape);
  const ui::ReadOutcome outcome =
      read_number(rt, ui::FieldSpec(20, 68, ui::Target::value("CHOICE", choice), "#"));
  s.restore(19, 9, 23, 72, saved);
  // The table has not been touched yet, so there is nothing to undo on it.
  if (abandoned(outcome)) return;

  table::Table& t = rt.current_table();
  const int sort = whole(choice, 1);
  // The sort index goes under this station's own work name.
  const toolkit::WorkTable sort_name(rt, kSortIndex);
  rt.guarded([&] {
    // Any other number keeps the directory's own order and builds no index.
    if (sort == 2) t.index_on("company", sort_name.name());
    if (sort == 3) t.index_on("phone_no", sort_name.name());
    t.go_top();
  });

  toolkit::WAITON(rt);
  if (toolkit::PRINTOK(rt)) {
    PH_HEAD(rt);
    rt.guarded([&] {
      for (; !t.eof(); t.skip()) {
        if (rt.printer().row() > kLastRowBeforeNewPage) PH_HEAD(rt);
        print_contact(rt);
      }
    });
    rt.eject();
  }
  toolkit::WAITOFF(rt);
  rt.route_to_printer(false);
  // Runs also when PRINTOK said no, since the index is built before that question. The table is
  // back on its own index before the sort file is erased.
  rt.guarded([&] {
    t.close_indexes();
    const std::string index[] = {d.table};
    t.set_indexes(index);
    t.go_top();
    const std::string sort_index = rt.tables().file_path(sort_name.name(), ".ntx");
    // Sort 1 makes no file, so a missing one is not an error.
    if (rt.env().exists(sort_index)) {
      Status erased = rt.env().remove(sort_index);
      if (!erased.ok()) rt.fail(erased.error().describe());
    }
  });
}

void PH_HEAD(Runtime& rt) {
  Operation op(rt, "PH_HEAD");
  runtime::Vars& v = rt.vars();
  const int page = v.get(vars::PAGE);
  rt.say(0, 1, toolkit::DATEST(rt, rt.clock().today()));
  toolkit::CENTER(rt, 0, v.get(vars::PHONEHEAD));
  rt.say(0, 71, "Page " + std::to_string(page));
  // Stored for the next heading: with PAGE set to 1, the third call prints 3 and leaves 4.
  v.assign(vars::PAGE, page + 1);
  rt.say(2, 1, "Company Name");
  rt.say(2, 24, "Contact Name");
  rt.say(2, 58, "Phone Number");
  rt.say(2, 74, "Ext.");
  rt.say(3, 1, "Address");
  rt.say(3, 31, "City  State  Zip");
  rt.say(4, 1, std::string(79, '-'));
}

void PHONEMAIL(Runtime& rt) {
  Operation op(rt, "PHONEMAIL");
  runtime::Vars& v = rt.vars();
  screen::Screen& s = rt.screen();
  const bool selected_only = toolkit::YES_NO(rt, kSelectedOnly);

  if (!v.exists(vars::MASS_MASK)) v.set_private(vars::MASS_MASK, std::string(kDefaultMassMask));
  files::DosFiles dos(rt.env(), rt.tables().directory());
  std::vector<std::string> names;
  // A listing that fails leaves the names empty, and the picker gets an empty list.
  if (auto listed = dos.list(v.get(vars::MASS_MASK)); listed)
    for (const files::FileInfo& f : *listed) names.push_back(f.name);
  names = letter_bodies(std::move(names));

  const std::string screen = s.save();
  s.set_colours("+W/BG,I");
  toolkit::EXBOX(rt, 2, 33, 17, 46, 2, 0, " ", true);
  toolkit::EXBOX(rt, 19, 13, 22, 66, 2, 0, " ", true);
  s.say(20, 15, kPickBody);
  s.say(21, 24, kPickEscape);
  // The choice counts from 1, with 0 for none, hence the - 1 further down. Columns 34 to 45 are
  // twelve wide, enough for a DOS name of 8 + 1 + 3 characters.
  const int chosen = ui::pick(rt, ui::Rect{3, 34, 16, 45}, names);
  if (chosen == 0) {
    s.restore(screen);
    return;
  }
  // The body is read where the pattern looked, which may name a directory of its own.
  const std::string body_name =
      files::join_path(files::dir_part(files::dos_path(v.get(vars::MASS_MASK))),
                       names[static_cast<std::size_t>(chosen - 1)]);

  Value margin = Value::number(kDefaultMargin);
  s.set_colours("+W/RB");
  toolkit::EXBOX(rt, 20, 28, 22, 51, 2, 0, " ", true);
  s.say(21, 30, kMarginPrompt);
  const ui::ReadOutcome outcome = read_number(
      rt, ui::FieldSpec(21, 48, ui::Target::value("MARGIN", margin), "##").with_range(0, 20));
  // Esc here takes the default margin and goes on; it does not stop the letters.
  if (abandoned(outcome)) margin = Value::number(kDefaultMargin);
  s.restore(screen);

  toolkit::WAITON(rt);
  if (!toolkit::PRINTOK(rt)) {
    toolkit::WAITOFF(rt);
    return;
  }
  // Read before the margin, the filter and the console are changed, so that a throw leaves none of
  // these three to undo.
  const std::string body = read_body(rt, dos, body_name);

  table::Table& t = rt.current_table();
  rt.printer().set_margin(std::clamp(whole(margin, kDefaultMargin), 0, 20));
  rt.guarded([&] {
    // Set before go_top(), so that the walk starts on the first contact that passes.
    if (selected_only) t.set_filter("selected");
    t.go_top();
  });
  rt.set_console(false);
  rt.guarded([&] {
    while (!t.eof()) {
      // The heading takes its fields from the current record and so has to come before skip(); the
      // body is the same for every letter.
      print_letter_heading(rt);
      t.skip();
      rt.printer().write_raw(body);
      rt.eject();
    }
  });
  rt.set_console(true);
  // Margin and filter belong to this job alone; left in place, they would still apply to whatever
  // uses the printer or the table next.
  rt.printer().set_margin(0);
  rt.route_to_printer(false);
  rt.guarded([&] { t.set_filter(""); });
  toolkit::WAITOFF(rt);
}

}  // namespace vortel::phone

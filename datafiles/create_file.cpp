/*
 * Lets the user design a table, then builds it. CREATEFILE makes the definition table TMPCREAT and
 * leaves it current; design_fields appends a record to it for each row of the form, ask_file_name
 * takes the name, and create_table settles the records, builds the table as NEFILE, files a query
 * for it and renames it. The form's checks share the current table and its record position with
 * the form, so a check that walks the records has to return to the row being typed.
 */
#include "datafiles/create_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include "datafiles/catalogue.h"
#include "datafiles/session.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "shell/headings.h"
#include "shell/state.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::datafiles {
namespace {

using runtime::Operation;

constexpr std::string_view kTitle = "Create a New File";
constexpr std::string_view kDefinitions = "TMPCREAT";
constexpr std::string_view kNewTable = "NEFILE";
constexpr std::string_view kColumnTitles = "Fieldname     Type Length Dec";
constexpr std::string_view kColumnRules = "---------     ---- ------ ---";
constexpr std::string_view kAskName = "Enter the new File's name ";
constexpr std::string_view kNameHint = "(eg. ADDRESS, NAME, BILLS, etc..)";
constexpr std::string_view kInitializing = "Initializing new file... please wait";
constexpr std::string_view kAllRecordsFor = "All Records for ";

constexpr int kFirstRow = 10;
constexpr int kLastRow = 14;
constexpr int kPageLabelRow = 16;
constexpr int kNameColumn = 10;
constexpr int kTypeColumn = 27;
constexpr int kWidthColumn = 32;
constexpr int kDecimalsColumn = 37;
constexpr int kAskRow = 22;
constexpr int kAskColumn = 22;
constexpr int kFileNameLength = 8;
constexpr double kSuccessSeconds = 3;

// What the table format holds.
constexpr int kMaxFields = 128;
constexpr int kMaxFieldName = 10;
constexpr int kMaxNumberWidth = 19;
constexpr int kMaxDecimals = 15;
constexpr int kMaxRecordWidth = 3999;  // the deletion flag makes 4000
constexpr int kDateWidth = 8;

// The names of the desk's own tables and work files.
constexpr std::array<std::string_view, 14> kReservedNames = {
    "SETUP", "QUERIES",  "TMPQUERY", "TMPCREAT", "NEFILE",  "PHONE",    "APPT",
    "HELP",  "TEMPHONE", "TEMPAPPT", "TEMPHELP", "GFPHONE", "NEWPHONE", "PHONETMP",
};

// No dot, slash, backslash, colon or blank is among them, which keeps extensions and paths out.
constexpr std::string_view kFileNameSymbols = "_-$!#%&'()@^{}~`";

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string text_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_character() ? v.text() : std::string();
}

int number_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_number() ? static_cast<int>(v.as_double()) : 0;
}

// The width a definition takes in the record: a date is always 8 wide.
int effective_width(std::string_view type, int width) {
  return trim(type) == "D" ? kDateWidth : width;
}

// The widths of the definitions before the current one, which stays current.
int width_before(table::Table& defs) {
  const std::uint32_t current = defs.recno();
  int used = 0;
  // Stops before the current record, whose width the caller adds itself. A C field of 20 followed
  // by a date gives 28 for the third row, whatever width the date holds.
  for (std::uint32_t n = 1; n < current; ++n) {
    defs.go_to(n);
    // settle_definitions drops deleted and nameless rows, so they take no room here either.
    if (defs.deleted() || trim(text_of(defs, "FIELD_NAME")).empty()) continue;
    used += effective_width(text_of(defs, "FIELD_TYPE"), number_of(defs, "FIELD_LEN"));
  }
  defs.go_to(current);
  return used;
}

std::optional<std::string_view> width_problem(std::string_view type, int width, int used) {
  if (trim(type) == "N" && width > kMaxNumberWidth) return kNumberTooWide;
  // With 3990 used, a character field of 9 just fits and one of 10 is refused.
  if (used + effective_width(type, width) > kMaxRecordWidth) return kRecordTooLong;
  return std::nullopt;
}

std::optional<std::string_view> decimals_problem(int width, int decimals) {
  // Two positions are kept for the point and a digit before it, so a width of 5 allows 3 decimals.
  // Zero decimals skip that test, or a number 1 wide would fail, 0 being more than -1. At a width
  // of 19 the limit of 15 decides.
  if (decimals < 0 || decimals > kMaxDecimals || (decimals > 0 && decimals > width - 2))
    return kTooManyDecimals;
  return std::nullopt;
}

// The width of the current row, checked when the cursor leaves it.
bool check_width(Runtime& rt, const Value& width) {
  table::Table& defs = rt.current_table();
  bool fits = true;
  rt.guarded([&] {
    const int w = width.is_number() ? static_cast<int>(width.as_double()) : 0;
    // The typed width comes in as an argument, but the type is read from the row. width_before
    // returns to that row, so the arguments may be evaluated in either order.
    if (auto problem = width_problem(text_of(defs, "FIELD_TYPE"), w, width_before(defs))) {
      shell::ERROR(rt, *problem);
      fits = false;
    }
  });
  return fits;
}

// Takes the width from the record, so FIELD_LEN has to be stored before the decimals are checked.
bool check_decimals(Runtime& rt, const Value& decimals) {
  table::Table& defs = rt.current_table();
  const int d = decimals.is_number() ? static_cast<int>(decimals.as_double()) : 0;
  if (auto problem = decimals_problem(number_of(defs, "FIELD_LEN"), d)) {
    shell::ERROR(rt, *problem);
    return false;
  }
  return true;
}

ui::FieldSpec entry(int row, int col, std::string_view field, std::string_view picture) {
  ui::FieldSpec desc;
  desc.row = row;
  desc.col = col;
  desc.target = ui::Target::field(std::string(field));
  desc.picture = picture;
  return desc;
}

// One row of the form: name, type and width, then the decimals of a number. Esc on any of
// them ends the row.
void read_row(Runtime& rt, int row) {
  ui::Form form(rt);
  ui::FieldSpec name = entry(row, kNameColumn, "FIELD_NAME", "@!");
  name.valid = "checknm(field_name)";
  ui::FieldSpec type = entry(row, kTypeColumn, "FIELD_TYPE", "!");
  type.valid = "checkty(field_type)";
  ui::FieldSpec width = entry(row, kWidthColumn, "FIELD_LEN", "99");
  width.range = ui::Range{1, 99};
  width.check = check_width;
  form.add(std::move(name));
  // The type goes in ahead of the width because check_width reads it from the row.
  form.add(std::move(type));
  form.add(std::move(width));
  toolkit::NEWCURS(rt, 6, 7);
  const ui::ReadOutcome outcome = form.read();
  const bool escaped = outcome.end == ui::ReadEnd::kEscape || outcome.end == ui::ReadEnd::kCleared;
  // The decimals need a second read, since only the finished first one settles the type. A row
  // left by Esc skips them.
  if (!escaped && trim(text_of(rt.current_table(), "FIELD_TYPE")) == "N") {
    ui::FieldSpec decimals = entry(row, kDecimalsColumn, "FIELD_DEC", "");
    decimals.check = check_decimals;
    ui::read_field(rt, std::move(decimals));
  }
  toolkit::hide_cursor(rt);
}

// The form, row by row, until a row's name stays blank. True when a first field was named.
bool design_fields(Runtime& rt) {
  screen::Screen& s = rt.screen();
  s.say(8, kNameColumn, kColumnTitles);
  s.say(9, kNameColumn, kColumnRules);
  rt.vars().set_private(vars::R, kFirstRow);
  int row = kFirstRow;
  for (int count = 0; count < kMaxFields; ++count, ++row) {
    // After five rows the form starts again at the top: with count at 5 the label reads Fields 6
    // to 10. Screen row 10 then belongs to record 6.
    if (row > kLastRow) {
      row = kFirstRow;
      s.blank(kFirstRow, 0, kLastRow, screen::kColumns - 1);
      s.erase_to_end_of_line(kPageLabelRow, kNameColumn);
      s.say(kPageLabelRow, kNameColumn,
            "Fields " + std::to_string(count + 1) + " to " + std::to_string(count + 5));
    }
    table::Table& defs = rt.current_table();
    rt.guarded([&] {
      if (!defs.append_blank()) rt.fail("Cannot add a field to " + std::string(kDefinitions));
    });
    // Set before the row is read, because CHECKNM uses R to decide whether a blank name may stay.
    rt.vars().assign(vars::R, row);
    read_row(rt, row);
    bool named = false;
    rt.guarded([&] {
      defs.commit();
      named = !trim(text_of(defs, "FIELD_NAME")).empty();
    });
    if (!named) break;
  }
  // The last row read cannot tell, since a design of three fields also ends on a blank one. Record
  // 1 decides.
  bool first_named = false;
  rt.guarded([&] {
    table::Table& defs = rt.current_table();
    defs.go_to(1);
    first_named = !defs.eof() && !trim(text_of(defs, "FIELD_NAME")).empty();
  });
  return first_named;
}

// The new file's name as typed (blank when the user gave none).
std::string ask_file_name(Runtime& rt) {
  screen::Screen& s = rt.screen();
  Value name = Value::character(std::string(kFileNameLength, ' '));
  auto draw = [&] {
    s.say(kAskRow, kAskColumn, kAskName);
    s.say(kAskRow + 1, kAskColumn, kNameHint);
  };
  draw();
  ui::FieldSpec desc;
  desc.row = kAskRow;
  desc.col = kAskColumn + static_cast<int>(kAskName.size());
  desc.target = ui::Target::value("FILEN", name);
  desc.picture = "@!";
  desc.check = [&](Runtime& r, const Value& typed) {
    const std::string text = typed.is_character() ? typed.text() : std::string();
    // A name that is blank or starts with a blank passes, so that the user can leave the entry;
    // the result is then empty and CREATEFILE stops.
    if (text.empty() || text.front() == ' ') return true;
    if (auto problem = file_name_problem(text)) {
      shell::ERROR(r, *problem);
      draw();
      return false;
    }
    return true;
  };
  toolkit::NEWCURS(rt, 6, 7);
  ui::read_field(rt, std::move(desc));
  toolkit::hide_cursor(rt);
  const std::string text = name.is_character() ? name.text() : std::string();
  // How the read ended is not looked at: the text alone decides, so it is tested again and a
  // refused name comes back empty.
  if (text.empty() || text.front() == ' ' || file_name_problem(text)) return {};
  return std::string(trim_right(text));
}

// Drops the rows without a name or a width (a date needs none), gives dates their width,
// and tells what the table format cannot hold, if anything.
std::optional<std::string> settle_definitions(Runtime& rt, table::Table& defs) {
  std::optional<std::string> problem;
  int fields = 0;
  int used = 0;
  rt.guarded([&] {
    // The records are checked again although the form has checks, because Esc can end a row before
    // they have run.
    for (defs.go_top(); !defs.eof(); defs.skip(1)) {
      const std::string name(trim_right(text_of(defs, "FIELD_NAME")));
      const std::string type(trim(text_of(defs, "FIELD_TYPE")));
      const int width = number_of(defs, "FIELD_LEN");
      // A date's width is implied by its type: one left at 0 keeps the field.
      if (name.empty() || (width == 0 && type != "D")) {
        defs.delete_record();
        continue;
      }
      // The new table is built from these records, so the 8 has to be stored, not just counted.
      if (type == "D" && width != kDateWidth) {
        Status stored = defs.put("FIELD_LEN", Value::number(kDateWidth));
        if (!stored.ok()) rt.fail(stored.error().describe());
      }
      // Only the first problem is reported, but the loop goes on to mark empty rows and correct
      // dates.
      if (problem) continue;
      std::optional<std::string_view> found;
      if (field_name_problem(name))
        found = kBadFieldName;
      else if (type != "C" && type != "N" && type != "D")
        found = kBadType;
      else
        found = width_problem(type, width, used);
      if (!found && type == "N") found = decimals_problem(width, number_of(defs, "FIELD_DEC"));
      if (found) problem = name + ": " + std::string(*found);
      // Added after the test, so that used covers just the fields before this one, as width_before
      // does.
      used += effective_width(type, width);
      ++fields;
    }
    defs.pack();
  });
  if (!problem && fields == 0) problem = std::string(kNoFieldDefined);
  return problem;
}

// Closes the table in whichever area holds it before removing the file; area 0 means it is not
// open. A missing file is no error, but one that cannot be removed goes to rt.fail.
void erase_definitions(Runtime& rt) {
  rt.guarded([&] {
    table::Workspace& ws = rt.tables();
    const int open_in = ws.area_of(kDefinitions);
    if (open_in != 0) ws.close(open_in);
    const std::string path = ws.file_path(kDefinitions, ".dbf");
    if (rt.env().exists(path)) {
      Status erased = rt.env().remove(path);
      if (!erased.ok()) rt.fail(erased.error().describe());
    }
  });
}

// A failure half way (a disk that is full, a directory become read-only) takes the
// definitions with it, as every refusal here does. What cannot go now is made afresh by the
// next Create a File.
class DefinitionsGoOnFailure {
 public:
  // Notes how many exceptions are already in flight. The destructor acts only on a higher count,
  // which means that this scope is being left by a new one.
  explicit DefinitionsGoOnFailure(Runtime& rt)
      : rt_(rt), unwinding_(std::uncaught_exceptions()) {}
  ~DefinitionsGoOnFailure() {
    if (std::uncaught_exceptions() <= unwinding_) return;
    table::Workspace& ws = rt_.tables();
    // An exception leaving a destructor during unwinding would end the program, so it is caught,
    // and a failed removal is ignored.
    try {
      if (const int open_in = ws.area_of(kDefinitions); open_in != 0) ws.close(open_in);
      rt_.env().remove(ws.file_path(kDefinitions, ".dbf")).ignore();
    } catch (...) {
      // Still open for want of room to settle it: it stays till the next Create a File.
    }
  }
  DefinitionsGoOnFailure(const DefinitionsGoOnFailure&) = delete;
  DefinitionsGoOnFailure& operator=(const DefinitionsGoOnFailure&) = delete;

 private:
  Runtime& rt_;
  int unwinding_;
};

// The first query of the new file, "All Records for" it.
void add_catalogue_entry(Runtime& rt, const std::string& file_name) {
  table::Workspace& ws = rt.tables();
  // The catalogue becomes the current table once opened, so the area selected before is kept to go
  // back to.
  const int selected = ws.selected();
  if (!catalogue_exists(rt)) create_catalogue(rt);
  const int area = open_catalogue(rt);
  // Without the catalogue the new table is still made; the user is told that it has no query.
  if (area == 0) {
    shell::ERROR(rt, kNoCatalogueEntry);
    return;
  }
  rt.guarded([&] {
    table::Table& catalogue = rt.current_table();
    if (!catalogue.append_blank()) {
      ws.close(area);
      ws.select(selected);
      return;
    }
    Query query;
    query.description = std::string(kAllRecordsFor) + file_name;
    query.file_name = catalogue_name(file_name);
    write_query(rt, catalogue, query);
    ws.close(area);
    ws.select(selected);
  });
}

void create_table(Runtime& rt, const std::string& base_name) {
  screen::Screen& s = rt.screen();
  s.blank(6, 0, screen::kRows - 1, screen::kColumns - 1);
  toolkit::WAITON(rt, kInitializing);
  const std::string file_name = base_name + ".DBF";  // FILEN
  table::Workspace& ws = rt.tables();

  std::optional<std::string> problem = settle_definitions(rt, rt.current_table());
  // From here on the definitions are used by file name, to build the table or to be erased.
  rt.guarded([&] { ws.close(); });
  if (problem) {
    shell::ERROR(rt, *problem);
    erase_definitions(rt);
    return;
  }
  files::DosFiles dos(rt.env(), ws.directory());
  if (dos.exists(file_name)) {
    shell::ERROR(rt, kFileExists);
    erase_definitions(rt);
    return;
  }
  bool made = false;
  // The table is built under the work name and gets the user's name in the last step, so a failure
  // before that leaves no half-made table under it.
  rt.guarded([&] {
    made = ws.create_from(kNewTable, kDefinitions);
    if (made) ws.close();
  });
  if (!made) {
    shell::ERROR(rt, kDefinitionsInUse);
    erase_definitions(rt);
    return;
  }
  add_catalogue_entry(rt, file_name);
  erase_definitions(rt);
  bool moved = false;
  rt.guarded([&] { moved = ws.replace_table(kNewTable, file_name); });
  if (!moved) rt.fail(std::string(kNewTable) + ".DBF could not be renamed to " + file_name);
  toolkit::WAITON(rt, "New file " + file_name + " Successfully Created");
  rt.inkey(kSuccessSeconds);
}

}  // namespace

std::optional<std::string_view> field_name_problem(std::string_view name) {
  // Only trailing blanks go, so a leading blank fails the letter test and an inner one the loop.
  // ZIP_CODE passes; 2ND and MY NAME do not.
  const std::string_view n = trim_right(name);
  if (n.empty() || n.size() > static_cast<std::size_t>(kMaxFieldName)) return kBadFieldName;
  if (!is_letter(n.front())) return kBadFieldName;
  for (char c : n)
    if (!is_letter(c) && !is_digit(c) && c != '_') return kBadFieldName;
  return std::nullopt;
}

std::optional<std::string_view> file_name_problem(std::string_view name) {
  // Unlike a field name, this one may begin with a digit or a symbol: 2ND passes, while A.B fails
  // on the dot.
  const std::string_view n = trim_right(name);
  if (n.empty() || n.size() > static_cast<std::size_t>(kFileNameLength)) return kBadFileName;
  for (char c : n)
    if (!is_letter(c) && !is_digit(c) && kFileNameSymbols.find(c) == std::string_view::npos)
      return kBadFileName;
  // The reserved names are in capitals and new ones must be too: phone is refused like PHONE.
  const std::string upper_name = upper(n);
  for (std::string_view reserved : kReservedNames)
    if (upper_name == reserved) return kReservedName;
  return std::nullopt;
}

void CREATEFILE(Runtime& rt) {
  Operation op(rt, "CREATEFILE");
  rt.vars().assign(shell::vars::TITLE, std::string(kTitle));
  shell::SCRHEAD(rt);
  rt.screen().set_cursor_shape(screen::kHiddenCursor);
  table::Workspace& ws = rt.tables();
  bool made = false;
  rt.guarded([&] {
    ws.close();
    made = ws.create_definition_table(kDefinitions);
  });
  if (!made || !rt.use(kDefinitions)) {
    shell::ERROR(rt, kDefinitionsInUse);
    return;
  }
  // Set up once the definitions are open, so that an exception leaving the steps below removes
  // them.
  const DefinitionsGoOnFailure definitions_go(rt);
  if (!design_fields(rt)) return;
  const std::string base_name = ask_file_name(rt);
  if (base_name.empty()) return;
  create_table(rt, base_name);
}

bool CHECKNM(Runtime& rt, std::string_view name) {
  Operation op(rt, "CHECKNM");
  table::Table& defs = rt.current_table();
  // Both tests are needed: the screen row is 10 again on each new page, where the record is 6, 11
  // and so on.
  const bool first_row = rt.vars().get(vars::R) == kFirstRow && defs.recno() == 1;
  if (trim(name).empty()) return first_row;
  if (auto problem = field_name_problem(name)) {
    shell::ERROR(rt, *problem);
    return false;
  }
  // text_of does not trim, so the wanted name is padded to match: ZIP gets seven blanks.
  const std::string wanted = pad_right(name, kMaxFieldName);
  bool duplicate = false;
  rt.guarded([&] {
    const std::uint32_t current = defs.recno();
    // Only earlier records are searched, as the current one may hold the typed name and would
    // match itself.
    for (std::uint32_t n = 1; n < current && !duplicate; ++n) {
      defs.go_to(n);
      duplicate = !defs.deleted() && text_of(defs, "FIELD_NAME") == wanted;
    }
    defs.go_to(current);
  });
  if (duplicate) {
    shell::ERROR(rt, kDuplicateField);
    return false;
  }
  return true;
}

bool CHECKTY(Runtime& rt, std::string_view type) {
  Operation op(rt, "CHECKTY");
  bool unnamed = true;
  rt.guarded([&] { unnamed = trim(text_of(rt.current_table(), "FIELD_NAME")).empty(); });
  // settle_definitions drops a row without a name, so its type does not matter.
  if (unnamed) return true;
  const std::string_view t = trim(type);
  if (t == "D" || t == "C" || t == "N") return true;
  shell::ERROR(rt, kBadType);
  return false;
}

}  // namespace vortel::datafiles

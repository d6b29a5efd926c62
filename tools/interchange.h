// Import and export of vortel-db: CSV for any table, vCard for the phone directory's
// table, iCalendar for the calendar's. An import reads the file twice, a row at a time:
// first it checks every row against the table's fields, keeping only what the writing
// needs (which rows pass, their identities), and it writes, in the second reading, only
// when all of them are sound: a file with a bad row is refused with its line (card,
// event) and the reason, and the table is left as it was. Nothing is cut to fit unless
// --truncate asks for it, and then every cut is reported.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/layouts.h"
#include "platform/table/table.h"
#include "platform/table/uid_map.h"
#include "tools/commands.h"

namespace vortel::tools {

// One record to add: the text (UTF-8) for each field of the table, by field position;
// nothing leaves the field blank.
struct ImportRow {
  std::string where;  // "line 3", "card 2 (line 14)": how problems name the row
  std::vector<std::optional<std::string>> values;
  // The identity the file gives the record (vCard and iCalendar UID, the RECURRENCE-ID of
  // one date of a series): a record of the table with the same one is updated instead of
  // a record added. Empty: a new record with a new UID.
  std::string uid;
  std::string recurrence;
  // Fields whose value stands for a new record only: a record updated keeps its own (a
  // card that does not say whether it is on the mailing list).
  std::vector<int> only_when_added = {};
};

// What a reader found besides the rows: problems refuse the file, notes are reported.
struct ImportFindings {
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  void problem(const std::string& where, const std::string& what) {
    problems.push_back(where + ": " + what);
  }
  void note(const std::string& where, const std::string& what) {
    notes.push_back(where + ": " + what);
  }
};

struct ImportOptions {
  bool truncate = false;      // cut text that is too long (each cut reported)
  bool ignore_extra = false;  // CSV columns that name no field are left out
  bool skip_bad = false;      // a bad card is left out (and named), not the whole file
  char separator = ',';       // of CSV values
  Date until;                 // the horizon of recurring events (iCalendar)
  // Called now and then as a reader moves on through the file, when what it passed is
  // not read again soon (an import lets the pages of its mapped file go); may be empty.
  std::function<void()> moved_on;
};

// The readers, giving each row to `sink` as it is read (an import of a large file holds
// one row at a time).
using RowSink = std::function<void(ImportRow&&)>;
void stream_csv(std::string_view file, const table::Table& t, const ImportOptions& options,
                const RowSink& sink, ImportFindings& findings);
void stream_vcards(std::string_view file, const table::Table& t, const ImportOptions& options,
                   const RowSink& sink, ImportFindings& findings);
void stream_icalendar(std::string_view file, const table::Table& t, const ImportOptions& options,
                      const RowSink& sink, ImportFindings& findings);

// The same readers filling `rows` for table `t`; what is wrong is noted in `findings`.
void read_csv(std::string_view file, const table::Table& t, const ImportOptions& options,
              std::vector<ImportRow>& rows, ImportFindings& findings);
void read_vcards(std::string_view file, const table::Table& t, const ImportOptions& options,
                 std::vector<ImportRow>& rows, ImportFindings& findings);
void read_icalendar(std::string_view file, const table::Table& t, const ImportOptions& options,
                    std::vector<ImportRow>& rows, ImportFindings& findings);

// The writers, to standard output; the UIDs come from `uids` (the table's identities).
// Each returns the exit status: kExitNo when a record could not be written (named on
// standard error), the others being written.
int write_vcards(Session& s, table::Table& t, const table::UidMap& uids);
int write_icalendar(Session& s, table::Table& t, const table::UidMap& uids);

// The phone directory's and the calendar's fields (platform/table/layouts.h): a Failure
// naming what is missing when the table lacks one of them.
void require_fields(const table::Table& t, std::span<const std::string_view> names,
                    std::string_view what);

// A field's position by name (the layouts above have been required first).
int field_of(const table::Table& t, std::string_view name);

// Text shortened to at most `max` characters (not bytes) of UTF-8, whole characters.
// vCard text: a value with its "\\", "," and ";" escaped and its line ends as "\\n"; and a
// content line folded at 75 bytes (never inside a UTF-8 character), ending in CR LF.
std::string vcard_escaped(std::string_view text);
std::string folded_content_line(std::string_view line);

std::string first_characters(std::string_view utf8, std::size_t max);
std::size_t character_count(std::string_view utf8);

// One value of a row checked for field `field` of `t` as the import checks it: the bytes
// a text field stores, or the value of another field; nothing (with the reason in
// `findings`) when the field cannot hold it.
struct FieldValue {
  int field = 0;
  std::string bytes;  // C and M fields: as stored, in the table's code page
  Value value;        // the other fields
  bool text = false;
};
std::optional<FieldValue> checked_value(const table::Table& t, int field, std::string_view utf8,
                                        const std::string& where, const ImportOptions& options,
                                        ImportFindings& findings);
// The horizon of recurring events when none is given: two years from today.
Date default_horizon();

// Stores a checked value in the current record.
Status put_value(table::Table& t, const FieldValue& v);

int import_command(Session& s, const Args& args);
int export_command(Session& s, const Args& args);

}  // namespace vortel::tools

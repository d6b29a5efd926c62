/*
 * Runs one vortel-db command line from its words to an exit status. run_vortel_db takes --encoding
 * out wherever it stands, looks the command up in the table of commands(), splits the remaining
 * words by that command's own options, checks how many arguments there are and calls its run
 * function. The run functions share a Session (streams, file system, settings, expression
 * context). They change its settings first, build a Workspace from them, open the table through
 * open_table and close it again. Trouble travels upward as exceptions, which run_vortel_db turns
 * into one line on standard error and a status. The two functions at either end that read a raw
 * header and look for two-digit years also serve the check command.
 */
#include "tools/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/expr/expr.h"
#include "platform/files/dos_files.h"
#include "platform/table/dbf_header.h"
#include "platform/table/ntx_index.h"
#include "platform/table/table_error.h"
#include "tools/everyday.h"
#include "tools/interchange.h"
#include "tools/sync.h"
#include "tools/read_only_env.h"
#include "tools/record_text.h"

namespace vortel::tools {

namespace {

using table::Table;
using table::Workspace;

// The options the commands below choose from. A second member of true means that the option takes
// a value; without it the option is a flag. The commands ask for options by these same strings, as
// in args.has("deleted"), so a name changed here must change there too.
constexpr OptionSpec kHelp{"help"};
constexpr OptionSpec kWhere{"where", true};
constexpr OptionSpec kDeleted{"deleted"};
constexpr OptionSpec kFields{"fields", true};
constexpr OptionSpec kCsv{"csv"};
constexpr OptionSpec kVcard{"vcard"};
constexpr OptionSpec kIcal{"ical"};
constexpr OptionSpec kTruncate{"truncate"};
constexpr OptionSpec kIgnoreExtra{"ignore-extra"};
constexpr OptionSpec kDryRun{"dry-run"};
constexpr OptionSpec kUntil{"until", true};
constexpr OptionSpec kIndex{"index", true};
constexpr OptionSpec kTable{"table", true};
constexpr OptionSpec kSkipBad{"skip-bad"};
constexpr OptionSpec kSeparator{"separator", true};
constexpr OptionSpec kInputEncoding{"input-encoding", true};
constexpr OptionSpec kPrefer{"prefer", true};

// Printed for --help, -h or help in place of a command. It is written by hand and not built from
// commands(), so a command added there needs its line here as well.
constexpr std::string_view kOverview =
    "Usage: vortel-db COMMAND TABLE [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "The desk's table engine on the command line: dBASE III tables (.dbf) with their\n"
    "memo files (.dbt) and .ntx indexes.\n"
    "\n"
    "Commands:\n"
    "  info TABLE                         version, records, fields, memo file, date\n"
    "  count TABLE [--where EXPR]         the number of matching records\n"
    "  list TABLE [--where EXPR] [--fields A,B,...] [--csv]\n"
    "                                     the records, in display form or as CSV\n"
    "  index TABLE KEY-EXPR INDEX-FILE    builds an index on a key expression\n"
    "  seek TABLE INDEX-FILE KEY          the record number of the first matching key\n"
    "  pack TABLE [INDEX-FILE...]         removes the deleted records, rebuilds indexes\n"
    "  check TABLE [INDEX-FILE...]        every inconsistency found, one line each\n"
    "  recover TABLE                      takes in records appended past the count\n"
    "  export TABLE --csv|--vcard|--ical  the records as CSV, vCard or iCalendar\n"
    "  import TABLE FILE                  records from a .csv, .vcf or .ics file\n"
    "  agenda [DAYS]                      the appointments of today and the next days\n"
    "  contacts [TEXT]                    the contacts whose name, company or number holds TEXT\n"
    "  sync TABLE VDIR                    two-way sync of the contacts with a vdir folder\n"
    "\n"
    "--encoding NAME (before or after the command) reads and writes every table's text in\n"
    "that code page (437, 850, 852, 865, 866, 1250 to 1254, UTF-8), whatever its code page\n"
    "mark or .cpg file says.\n"
    "\n"
    "Records marked deleted are passed over unless --deleted is given (count, list,\n"
    "seek). TABLE takes .dbf and INDEX-FILE .ntx when they have no extension; names are\n"
    "found in any case. EXPR is dBASE expression text over the table's fields and the\n"
    "built-in functions, for example --where \"CITY = 'BOST' .AND. AGE > 30\".\n"
    "\n"
    "Exit status: 0 done; 1 the answer is no (seek found nothing, check found problems, an\n"
    "import file refused); 2 bad usage, or a file that cannot be opened or written (a table\n"
    "held by another program among them).\n"
    "Run \"vortel-db COMMAND --help\" for one command.\n";

// One command as run_vortel_db sees it. The two limits count the words left after the command's
// name and its options, and they are checked before run is called. That is why the run functions
// index args.positional without looking at its size: seek, with 3 and 3, can rely on
// positional[2].
struct Command {
  std::string_view name;
  std::string_view help;
  std::vector<OptionSpec> options;
  std::size_t min_args;
  std::size_t max_args;  // SIZE_MAX: any number
  // Returns the exit status. It may also throw: run_vortel_db catches, prints the message and
  // chooses the status.
  int (*run)(Session&, const Args&);
};

// ---------------------------------------------------------------------------------------
// Helpers

std::string base_name(const std::string& path) {
  return files::base_part(path);
}

void close_all(Workspace& ws) {
  ws.close_all();
}

// The --where condition, checked to be a condition, as the table's filter.
void apply_where(Table& t, const Args& args) {
  // The command line is UTF-8 and the expression is handed over in code page 437, so the text is
  // converted first. Without --where no filter is set, and the table passes every record that the
  // deleted setting lets through.
  if (auto where = args.value("where")) t.set_filter(cp437::from_utf8(*where));
}

// The setting runs opposite to the option: true hides the records marked deleted, so --deleted
// makes it false. Call this before the Workspace is built, since the Workspace is given the
// settings when it is constructed.
void set_hiding(Session& s, const Args& args) {
  s.settings.deleted = !args.has("deleted");
}

// Appends text and fills it with blanks up to width, measured by character_count and not in bytes,
// so that a letter taking two bytes in UTF-8 does not shift the columns after it. "BOST" in a
// width of 10 gets six blanks. Text wider than the column is written whole and pushes the rest of
// the line to the right.
void pad_to(std::string& line, std::string_view text, std::size_t width) {
  line += text;
  const std::size_t n = character_count(text);
  if (n < width) line.append(width - n, ' ');
}

// Writes the line without its trailing blanks and empties it for the next one. For a line of
// nothing but blanks find_last_not_of gives npos, and npos + 1 wraps round to 0, so the line
// becomes empty and a bare line end is written.
void end_line(Output& out, std::string& line) {
  line.resize(line.find_last_not_of(' ') + 1);
  line += '\n';
  out << line;
  line.clear();
}

// ---------------------------------------------------------------------------------------
// info

std::string_view version_name(std::uint8_t v) {
  // The name is printed beside the byte's hexadecimal value, so a version not listed here can
  // still be told from the output, for example "0x30 unknown".
  switch (v) {
    case 0x03:
      return "dBASE III";
    case 0x83:
      return "dBASE III with memo file";
    case 0x04:
    case 0x05:
      return "dBASE IV/V";
    case 0x8B:
      return "dBASE IV with memo file";
    case 0x8E:
      return "dBASE IV SQL table";
    default:
      return "unknown";
  }
}

}  // namespace

// Reads the header straight from the file, in two steps because its length depends on what it
// holds: the fixed part first, from which header_bytes_needed works out the full length, then the
// whole of it again from offset 0. Every failure, from opening to parsing, is thrown as a
// TableError. It stands outside the unnamed namespace because the check command calls it too.
table::ParsedHeader read_table_header(files::Env& env, const std::string& path) {
  auto file = env.open(path, files::OpenMode::kRead);
  if (!file) throw table::TableError(std::move(file).error(), true);
  auto size = (*file)->size();
  if (!size) throw table::TableError(std::move(size).error(), true);
  // A file shorter than the fixed part is read only as far as it goes; what to make of so few
  // bytes is left to the calls below.
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(*size, table::kDbfHeaderSize));
  auto got = (*file)->read_at(0, bytes);
  if (!got) throw table::TableError(std::move(got).error(), true);
  // Cuts the buffer to what was really read, so that the zeros it was filled with are not taken
  // for header bytes. The next line then sizes it for the whole header, and the second read is
  // trimmed in the same way before it is parsed.
  bytes.resize(*got);
  bytes.resize(table::header_bytes_needed(bytes, *size));
  got = (*file)->read_at(0, bytes);
  if (!got) throw table::TableError(std::move(got).error(), true);
  bytes.resize(*got);
  auto parsed = table::parse_dbf_header(bytes, *size, path);
  if (!parsed) throw table::TableError(std::move(parsed).error(), true);
  return std::move(parsed).value();
}

namespace {

// Works in two passes with a Workspace each. The first goes through the ordinary file system and
// opens the table only when an interrupted change has left its marker; the second does the
// describing through a view that can only read.
int info_command(Session& s, const Args& args) {
  // With deleted records hidden, count() below leaves them out, and the number of marked records
  // follows from the difference.
  s.settings.deleted = true;
  // A change that was cut short (a pack, an import, writes in its journal) is finished
  // first, as every command's open does: the description is then of the table as it is.
  bool finished = false;
  {
    // Lives only in this block, so it is closed and gone before the second Workspace opens the
    // same table.
    Workspace probe(s.env, s.settings, &s.context);
    const std::string dbf = probe.file_path(args.positional[0], ".dbf");
    const std::string intent = files::find_any_case(s.env, "", dbf + ".intent");
    const std::string journal = files::find_any_case(s.env, "", dbf + ".journal");
    // Either of the two files beside the table means that work is left over. With neither there,
    // the table is not opened through the writable file system at all.
    if (s.env.exists(intent) || s.env.exists(journal)) {
      // The open itself does the finishing, so the table it returns is not needed. The warnings go
      // unprinted here; those of the second open are shown further down.
      open_table(s, probe, args.positional[0], {}, Warnings::kShownByCommand);
      close_all(probe);
      finished = true;
    }
  }
  // Describing a table changes nothing in it.
  ReadOnlyEnv env(s.env);
  // Declared after the read-only view it works through, so that it is destroyed before that view.
  Workspace ws(env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.positional[0], {}, Warnings::kShownByCommand);
  // The Table gives the engine's idea of the file, the parsed header what the file itself says.
  // Both are needed, because the two record counts can differ.
  const table::ParsedHeader parsed = read_table_header(env, t.path());
  const table::DbfHeader& h = parsed.header;
  const std::uint32_t records = t.reccount();
  // reccount() takes in the marked records and count() does not: with 10 records of which 3 are
  // marked, this is 10 - 7 = 3. No filter is set in this command, so nothing else is missing from
  // count().
  const std::uint64_t deleted = records - t.count();

  // Shared by all the formatted lines below. snprintf is given its size each time, so a line that
  // is too long is cut at 159 characters and still ends in a zero byte.
  char line[160];
  Output& out = s.out;
  out << "Table       " << base_name(t.path()) << '\n';
  // %s needs text that ends in a zero byte, which a string_view does not promise; the temporary
  // string provides it and lives until the call is over.
  std::snprintf(line, sizeof line, "Version     0x%02X %s\n", h.version,
                std::string(version_name(h.version)).c_str());
  out << line;
  // A year of 0 is taken as no date, and the line is left out.
  if (h.year != 0) {
    std::snprintf(line, sizeof line, "Updated     %04d-%02d-%02d\n", h.year, h.month, h.day);
    out << line;
  }
  std::snprintf(line, sizeof line, "Records     %u (%llu marked deleted)\n", records,
                static_cast<unsigned long long>(deleted));
  out << line;
  // The Records line above goes by the engine's count. When the header holds another number, this
  // second line shows it.
  if (h.count != records) {
    std::snprintf(line, sizeof line, "            the header counts %u\n", h.count);
    out << line;
  }
  std::snprintf(line, sizeof line, "Header      %u bytes, %zu fields, records of %u bytes\n",
                h.header_length, h.fields.size(), h.record_length);
  out << line;
  std::string memo = "none";
  // The memo file has the table's name with its last extension replaced: phone.dbf gives
  // phone.dbt. That name is then looked up in the table's directory in any case, so the name shown
  // can be the one on disk, such as PHONE.DBT.
  if (t.has_memo()) {
    const std::string stem = base_name(t.path());
    const std::string dbt_name = stem.substr(0, stem.rfind('.')) + ".dbt";
    memo = base_name(files::find_any_case(env, files::dir_part(t.path()), dbt_name));
  }
  out << "Memo file   " << memo << '\n';
  out << "Code page   " << std::string(t.code_page().name()) << " (" << t.code_page_origin()
      << ")\n";
  if (finished) out << "Note        an interrupted change of the table was finished\n";
  for (const std::string& w : t.warnings()) out << "Note        " << cp437::to_utf8(w) << '\n';
  out << "Field       Type  Width  Dec\n";
  for (const table::Field& f : t.fields()) {
    // The field's own spelling is shown when there is one, else its plain name, either of them
    // turned from the table's code page into UTF-8.
    std::snprintf(line, sizeof line, "%-11s %c    %6d %4d\n",
                  t.code_page().to_utf8(f.spelled.empty() ? f.name : f.spelled).c_str(),
                  f.type, f.length, f.decimals);
    out << line;
  }
  close_all(ws);
  return kExitDone;
}

// ---------------------------------------------------------------------------------------
// count and list

int count_command(Session& s, const Args& args) {
  set_hiding(s, args);
  Workspace ws(s.env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.positional[0]);
  apply_where(t, args);
  // count() goes by the filter and by the deleted setting, so both have to be in place before this
  // call.
  s.out << std::to_string(t.count()) << '\n';
  close_all(ws);
  return kExitDone;
}

// Gives the positions of the fields to print, in the order asked for; a field named twice is
// printed twice. Without --fields it gives all fields in table order. An empty name is refused, so
// "A,,B", "A," and an empty list all fail.
std::vector<int> chosen_fields(const Table& t, const Args& args) {
  std::vector<int> chosen;
  auto list = args.value("fields");
  if (!list) {
    for (int i = 0; i < t.field_count(); ++i) chosen.push_back(i);
    return chosen;
  }
  std::string_view rest = *list;
  while (true) {
    // At the last name find gives npos, and substr(0, npos) takes all that is left, so that name
    // needs no case of its own. Blanks round a name are dropped: "CITY, AGE" works like
    // "CITY,AGE".
    const std::size_t comma = rest.find(',');
    const std::string_view name = trim(rest.substr(0, comma));
    if (name.empty()) throw Failure("--fields: a field name is missing in \"" + *list + "\"");
    const int i = t.field_index(name);
    // A negative position means that the table has no such field. It has to be caught here,
    // because the callers use the positions as indexes without checking them.
    if (i < 0)
      throw Failure("--fields: " + base_name(t.path()) + " has no field " + std::string(name));
    chosen.push_back(i);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return chosen;
}

// The width of a column in the display form: 10 for a date written YYYY-MM-DD, the field's length
// for most other types, and never less than its name, so that the heading fits. A numeric field
// AGE of length 2 thus gets 3. A memo counts as 0 and is as wide as its name, while its text is
// printed whole.
std::size_t display_width(const table::Field& f) {
  std::size_t width = 0;
  switch (f.type) {
    case 'D':
      width = 10;
      break;
    case 'L':
      width = 3;
      break;
    case 'M':
      width = 0;
      break;
    default:
      width = static_cast<std::size_t>(f.length);
  }
  return std::max(width, f.name.size());
}

}  // namespace

// Both forms of output build each line in one string that is emptied and used again. The fields
// and the condition are settled before the heading goes out, so a wrong field name ends the
// command with nothing on standard output.
int list_command(Session& s, const Args& args) {
  set_hiding(s, args);
  Workspace ws(s.env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.positional[0]);
  const std::vector<int> chosen = chosen_fields(t, args);
  apply_where(t, args);
  const bool csv = args.has("csv");
  const auto& fields = t.fields();
  std::string line;
  if (csv) {
    // The header row is quoted by the same function as the values. CSV lines end in CR LF, as RFC
    // 4180 has it, while the display form ends its lines with LF alone.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i > 0) line += ',';
      line += csv_quoted(t.code_page().to_utf8(fields[chosen[i]].name));
    }
    s.out << line << "\r\n";
    line.clear();
  } else {
    // Eight characters wide, the same as the number and mark that begin each record's line; the
    // two must stay equal or the headings no longer stand over their columns.
    line = "Record# ";
    for (int i : chosen) {
      pad_to(line, t.code_page().to_utf8(fields[i].name), display_width(fields[i]));
      line += ' ';
    }
    end_line(s.out, line);
  }
  // go_top and skip pass over what the filter and the deleted setting exclude, so the loop body
  // tests neither.
  for (t.go_top(); !t.eof(); t.skip()) {
    if (csv) {
      for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (i > 0) line += ',';
        line += csv_quoted(csv_value(t, chosen[i]));
      }
      line += "\r\n";
      s.out << line;
      line.clear();
    } else {
      // The record number right-aligned in 7, then the deletion mark.
      char number[16];
      // The prefix is filled from the end of the buffer backwards, mark first, then the digits
      // from the last to the first, then blanks until it is 8 long. Record 42, marked deleted,
      // becomes five blanks and "42*".
      char* end = number + sizeof number;
      char* at = end;
      *--at = t.deleted() ? '*' : ' ';
      // The largest 32-bit number has 10 digits, which with the mark takes 11 of the 16 places.
      // The test for 0 comes after a digit is stored, so at least one digit is written. A number
      // of more than 7 digits makes the prefix longer than 8 and is not cut.
      for (std::uint32_t r = t.recno(); at > number + 1;) {
        *--at = static_cast<char>('0' + r % 10);
        r /= 10;
        if (r == 0) break;
      }
      while (end - at < 8) *--at = ' ';
      // Replaces whatever the line held, so each record starts afresh from its prefix.
      line.assign(at, end);
      for (int i : chosen) {
        pad_to(line, display_text(t, i), display_width(fields[i]));
        line += ' ';
      }
      end_line(s.out, line);
    }
  }
  close_all(ws);
  return kExitDone;
}

namespace {

// ---------------------------------------------------------------------------------------
// index, seek, pack

// Building an index replaces the file named. A file named otherwise than *.ntx is
// replaced only when it is an index already, so that a slip of the keyboard (the table's
// own .dbf or .dbt, another table, a document) never loses it.
void refuse_replacing_other_files(files::Env& env, const std::string& target) {
  // With no file of that name there is nothing to lose, and the build may go ahead.
  if (!env.exists(target)) return;
  const std::string name = base_name(target);
  // The extension counts in any mix of upper and lower case, and such a file is replaced without a
  // look inside. A file called just ".ntx" has no name before the extension, so it goes on to the
  // test below.
  if (name.size() > 4 && iequals(std::string_view(name).substr(name.size() - 4), ".ntx")) return;
  auto file = env.open(target, files::OpenMode::kRead);
  if (!file) return;  // the build reports why it cannot be replaced
  table::NtxOptions options;
  // Opened for reading only: this is a test of what the file is, and it must leave it as it was.
  options.read_only = true;
  // Any failure to open it as an index counts as "not an index", and the command stops before the
  // build.
  if (!table::NtxIndex::open(std::move(*file), options))
    throw Failure(target + " exists and is not an index file: it is not replaced");
}

// The arguments are the table, the key expression and the index file, in that order. The check of
// the target has to come before index_on, which is the step that replaces the file.
int index_command(Session& s, const Args& args) {
  Workspace ws(s.env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.positional[0]);
  refuse_replacing_other_files(s.env, ws.file_path(args.positional[2], ".ntx"));
  t.index_on(cp437::from_utf8(args.positional[1]), args.positional[2]);
  // Both values are fetched while the table is open and printed after the close, so that a close
  // that throws leaves no message of success behind.
  const std::uint32_t records = t.reccount();
  const std::string made = base_name(t.index_path(0));
  close_all(ws);
  s.out << "Indexed " << std::to_string(records) << " records into " << made << '\n';
  return kExitDone;
}

// The type of the first index's key, as its expression gives it for this table.
ValueType key_type(Table& t) {
  ToolContext fields(&t);
  try {
    expr::ProgramPtr key = expr::compile(t.index_key(0), fields);
    // Many expressions show their type without any data. kNil means that this one does not, and
    // then the key is worked out on the bytes of the current record and the type of the result is
    // taken.
    if (key->static_type() != ValueType::kNil) return key->static_type();
    return key->evaluate(expr::Frame{&fields, t.record_bytes()}).type();
  } catch (const expr::EvalError&) {
    // A key this context cannot follow (a field of another table): taken as text, and
    // the seek itself says when that is wrong.
    return ValueType::kCharacter;
  }
}

// A key typed on the command line as a value of the index's key type; nothing, with the
// reason, when the text cannot be one.
std::optional<Value> key_value(std::string_view text, ValueType type, int epoch, std::string* why) {
  // Only the numeric, date and logical readings use the trimmed text. A character key is taken
  // with its blanks, since they are part of what is compared.
  const std::string_view bare = trim(text);
  switch (type) {
    case ValueType::kNumeric: {
      // In this and the other cases *why is set only when nothing is returned, so the callers read
      // it only then. They must pass a real string, as it is written without a test.
      if (auto n = Number::from_literal(bare)) return Value::number(*n);
      *why = "\"" + std::string(text) + "\" is not a number, and the index key is numeric";
      return std::nullopt;
    }
    case ValueType::kDate: {
      // A blank text is a valid key, the empty date. It has to be dealt with first, because
      // further down an empty date means that the text could not be read.
      if (bare.empty()) return Value::date(Date::empty());
      Date d;
      const bool digits = bare.find_first_not_of("0123456789") == std::string_view::npos;
      // Three forms are told apart by length and dashes: 20240315 goes to stod as it is,
      // 2024-03-15 is first joined to 20240315, and anything else is tried by ctod, which gets the
      // epoch to place a two-digit year in its century.
      if (digits && bare.size() == 8) {
        d = vortel::stod(bare);
      } else if (bare.size() == 10 && bare[4] == '-' && bare[7] == '-') {
        // Qualified because an unqualified stod with a std::string argument would bring in
        // std::stod as well, which reads a floating-point number.
        d = vortel::stod(std::string(bare.substr(0, 4)) + std::string(bare.substr(5, 2)) +
                         std::string(bare.substr(8, 2)));
      } else {
        d = ctod(bare, epoch);
      }
      // An empty date here means that no form matched or that the one chosen could not be read;
      // both end in the same message.
      if (!d.is_empty()) return Value::date(d);
      *why = "\"" + std::string(text) + "\" is not a date (YYYYMMDD, YYYY-MM-DD or mm/dd/yyyy)";
      return std::nullopt;
    }
    case ValueType::kLogical: {
      // Folded to upper case first, so t, Y and .t. are taken too.
      const std::string u = upper(bare);
      if (u == "T" || u == "Y" || u == ".T." || u == ".Y.") return Value::logical(true);
      if (u == "F" || u == "N" || u == ".F." || u == ".N.") return Value::logical(false);
      *why = "\"" + std::string(text) + "\" is not T or F, and the index key is logical";
      return std::nullopt;
    }
    // Character keys come here, and so does any type without a case above. No text is refused on
    // this path.
    default:
      // Printable ASCII is the same in code page 437: most keys need no conversion.
      if (std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; }))
        return Value::character(std::string(text));
      return Value::character(cp437::from_utf8(text));
  }
}

// Reads standard input a line at a time. Before it waits for more input it flushes the
// answers given so far, so that a script can hand it keys one by one and read each answer.
class LineReader {
 public:
  // Both the descriptor and the output stay the caller's: nothing here closes the descriptor, and
  // the output is kept by reference, so it must outlive the reader.
  LineReader(int fd, Output& out) : fd_(fd), out_(out) {}

  // Puts the next line in `line` without its LF or CR LF and returns true, or returns false once
  // the input is used up. An empty line is a line like any other. The loop alternates between
  // looking for a line end in the buffer and reading more until one turns up or the input ends.
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      const std::size_t nl = buffer_.find('\n', start_);
      if (nl != std::string::npos) {
        line.assign(buffer_, start_, nl - start_);
        // Steps over the line without erasing it. When one read brings in thousands of keys, the
        // rest of the buffer is then not moved for each of them.
        start_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      // Looked at only when no line end is left in the buffer. Text after the last line end is
      // given out once as a line of its own: input "12\n34" yields 12, then 34, and after that
      // start_ is at the end and the answer is false.
      if (eof_) {
        if (start_ >= buffer_.size()) return false;
        line.assign(buffer_, start_);
        start_ = buffer_.size();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      // Drops the lines already given out, so that the buffer holds just the unfinished one before
      // more is added. start_ must go back to 0 with it, since it counts from the front of the
      // buffer.
      buffer_.erase(0, start_);
      start_ = 0;
      out_.flush();
      char chunk[1 << 16];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      // A signal broke off the wait before any data came; that is no end of input, so the read is
      // tried again.
      if (n < 0 && errno == EINTR) continue;
      // A read error ends the input in the same way as its real end: what is buffered is still
      // given out, then next() returns false.
      if (n <= 0) {
        eof_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  int fd_;
  Output& out_;
  std::string buffer_;
  // Where the text not yet given out begins. It is never past the end of buffer_, so searching
  // from it is valid even when nothing is left.
  std::size_t start_ = 0;
  bool eof_ = false;
};

// Works in two ways. A key on the command line prints the record number, or nothing, and the exit
// status tells whether it was found. With "-" the keys come from standard input, and the status is
// 0 however many of them match.
int seek_command(Session& s, const Args& args) {
  set_hiding(s, args);
  Workspace ws(s.env, s.settings, &s.context);
  const std::vector<std::string> index{args.positional[1]};
  Table& t = open_table(s, ws, args.positional[0], index);
  // Worked out once, before any seek: the type belongs to the index and holds for all the keys
  // that follow.
  const ValueType type = key_type(t);
  const int epoch = s.context.settings().epoch;
  const std::string& key = args.positional[2];
  if (key != "-") {
    std::string why;
    auto value = key_value(key, type, epoch, &why);
    // A single key that cannot be read is a failure of the whole command, unlike one among many on
    // standard input.
    if (!value) throw Failure(why);
    const bool found = t.seek(*value);
    if (found) s.out << std::to_string(t.recno()) << '\n';
    close_all(ws);
    return found ? kExitDone : kExitNo;
  }
  LineReader reader(s.in_fd, s.out);
  std::string line;
  while (reader.next(line)) {
    std::string why;
    auto value = key_value(line, type, epoch, &why);
    // A key that cannot be read still gets its answer line, 0, and the reason goes to standard
    // error. A script can thus pair the n-th answer with the n-th key. Standard error is flushed
    // at once; the answers are flushed when the reader next has to wait.
    if (!value) {
      s.err << "vortel-db: " << why << '\n';
      s.err.flush();
      s.out << "0\n";
      continue;
    }
    s.out << (t.seek(*value) ? std::to_string(t.recno()) : std::string("0")) << '\n';
  }
  close_all(ws);
  return kExitDone;
}

int pack_command(Session& s, const Args& args) {
  s.settings.deleted = true;
  Workspace ws(s.env, s.settings, &s.context);
  // Everything after the table is an index file. The table of commands asks for at least one
  // argument, so begin() + 1 is never past the end.
  const std::vector<std::string> indexes(args.positional.begin() + 1, args.positional.end());
  Table& t = open_table(s, ws, args.positional[0], indexes);
  // Taken before the pack, which changes the count. The path and the name are copied because the
  // failure path below needs them after the table has been closed.
  const std::uint32_t before = t.reccount();
  const std::string path = t.path();
  const std::string name = base_name(path);
  try {
    t.pack();
  } catch (const table::TableError& e) {
    // Closing may throw a second time. That error is swallowed so that the first one, which says
    // what went wrong, is the one reported.
    try {
      close_all(ws);
    } catch (const table::TableError&) {
      // The table takes no more writes after a failed one; nothing of it is lost here.
    }
    // Before the intent marker is down nothing has changed; once it is, the packed files
    // are the table and the next open (this one, if the files let it) moves them in.
    if (!s.env.exists(files::find_any_case(s.env, "", path + ".intent")))
      throw Failure(cp437::to_utf8(e.what()) + "; nothing changed in " + name);
    // From here on the pack counts as done, though it stumbled: the error is shown, but the
    // command goes on to an exit status of 0.
    s.err << "vortel-db: " << cp437::to_utf8(e.what()) << '\n';
    std::optional<std::uint32_t> after;
    try {
      // Opening the table again is what moves the packed files in, and the count read afterwards
      // is that of the packed table. If another program holds the table, `after` stays empty.
      if (ws.use(path)) after = ws.current()->reccount();
      close_all(ws);
    } catch (const table::TableError&) {
      // The close can throw after the count was read. The count is then dropped, so that the
      // message below speaks of a move still to be finished.
      after.reset();
    }
    if (after)
      s.out << "Kept " << std::to_string(*after) << " records, removed "
            << std::to_string(before - *after) << '\n';
    else
      s.out << "Packed " << name << "; the move into place finishes at the next open\n";
    return kExitDone;
  }
  // Read after the pack from the same open table: 120 records before and 100 now are reported as
  // 100 kept and 20 removed.
  const std::uint32_t after = t.reccount();
  close_all(ws);
  s.out << "Kept " << std::to_string(after) << " records, removed "
        << std::to_string(before - after) << '\n';
  return kExitDone;
}

// Records another program appended past the header's count and never counted are kept
// unseen by every open; recover counts them in, each checked, in one crash-safe step.
int recover_command(Session& s, const Args& args) {
  s.settings.deleted = false;
  Workspace ws(s.env, s.settings, &s.context);
  // The open's warnings are not printed, as the lines below tell of the uncounted records
  // themselves.
  Table& t = open_table(s, ws, args.positional[0], {}, Warnings::kShownByCommand);
  const std::uint32_t before = t.reccount();
  const std::uint32_t waiting = t.uncounted();
  if (waiting == 0) {
    close_all(ws);
    s.out << base_name(t.path()) << ": no records past the header's count; "
          << std::to_string(before) << " records, nothing to take in\n";
    return kExitDone;
  }
  std::string problem;
  // May take in fewer than are waiting, and then leaves the reason in problem. With 100 records
  // counted and 5 waiting, of which the fourth fails, 3 are taken in and the message says 3 of 5,
  // 103 records now.
  const std::uint32_t taken = t.take_in_uncounted(&problem);
  const std::string name = base_name(t.path());
  close_all(ws);
  s.out << name << ": took in " << std::to_string(taken) << " of " << std::to_string(waiting)
        << " records past the header's count; " << std::to_string(before + taken)
        << " records now\n";
  // The reason decides the status, not a comparison of the two numbers. What was taken in stays
  // in, even though the status is 1.
  if (!problem.empty()) {
    s.err << "vortel-db: " << cp437::to_utf8(name + ": " + problem) << '\n';
    return kExitNo;
  }
  return kExitDone;
}

// ---------------------------------------------------------------------------------------
// The commands

const std::vector<Command>& commands() {
  // Built at the first call and kept until the program ends, so run_vortel_db may hold a pointer
  // to one of its entries. An option is accepted only by the commands that list it. Each entry
  // lists kHelp, because --help after a command goes through the same parsing as its other
  // options. The two numbers are the limits on positional arguments, and SIZE_MAX lifts the upper
  // one.
  static const std::vector<Command> kCommands = {
      {"info",
       "Usage: vortel-db info TABLE\n"
       "\n"
       "Describes the table: its version byte, the date of its last update, the number of\n"
       "records (and how many are marked deleted), the header and record lengths, its memo\n"
       "file and each field's name, type, width and decimals. Damage noticed while opening\n"
       "the table is shown on \"Note\" lines. Nothing is written.\n",
       {kHelp},
       1,
       1,
       info_command},
      {"count",
       "Usage: vortel-db count TABLE [--where EXPR] [--deleted]\n"
       "\n"
       "Prints the number of records for which the condition EXPR is true (all records\n"
       "without --where), alone on a line.\n"
       "  --where EXPR  a condition over the fields, e.g. \"CITY = 'BOST' .AND. AGE > 30\"\n"
       "  --deleted     count records marked deleted too\n",
       {kHelp, kWhere, kDeleted},
       1,
       1,
       count_command},
      {"list",
       "Usage: vortel-db list TABLE [--where EXPR] [--fields A,B,...] [--csv] [--deleted]\n"
       "\n"
       "Prints the records in record order. The display form has a heading line, then one\n"
       "line per record: its number (with * when it is marked deleted) and the fields as\n"
       "the desk shows them, but dates with their century (YYYY-MM-DD); memo fields show\n"
       "their text with line ends as blanks. Text is decoded from the table's code page. --csv\n"
       "writes CSV (RFC 4180) with a header row of field names instead: text without its\n"
       "trailing blanks, numbers as digits, dates as YYYY-MM-DD, logicals as T or F (empty\n"
       "when not set), memo fields as their whole text. Text is written as UTF-8.\n"
       "  --where EXPR      only the records for which EXPR is true\n"
       "  --fields A,B,...  only these fields, in this order\n"
       "  --csv             CSV instead of the display form\n"
       "  --deleted         list records marked deleted too\n",
       {kHelp, kWhere, kFields, kCsv, kDeleted},
       1,
       1,
       list_command},
      {"index",
       "Usage: vortel-db index TABLE KEY-EXPR INDEX-FILE\n"
       "\n"
       "Builds the .ntx index INDEX-FILE on the key expression KEY-EXPR (for example\n"
       "\"lname+fname\" or \"DTOS(BORN)\"), replacing a file of that name.\n",
       {kHelp},
       3,
       3,
       index_command},
      {"seek",
       "Usage: vortel-db seek TABLE INDEX-FILE KEY [--deleted]\n"
       "\n"
       "Prints the number of the first record, in index order, whose key matches KEY; a\n"
       "shorter character key matches the keys that begin with it. Exit status 1 when no\n"
       "key matches. Numeric keys are given as numbers, date keys as YYYYMMDD, YYYY-MM-DD\n"
       "or mm/dd/yyyy, logical keys as T or F.\n"
       "With KEY \"-\" the keys are read from standard input, one a line, and one record\n"
       "number is printed a line for each (0 when none matches).\n"
       "  --deleted  records marked deleted match too\n",
       {kHelp, kDeleted},
       3,
       3,
       seek_command},
      {"agenda",
       "Usage: vortel-db agenda [DAYS] [--table FILE] [--csv]\n"
       "\n"
       "Prints the appointments of today and the next DAYS - 1 days (today alone without\n"
       "DAYS) from the calendar's table, appt.dbf of this folder unless --table names another:\n"
       "a heading for each day that has any, then one line each, by time. Appointments\n"
       "marked deleted are left out. Nothing is written.\n"
       "  --table FILE  the appointment table to read\n"
       "  --csv         CSV (RFC 4180): DATE (YYYY-MM-DD), TIME, BRIEF and COMMENTS\n",
       {kHelp, kTable, kCsv},
       0,
       1,
       agenda_command},
      {"contacts",
       "Usage: vortel-db contacts [TEXT] [--table FILE] [--csv]\n"
       "\n"
       "Prints the contacts of the phone directory's table (phone.dbf of this folder unless\n"
       "--table names another) whose last name, first name, company or number holds TEXT, in\n"
       "any case of its letters; every contact without TEXT. One line each, by name. Exit\n"
       "status 1 when TEXT matches nobody. Nothing is written.\n"
       "  --table FILE  the phone directory table to read\n"
       "  --csv         CSV (RFC 4180) of the names, company, number, extension and address\n",
       {kHelp, kTable, kCsv},
       0,
       1,
       contacts_command},
      {"sync",
       "Usage: vortel-db sync TABLE VDIR [--dry-run] [--prefer table|vdir]\n"
       "\n"
       "Keeps the phone directory's table and VDIR, a folder of vCards (one contact a .vcf\n"
       "file, as vdirsyncer keeps it in step with a CardDAV server), in step both ways:\n"
       "contacts added, changed or deleted on one side since the last sync are added,\n"
       "changed or deleted on the other. A contact changed on both sides is a conflict: the\n"
       "newer change wins and the other is kept (the table's as an extra \"conflict\" item,\n"
       "the item's in the report). An item written from the table keeps every property the\n"
       "table has no field for. What was synced is kept beside the table in TABLE.sync.\n"
       "  --dry-run              list what would change on each side, write nothing\n"
       "  --prefer table|vdir    which side wins a conflict, instead of the newer\n",
       {kHelp, kDryRun, kPrefer},
       2,
       2,
       sync_command},
      {"pack",
       "Usage: vortel-db pack TABLE [INDEX-FILE...]\n"
       "\n"
       "Removes the records marked deleted, and the memo texts only they used, then\n"
       "rebuilds the index files named. The old files stay in place until the new ones\n"
       "are complete.\n",
       {kHelp},
       1,
       SIZE_MAX,
       pack_command},
      {"recover",
       "Usage: vortel-db recover TABLE\n"
       "\n"
       "Takes in the whole records that another program appended past the header's count\n"
       "and never counted (it stopped before it wrote the count). Every open keeps them in\n"
       "the file without showing them, and no record can be added until they are taken\n"
       "in. Each is checked first; those before the first that fails the check are counted\n"
       "in one crash-safe step, and the exit status is 1 when some had to stay out.\n",
       {kHelp},
       1,
       1,
       recover_command},
      {"check",
       "Usage: vortel-db check TABLE [INDEX-FILE...]\n"
       "\n"
       "Checks the table, its memo file and the index files named, and prints every\n"
       "inconsistency found, one line each; exit status 1 when there is any. Nothing is\n"
       "written or repaired: an index found out of step is reported, not rebuilt.\n",
       {kHelp},
       1,
       SIZE_MAX,
       check_command},
      {"export",
       "Usage: vortel-db export TABLE --csv|--vcard|--ical [--where EXPR] [--fields A,B,...]\n"
       "\n"
       "Writes the records (those not marked deleted) to standard output, as UTF-8:\n"
       "  --csv    CSV (RFC 4180) with a header row, as \"list --csv\" writes it; --where,\n"
       "           --fields and --deleted work as they do there\n"
       "  --vcard  one vCard 4.0 per contact of a phone directory table (phone.dbf)\n"
       "  --ical   one iCalendar VEVENT per appointment of a calendar table (appt.dbf),\n"
       "           times in UTC\n"
       "Each contact and appointment carries its UID, which stays with the record through\n"
       "edits, packs and exports (kept in TABLE.uid beside the table).\n",
       {kHelp, kCsv, kVcard, kIcal, kWhere, kFields, kDeleted},
       1,
       1,
       export_command},
      {"import",
       "Usage: vortel-db import TABLE FILE [--dry-run] [--truncate] [--ignore-extra]\n"
       "                                   [--until DATE] [--index A,B] [--csv|--vcard|--ical]\n"
       "\n"
       "Adds the records of FILE to the table; the format follows the extension (.csv,\n"
       ".vcf, .ics) unless given. Every row is checked first: a file with a bad row is\n"
       "refused with its line (card, event) and the reason, nothing is written, and the\n"
       "exit status is 1. The table's own index (TABLE.ntx) and those named take the keys.\n"
       "  CSV      a header row of field names (any case); values by field type: numbers\n"
       "           as digits, dates YYYY-MM-DD or YYYYMMDD, logicals T/F/Y/N/true/false\n"
       "  vCard    2.1, 3.0 or 4.0 cards into a phone directory table: the first voice or\n"
       "           work number is kept, in the form \" 215-555-1234\" when it fits it\n"
       "  iCal     VEVENTs into a calendar table: times in local time, all-day events\n"
       "           without a time, recurring events as one appointment per date\n"
       "  --dry-run       check and list what would be imported, write nothing\n"
       "  --truncate      cut text too long for its field (and round numbers with too\n"
       "                  many decimals), reporting each cut; without it they are refused\n"
       "  --ignore-extra  leave out CSV columns that name no field\n"
       "  --until DATE    the last date of recurring events (default: two years from today)\n"
       "  --index A,B     more index files to keep in step\n"
       "  --skip-bad      leave out the cards, events and rows that cannot be imported,\n"
       "                  naming each, and import the others\n"
       "  --separator C   the CSV values' separator: one character, or tab (default ,)\n"
       "  --input-encoding NAME  the code page of a CSV file not in UTF-8 (1252, 850...)\n"
       "A card or event whose UID a record of the table has (from an earlier import or\n"
       "export) updates that record instead of adding one; the summary says which.\n",
       {kHelp, kCsv, kVcard, kIcal, kTruncate, kIgnoreExtra, kDryRun, kUntil, kIndex, kSkipBad,
        kSeparator, kInputEncoding},
       2,
       2,
       import_command},
  };
  return kCommands;
}

// Returns the status, so that a caller can report and leave in one statement. The hint names the
// command when it is known: "vortel-db seek --help" for seek, "vortel-db --help" when command is
// empty.
int usage_error(Output& err, const std::string& message, std::string_view command) {
  err << "vortel-db: " << message << '\n';
  err << "Run \"vortel-db " << (command.empty() ? "" : std::string(command) + " ")
      << "--help\" for usage.\n";
  return kExitFailed;
}

}  // namespace

// Opens the table with the indexes named and makes it the current one of ws. The reference
// returned is to a table that ws owns, so it must not be used beyond the life of ws. A false from
// use() means that another program holds the table; other errors pass through as exceptions.
Table& open_table(Session& s, Workspace& ws, const std::string& name,
                  std::span<const std::string> indexes, Warnings warnings) {
  if (!ws.use(name, indexes))
    throw Failure(base_name(ws.file_path(name, ".dbf")) + " is in use by another program");
  Table& t = *ws.current();
  // Warnings go to standard error, so that standard output holds nothing but the answer. A command
  // that passes kShownByCommand has to deal with t.warnings() itself.
  if (warnings == Warnings::kToStandardError)
    for (const std::string& w : t.warnings())
      s.err << "vortel-db: warning: " << cp437::to_utf8(w) << '\n';
  return t;
}

int run_vortel_db(std::span<const std::string> all_words, Output& out, Output& err, int in_fd,
                  files::Env& env) {
  // --encoding NAME, wherever it stands before a lone "--".
  std::vector<std::string> kept;
  // Stays null unless the option is given. If it is given more than once the last one holds, but
  // each must name a known code page.
  const CodePage* encoding = nullptr;
  for (std::size_t i = 0; i < all_words.size(); ++i) {
    const std::string& w = all_words[i];
    if (w == "--") {
      // The "--" is kept along with what follows it, since parse_args needs it to see where the
      // options end. After it, a word such as --encoding is an ordinary argument.
      kept.insert(kept.end(), all_words.begin() + static_cast<std::ptrdiff_t>(i), all_words.end());
      break;
    }
    std::optional<std::string> name;
    if (w == "--encoding") {
      // The next word is the value whatever it looks like. Moving i over it keeps it out of the
      // words passed on.
      if (i + 1 == all_words.size()) return usage_error(err, "--encoding needs a value", {});
      name = all_words[++i];
    } else if (w.rfind("--encoding=", 0) == 0) {
      // 11 is the length of "--encoding=", so "--encoding=850" leaves "850".
      name = w.substr(11);
    }
    if (!name) {
      kept.push_back(w);
      continue;
    }
    encoding = CodePage::named(*name);
    if (encoding == nullptr)
      return usage_error(err,
                         "--encoding: the code page \"" + *name +
                             "\" is not known (437, 850, 852, 865, 866, 1250 to 1254, UTF-8)",
                         {});
  }
  // A view of kept, which must not change from here on; the command's name is a reference into it
  // too.
  std::span<const std::string> words(kept);
  if (words.empty()) return usage_error(err, "no command given", {});
  const std::string& name = words[0];
  if (name == "--help" || name == "-h" || name == "help") {
    out << kOverview;
    return kExitDone;
  }
  const Command* command = nullptr;
  for (const Command& c : commands())
    if (c.name == name) command = &c;
  if (command == nullptr) return usage_error(err, "unknown command \"" + name + "\"", {});

  std::string problem;
  // The command's own name is left out, so positional[0] is the first argument after it.
  auto args = parse_args(words.subspan(1), command->options, &problem);
  if (!args) return usage_error(err, problem, name);
  // Comes before the arguments are counted, so that "vortel-db seek --help" works without the
  // three arguments that seek needs.
  if (args->has("help")) {
    out << command->help;
    return kExitDone;
  }
  const std::size_t n = args->positional.size();
  if (n < command->min_args) return usage_error(err, "too few arguments", name);
  if (n > command->max_args) return usage_error(err, "too many arguments", name);

  Session session{out, err, in_fd, env, {}, ToolContext()};
  // Set before the command runs, because the command builds its Workspaces from these settings.
  session.settings.encoding = encoding;
  try {
    // The handlers are tried from the top down, so the general one for std::exception stands last.
    // Texts from the engine are in code page 437 and are converted; a Failure is printed as it is,
    // so whoever throws one must already have put its text in UTF-8.
    return command->run(session, *args);
  } catch (const Failure& f) {
    err << "vortel-db: " << f.what() << '\n';
    // A Failure brings its own status. The other handlers fall through to kExitFailed at the end.
    return f.status();
  } catch (const table::TableError& e) {
    err << "vortel-db: " << cp437::to_utf8(e.what()) << '\n';
  } catch (const expr::EvalError& e) {
    err << "vortel-db: " << cp437::to_utf8(e.what()) << '\n';
  } catch (const std::exception& e) {
    err << "vortel-db: " << e.what() << '\n';
  }
  return kExitFailed;
}

// Looks through stored queries for dates whose century depends on the epoch, and gives a line for
// each one found. Tables without a FILENAME field and an MFILTER memo yield nothing, so it can be
// called on any table. It moves the table's current record and does not put it back.
std::vector<std::string> two_digit_year_queries(table::Table& t, int epoch) {
  std::vector<std::string> lines;
  const int filter = t.field_index("MFILTER");
  const int file = t.field_index("FILENAME");
  if (filter < 0 || file < 0 || t.fields()[static_cast<std::size_t>(filter)].type != 'M')
    return lines;
  for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
    t.go_to(n);
    // Needed because the check command opens the table with deleted records showing.
    if (t.deleted()) continue;
    const std::string text = t.get(filter).text();
    // The search runs on the upper-case copy, so that ctod( is found too, while the date is cut
    // from the original text. Positions found in one are used in the other, which relies on
    // upper() keeping the length.
    const std::string folded = upper(text);
    for (std::size_t at = folded.find("CTOD("); at != std::string::npos;
         at = folded.find("CTOD(", at + 5)) {
      // 5 is the length of "CTOD(", so this is the first character of the argument; blanks before
      // the quote are passed over.
      std::size_t open = at + 5;
      while (open < text.size() && text[open] == ' ') ++open;
      if (open >= text.size()) break;
      // Text may be quoted with ', " or [ ], and the bracket is the one that closes with a
      // different character. An argument that starts with none of these, such as a field name, is
      // no fixed date and is passed over.
      const char quote = text[open] == '[' ? ']' : text[open];
      if (quote != '\'' && quote != '"' && quote != ']') continue;
      const std::size_t close = text.find(quote, open + 1);
      // The quote is never closed, so there is no whole date to judge, and the rest of this text
      // is given up.
      if (close == std::string::npos) break;
      const std::string literal = text.substr(open + 1, close - open - 1);
      // The year is the last run of digits after the second separator.
      int runs = 0, year_digits = 0;
      // Counts the groups of digits and the length of the latest one. "03/15/98" ends with 3
      // groups and a length of 2, "03/15/1998" with 3 and 4.
      bool in_digits = false;
      for (char c : literal) {
        const bool digit = c >= '0' && c <= '9';
        // The length starts again with each new group, so that after the loop it belongs to the
        // last.
        if (digit && !in_digits) ++runs, year_digits = 0;
        if (digit) ++year_digits;
        in_digits = digit;
      }
      // With fewer than three groups there is no year to speak of, and three digits or more need
      // no window: "03/15" and "03/15/1998" are passed over, "03/15/98" is reported.
      if (runs < 3 || year_digits > 2) continue;
      // Read with the caller's epoch, so that the line can show which date the text stands for at
      // present. An empty date means that it could not be read, and is shown as "no date".
      const Date read = ctod(literal, epoch);
      lines.push_back(files::base_part(t.path()) + ": record " + std::to_string(n) +
                      ": the query's date '" + literal + "' has a two-digit year, read as " +
                      (read.is_empty() ? std::string("no date") : dtos(read)) +
                      " in this year's window; build the query again to fix its century");
    }
  }
  return lines;
}

}  // namespace vortel::tools

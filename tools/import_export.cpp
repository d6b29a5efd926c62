// vortel-db import and export: the commands, the checking of rows against the table's
// fields, the writing, and CSV (RFC 4180) in both directions.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

#include "platform/core/code_page.h"
#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/dbf_journal.h"
#include "platform/table/field_codec.h"
#include "platform/table/table_error.h"
#include "platform/table/workspace.h"
#include "tools/import_text.h"
#include "tools/progress.h"
#include "tools/interchange.h"
#include "tools/record_text.h"

namespace vortel::tools {

namespace {

using table::Field;
using table::Table;

// Applies separately to each list given to show_findings, so problems and notes both stop after 20
// lines.
constexpr std::size_t kProblemsShown = 20;

std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string extension_of(const std::string& path) {
  const std::string name = files::base_part(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lower(name.substr(dot + 1));
}

// The code page mark of a table (header byte 29).
constexpr std::uint64_t kMarkOffset = 29;

// A file that cannot be opened, or that ends before byte 29, yields nothing instead of an error;
// the import then leaves the copy's mark as it was made.
std::optional<std::uint8_t> read_mark(files::Env& env, const std::string& path) {
  auto file = env.open(path, files::OpenMode::kRead);
  if (!file) return std::nullopt;
  std::uint8_t mark = 0;
  auto got = (*file)->read_at(kMarkOffset, std::span<std::uint8_t>(&mark, 1));
  if (!got || *got != 1) return std::nullopt;
  return mark;
}

// Opens the file by itself, so the import calls it only after the workspace has closed the copy.
// Any failure is thrown, which stops the import before the copy replaces the table.
void write_mark(files::Env& env, const std::string& path, std::uint8_t mark) {
  auto file = env.open(path, files::OpenMode::kReadWrite);
  if (!file) throw Failure(path + ": " + file.error().message);
  Status st = (*file)->write_at(kMarkOffset, std::span<const std::uint8_t>(&mark, 1));
  // The sync runs only after a good write, and `st` then holds whichever step failed for the one
  // check below.
  if (st) st = (*file)->sync();
  if (!st) throw Failure(path + ": " + st.error().message);
}

// The code page a table names itself, by its .cpg file or its mark (no mark names none),
// and how it names it; nothing when it names none known here.
const CodePage* own_code_page(files::Env& env, const std::string& dbf_path, std::string* how) {
  const std::string name = files::base_part(dbf_path);
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string cpg = files::find_any_case(env, files::dir_part(dbf_path), stem + ".cpg");
  if (env.exists(cpg)) {
    files::DosFiles dos(env);
    if (auto text = dos.read_all(cpg)) {
      const std::string first(trim(std::string_view(*text).substr(0, text->find_first_of("\r\n"))));
      if (const CodePage* cp = CodePage::named(first)) {
        *how = files::base_part(cpg);
        return cp;
      }
    }
  }
  const std::optional<std::uint8_t> mark = read_mark(env, dbf_path);
  if (!mark || *mark == 0) return nullptr;
  char shown[8];
  std::snprintf(shown, sizeof shown, "0x%02X", *mark);
  *how = std::string("mark ") + shown;
  return CodePage::of_mark(*mark);
}

// ---------------------------------------------------------------------------------------
// Checking a row's values against the fields

// A value ready to be stored: bytes in the table's code page for C and M, a Value else.
struct Ready {
  // Index of the field in the table, the same index as the slot in ImportRow::values.
  int field;
  std::string bytes;
  Value value;
  // Tells which member counts: true means `bytes` goes through put_stored, false means `value`
  // goes through put.
  bool text;
};

bool digits_only(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Both accepted forms are reduced to eight digits, so "2024-03-05" becomes "20240305" and is then
// split 4, 2 and 2. Whether the day exists is left to Date::from_ymd, which may also return
// nothing.
std::optional<Date> parse_date(std::string_view s) {
  std::string compact;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-')
    compact =
        std::string(s.substr(0, 4)) + std::string(s.substr(5, 2)) + std::string(s.substr(8, 2));
  else
    compact = std::string(s);
  // The digit test has to come before std::stoi, which throws on text without a number. "2024-3-5"
  // also has eight characters and is turned away here.
  if (compact.size() != 8 || !digits_only(compact)) return std::nullopt;
  return Date::from_ymd(std::stoi(compact.substr(0, 4)), std::stoi(compact.substr(4, 2)),
                        std::stoi(compact.substr(6, 2)));
}

// A plain decimal number: an optional sign, digits, an optional point and digits.
bool parse_decimal(std::string_view s, double* value, int* decimals) {
  // Walks the text by hand because strtod alone would also take exponents, hexadecimal, "inf" and
  // "nan". `decimals` counts the digits after the point as written, trailing zeros included.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t int_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t int_digits = i - int_start;
  *decimals = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t frac_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    *decimals = static_cast<int>(i - frac_start);
  }
  // The scan must reach the end and have met at least one digit: "5." and ".5" pass, while ".",
  // "+", "1e5" and "1,5" do not.
  if (i != s.size() || int_digits + static_cast<std::size_t>(*decimals) == 0) return false;
  *value = std::strtod(std::string(s).c_str(), nullptr);
  // A very long run of digits overflows strtod to infinity, which counts as no number.
  return std::isfinite(*value);
}

// Decimals written beyond the last non-zero one do not count ("2.50" into one decimal).
int significant_decimals(std::string_view s, int decimals) {
  // "2.50" comes in with 2 decimals and leaves with 1, and "2.00" leaves with 0. The loop stops
  // when the decimals run out, so the zeros of "100" are not touched.
  std::size_t end = s.size();
  while (decimals > 0 && end > 0 && s[end - 1] == '0') --end, --decimals;
  return decimals;
}

// Shapes text before it is measured or converted. Memo text keeps its trailing blanks; character
// text loses them, so padding in the input cannot make a value too long for its field.
std::string text_for_field(std::string_view utf8, const Field& f) {
  std::string text(utf8);
  if (f.type == 'M') {
    // Memo lines end in CR LF, as the desk's editors write them.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Only a line feed without its carriage return gets one, so "a\nb\r\nc" becomes
      // "a\r\nb\r\nc" and existing pairs are not doubled.
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
      out += text[i];
    }
    return out;
  }
  return std::string(trim_right(text));
}

// The calendar's TIME: five characters "hh:mm" as its form takes them, or blank.
bool is_appointment_time(const Table& t, int field) {
  const Field& f = t.fields()[static_cast<std::size_t>(field)];
  return f.type == 'C' && f.length == table::kTimeWidth && upper(f.name) == "TIME" &&
         t.field_index("DATE") >= 0 &&
         t.fields()[static_cast<std::size_t>(t.field_index("DATE"))].type == 'D';
}

bool appointment_time(std::string_view text) {
  if (trim(text).empty() || text == "  :  " || text == "  :") return true;
  if (text.size() != 5 || text[2] != ':') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (text[i] < '0' || text[i] > '9') return false;
  return (text[0] - '0') * 10 + (text[1] - '0') < 24 && (text[3] - '0') * 10 + (text[4] - '0') < 60;
}

// The value `utf8` for field `f`: ready to store, or nothing with the problem noted.
std::optional<Ready> check_value(const Table& t, int field, std::string_view utf8,
                                 const std::string& where, const ImportOptions& options,
                                 ImportFindings& findings) {
  const Field& f = t.fields()[static_cast<std::size_t>(field)];
  const std::string name = t.code_page().to_utf8(f.name);
  auto refuse = [&](const std::string& why) {
    findings.problem(where, name + ": " + why);
    return std::nullopt;
  };
  const std::string_view bare = trim(utf8);
  switch (f.type) {
    case 'C':
    case 'M': {
      const std::string text = text_for_field(utf8, f);
      if (f.type == 'C' && text.find_first_of("\r\n") != std::string::npos)
        return refuse("a line end cannot be stored in a character field");
      if (text.find('\x1A') != std::string::npos)
        return refuse("the character 26 (end of file) cannot be stored");
      // Readers of the table take a 0 byte as the end of the text.
      if (text.find('\0') != std::string::npos) return refuse("the character 0 cannot be stored");
      char32_t missing = 0;
      auto bytes = t.code_page().from_utf8(text, &missing);
      if (!bytes) {
        if (missing == 0xFFFD)
          return refuse("the text is not UTF-8 (--input-encoding names the file's code page)");
        std::string shown;
        append_utf8(shown, missing);
        return refuse("the character \"" + shown + "\" (" + code_point_name(missing) +
                      ") cannot be stored in code page " + std::string(t.code_page().name()));
      }
      if (is_appointment_time(t, field) && !appointment_time(text))
        return refuse(quoted(text) + " is not a time of day hh:mm (00:00 to 23:59, or blank)");
      if (f.type == 'C' && bytes->size() > static_cast<std::size_t>(f.length)) {
        if (!options.truncate)
          return refuse(quoted(text) + " is longer than the field's " + std::to_string(f.length) +
                        (t.code_page().is_utf8() ? " bytes of UTF-8" : " characters") +
                        " (--truncate cuts it)");
        bytes->resize(t.code_page().cut_point(*bytes, static_cast<std::size_t>(f.length)));
        findings.note(
            where, name + ": " + quoted(text) + " cut to " + quoted(t.code_page().to_utf8(*bytes)));
      }
      if (f.type == 'M' && bytes->size() > (std::size_t{16} << 20))
        return refuse("memo text longer than 16 MiB");
      return Ready{field, std::move(*bytes), Value(), true};
    }
    case 'N': {
      if (bare.empty()) return std::nullopt;
      double value = 0;
      int decimals = 0;
      if (!parse_decimal(bare, &value, &decimals)) return refuse(quoted(bare) + " is not a number");
      if (significant_decimals(bare, decimals) > f.decimals) {
        if (!options.truncate)
          return refuse(quoted(bare) + " has more decimals than the field's " +
                        std::to_string(f.decimals) + " (--truncate rounds it)");
        findings.note(where, name + ": " + quoted(bare) + " rounded to " +
                                 std::to_string(f.decimals) + " decimals");
      }
      if (!table::format_number(value, f.length, f.decimals))
        return refuse(quoted(bare) + " does not fit the field (width " + std::to_string(f.length) +
                      ", " + std::to_string(f.decimals) + " decimals)");
      return Ready{field, {}, Value::number(value, f.decimals), false};
    }
    case 'D': {
      if (bare.empty()) return std::nullopt;
      auto d = parse_date(bare);
      if (!d) return refuse(quoted(bare) + " is not a date (YYYY-MM-DD or YYYYMMDD)");
      return Ready{field, {}, Value::date(*d), false};
    }
    case 'L': {
      if (bare.empty()) return std::nullopt;
      const std::string u = upper(bare);
      if (u == "T" || u == "Y" || u == "TRUE" || u == "YES" || u == ".T.")
        return Ready{field, {}, Value::logical(true), false};
      if (u == "F" || u == "N" || u == "FALSE" || u == "NO" || u == ".F.")
        return Ready{field, {}, Value::logical(false), false};
      return refuse(quoted(bare) + " is not a logical value (T, F, Y, N, true or false)");
    }
    default:
      return refuse("a field of type " + std::string(1, f.type) + " cannot be imported");
  }
}

void show_findings(Session& s, const std::string& file, const std::vector<std::string>& lines,
                   std::string_view kind) {
  std::size_t shown = 0;
  for (const std::string& line : lines) {
    // The count is compared before it grows, so the closing line appears at the 21st entry: 20
    // lines are all shown, and 25 show 20 and then "5 more".
    if (shown++ == kProblemsShown) {
      s.err << "vortel-db: " << file << ": " << std::to_string(lines.size() - kProblemsShown)
            << " more " << kind << '\n';
      break;
    }
    s.err << "vortel-db: " << file << ' ' << line << '\n';
  }
}

// A text file in a single-byte code page as UTF-8: its line ends, tabs and the rest of
// ASCII as they are (the code page would show control bytes as the PC's glyphs).
std::string file_text_as_utf8(std::string_view bytes, const CodePage& cp) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += cp.to_utf8(std::string_view(&c, 1));
  }
  return out;
}

// The table's file name without its extension ("phone" of /data/phone.dbf).
std::string alias_stem(const std::string& path) {
  const std::string name = files::base_part(path);
  // Without a dot rfind gives npos, and substr then returns the whole name.
  return name.substr(0, name.rfind('.'));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shared helpers

void require_fields(const Table& t, std::span<const std::string_view> names,
                    std::string_view what) {
  std::string missing;
  for (std::string_view n : names)
    if (t.field_index(n) < 0) missing += (missing.empty() ? "" : ", ") + std::string(n);
  if (!missing.empty())
    throw Failure(files::base_part(t.path()) + " is not " + std::string(what) + ": it has no " +
                  missing);
}

// Negative when the table has no such field. Callers that use the result as an index must have
// passed require_fields first.
int field_of(const Table& t, std::string_view name) {
  return t.field_index(name);
}

std::size_t character_count(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Counting the others counts code points, so
    // the two bytes of "é" count once, and a combining mark counts on its own.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string first_characters(std::string_view utf8, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // The cut falls just before the first byte of character max + 1, never inside one. With max
      // 2, "aéb" stops at byte 3 and gives "aé".
      if (count == max) return std::string(utf8.substr(0, i));
      ++count;
    }
  }
  return std::string(utf8);
}

// ---------------------------------------------------------------------------------------
// CSV

namespace {

struct CsvRecord {
  // The line where the record begins; a quoted value may carry the record over several more.
  int line;
  std::vector<std::string> values;
};

// The separator the first line seems to use when it is not `separator`: " (the values
// seem separated by ";": --separator ';')", or nothing.
std::string other_separator_hint(std::string_view text, char separator) {
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  if (first.find(separator) != std::string_view::npos) return {};
  for (const char* other : {";", "\t", "|", ","}) {
    if (*other == separator || first.find(*other) == std::string_view::npos) continue;
    const std::string shown = *other == '\t' ? "a tab" : "\"" + std::string(other) + "\"";
    const std::string option = *other == '\t' ? "tab" : "'" + std::string(other) + "'";
    return " (the values seem separated by " + shown + ": --separator " + option + ")";
  }
  return {};
}

// RFC 4180: fields separated by commas (or the separator given), records by CR LF or LF; a field in double quotes
// may hold commas, line ends and doubled quotes. Empty lines are passed over. Each record
// is given to `use` as it is read.
bool parse_csv(std::string_view text, char separator,
               const std::function<void(CsvRecord&&)>& use, ImportFindings& findings) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      i += text[i] == '\r' ? 2 : 1;
      ++line;
      continue;
    }
    CsvRecord record{line, {}};
    for (;;) {
      std::string value;
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            findings.problem("line " + std::to_string(opened),
                             "a quoted value is not closed before the end of the file");
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              value += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          value += text[i++];
        }
        if (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') {
          findings.problem("line " + std::to_string(line),
                           "text after the closing quote of a value" +
                               other_separator_hint(text, separator));
          return false;
        }
      } else {
        while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') {
          if (text[i] == '"') {
            findings.problem("line " + std::to_string(line),
                             "a double quote inside a value that is not quoted" +
                                 other_separator_hint(text, separator));
            return false;
          }
          value += text[i++];
        }
      }
      record.values.push_back(std::move(value));
      if (i < text.size() && text[i] == separator) {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] == '\r') {
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          i += 2;
        } else {
          findings.problem("line " + std::to_string(line), "a carriage return without a line feed");
          return false;
        }
      } else if (i < text.size()) {
        ++i;  // LF
      }
      ++line;
      break;
    }
    use(std::move(record));
  }
  return true;
}

}  // namespace

void read_csv(std::string_view file, const Table& t, const ImportOptions& options,
              std::vector<ImportRow>& rows, ImportFindings& findings) {
  stream_csv(file, t, options, [&rows](ImportRow&& row) { rows.push_back(std::move(row)); },
             findings);
}

void stream_csv(std::string_view file, const Table& t, const ImportOptions& options,
                const RowSink& sink, ImportFindings& findings) {
  // What the header and the records show is told only of a file that reads as CSV to its
  // end, the header's first and the records' only if the header is sound.
  ImportFindings of_header, of_records;
  bool header_read = false;
  std::size_t columns = 0;
  std::vector<int> column_field;
  const bool parsed = parse_csv(
      file, options.separator,
      [&](CsvRecord&& record) {
        if (!header_read) {
          // The header: each column names a field.
          header_read = true;
          const CsvRecord& header = record;
          columns = header.values.size();
          std::vector<int> seen(static_cast<std::size_t>(t.field_count()), 0);
          for (std::size_t c = 0; c < header.values.size(); ++c) {
            const std::string name(trim(header.values[c]));
            const std::string where = "line " + std::to_string(header.line);
            char32_t missing = 0;
            auto in_table = t.code_page().from_utf8(name, &missing);
            const int field = in_table ? t.field_index(*in_table) : -1;
            if (field < 0) {
              if (!options.ignore_extra)
                of_header.problem(
                    where, "the column " + quoted(name.substr(0, 40)) + " names no field of " +
                               files::base_part(t.path()) +
                               (header.values.size() == 1
                                    ? other_separator_hint(file, options.separator)
                                    : std::string()) +
                               " (--ignore-extra leaves it out)");
              column_field.push_back(-1);
              continue;
            }
            if (seen[static_cast<std::size_t>(field)]++ > 0)
              of_header.problem(where, "the column " + quoted(name) + " is given twice");
            column_field.push_back(field);
          }
          return;
        }
        if (!of_header.problems.empty()) return;
        const std::string where = "line " + std::to_string(record.line);
        if (record.values.size() != columns) {
          const std::string why = std::to_string(record.values.size()) +
                                  " values, but the header has " + std::to_string(columns) +
                                  " columns";
          if (options.skip_bad)
            of_records.note(where, why + " (skipped)");
          else
            of_records.problem(where, why);
          return;
        }
        ImportRow row{
            where,
            std::vector<std::optional<std::string>>(static_cast<std::size_t>(t.field_count())),
            {}, {}, {}};
        for (std::size_t c = 0; c < record.values.size(); ++c)
          if (column_field[c] >= 0)
            row.values[static_cast<std::size_t>(column_field[c])] = std::move(record.values[c]);
        sink(std::move(row));
      },
      findings);
  if (!parsed) return;
  if (!header_read) {
    findings.problem("line 1", "no header row of field names");
    return;
  }
  for (ImportFindings* of : {&of_header, &of_records}) {
    findings.problems.insert(findings.problems.end(), of->problems.begin(), of->problems.end());
    findings.notes.insert(findings.notes.end(), of->notes.begin(), of->notes.end());
    if (!findings.problems.empty()) return;
  }
}

// ---------------------------------------------------------------------------------------
// The commands

int import_command(Session& s, const Args& args) {
  const std::string& file = args.positional[1];
  std::string format;
  for (const char* f : {"csv", "vcard", "ical"})
    if (args.has(f)) {
      if (!format.empty()) throw Failure("give one of --csv, --vcard and --ical");
      format = f;
    }
  if (format.empty()) {
    const std::string ext = extension_of(file);
    if (ext == "csv") format = "csv";
    if (ext == "vcf" || ext == "vcard") format = "vcard";
    if (ext == "ics" || ext == "ical" || ext == "ifb") format = "ical";
    if (format.empty())
      throw Failure(file +
                    ": the format is not known by its extension (give --csv, --vcard or --ical)");
  }
  ImportOptions options;
  options.truncate = args.has("truncate");
  options.ignore_extra = args.has("ignore-extra");
  options.skip_bad = args.has("skip-bad");
  if (auto sep = args.value("separator")) {
    if (*sep == "tab" || *sep == "\\t" || *sep == "\t")
      options.separator = '\t';
    else if (sep->size() == 1 && (*sep)[0] != '"' && (*sep)[0] != '\r' && (*sep)[0] != '\n')
      options.separator = (*sep)[0];
    else
      throw Failure("--separator: " + quoted(*sep) + " is not one character (or tab)");
  }
  const CodePage* input_encoding = nullptr;
  if (auto name = args.value("input-encoding")) {
    input_encoding = CodePage::named(*name);
    if (input_encoding == nullptr)
      throw Failure("--input-encoding: " + quoted(*name) + " is not a code page known here");
  }
  options.until = default_horizon();
  if (auto until = args.value("until")) {
    auto d = parse_date(trim(*until));
    if (!d) throw Failure("--until: " + quoted(*until) + " is not a date (YYYY-MM-DD)");
    options.until = *d;
  }
  const bool dry_run = args.has("dry-run");

  ImportText input(s.env, file);
  // A file in another code page is read as UTF-8 from here on.
  if (input_encoding != nullptr && !input_encoding->is_utf8())
    input.hold(file_text_as_utf8(input.text(), *input_encoding));
  options.moved_on = [&input] { input.let_go(); };
  // Of a file another program changes while it is read, two readings would not agree.
  auto unchanged = [&](const std::string& table_name) {
    if (input.changed())
      throw Failure(files::base_part(file) + " was changed by another program while it was " +
                    "read; nothing was imported into " + table_name);
  };
  s.settings.deleted = false;
  table::Workspace ws(s.env, s.settings, &s.context);
  // The table's own index (phone.ntx beside phone.dbf) and those named take the new keys.
  std::vector<std::string> indexes;
  // (Named by the table's name without its extension: "phone.dbf" has phone.ntx too.)
  std::string stem = args.positional[0];
  if (extension_of(stem) == "dbf") stem.erase(stem.size() - 4);
  const std::string own = ws.file_path(stem, ".ntx");
  if (s.env.exists(files::find_any_case(s.env, files::dir_part(own), files::base_part(own))))
    indexes.push_back(own);
  if (auto more = args.value("index")) {
    std::string_view rest = *more;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string name(trim(rest.substr(0, comma)));
      if (!name.empty() && ws.file_path(name, ".ntx") != own) indexes.push_back(name);
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  Table& t = open_table(s, ws, args.positional[0], indexes);
  if (t.read_only()) throw Failure(files::base_part(t.path()) + " can only be read");
  // Text written in a code page the table says it is not in would leave it in two.
  if (s.settings.encoding != nullptr) {
    std::string how;
    const CodePage* own = own_code_page(s.env, t.path(), &how);
    if (own != nullptr && own != s.settings.encoding) {
      const std::string table_name = files::base_part(t.path());
      ws.close_all();
      throw Failure("--encoding " + std::string(s.settings.encoding->name()) +
                    " contradicts the code page " + std::string(own->name()) + " that " +
                    table_name + "'s " + how + " names: nothing was imported (its text would " +
                    "be in two code pages)");
    }
  }
  if (t.uncounted() != 0)
    throw Failure(files::base_part(t.path()) + " keeps " + std::to_string(t.uncounted()) +
                  " records past its header's count; nothing was imported (\"vortel-db "
                  "recover\" takes them in first)");

  // The file is read twice, one row at a time: first to check every row and learn what
  // the writing needs (which rows are kept, their identities), then to write, so that a
  // large file's rows are never all held at once.
  // The pages of the file the reading has passed go back to the system as it goes.
  // A reading that is named says how far it has got on a terminal (of `reading_total`
  // rows, where that is known).
  Progress progress(s.err);
  std::string reading;
  std::size_t reading_total = 0;
  auto read_rows = [&](const RowSink& sink, ImportFindings& found) {
    constexpr std::size_t kRowsBetweenMoves = 1024;
    std::size_t rows = 0;
    const RowSink each = [&](ImportRow&& row) {
      if (++rows % kRowsBetweenMoves == 0) {
        input.let_go();
        if (!reading.empty()) progress.at(reading, rows, reading_total);
      }
      sink(std::move(row));
    };
    const std::string_view bytes = input.text();
    if (format == "csv") stream_csv(bytes, t, options, each, found);
    if (format == "vcard") stream_vcards(bytes, t, options, each, found);
    if (format == "ical") stream_icalendar(bytes, t, options, each, found);
    input.let_go();
  };
  // The checked values of one row; nothing when a value is bad.
  auto ready_values = [&](const ImportRow& row, ImportFindings& of_row) {
    std::vector<Ready> values;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (!row.values[i]) continue;
      if (auto r = check_value(t, static_cast<int>(i), *row.values[i], row.where, options, of_row))
        values.push_back(std::move(*r));
    }
    return values;
  };

  // Every value of every row is checked before anything is written. With --skip-bad a
  // row with a bad value is left out and named instead. A row whose UID a record of the
  // table has updates that record; of two rows of the file with one UID the later stands.
  ImportFindings findings;
  ImportFindings checked;         // what the check of the values found
  std::vector<bool> passed;       // of each row read, whether the check kept it
  std::vector<bool> superseded;   // of each row kept, whether a later one has its UID
  // The identities the rows give (UID and RECURRENCE-ID), each once, with the last row
  // kept of each; and the rows whose identity an earlier row has, with that row (said
  // below, by where they are).
  table::UidMap given;
  std::vector<std::uint32_t> last_row_of;  // by entry of `given`
  std::vector<std::pair<std::uint32_t, std::uint32_t>> again;
  reading = "checking " + files::base_part(file) + ", row";
  read_rows(
      [&](ImportRow&& row) {
        ImportFindings of_row;
        ready_values(row, of_row);
        checked.notes.insert(checked.notes.end(), of_row.notes.begin(), of_row.notes.end());
        if (!of_row.problems.empty()) {
          for (const std::string& p : of_row.problems)
            (options.skip_bad ? checked.notes : checked.problems)
                .push_back(options.skip_bad ? p + " (skipped)" : p);
          if (options.skip_bad) {
            passed.push_back(false);
            return;
          }
        }
        passed.push_back(true);
        const std::size_t r = superseded.size();
        superseded.push_back(false);
        if (row.uid.empty()) return;
        if (const std::uint32_t k = given.find(row.uid, row.recurrence); k != 0) {
          std::uint32_t& last = last_row_of[k - 1];
          superseded[last] = true;
          again.emplace_back(last, static_cast<std::uint32_t>(r));
          last = static_cast<std::uint32_t>(r);
        } else {
          given.append(row.uid, row.recurrence, 0);
          last_row_of.push_back(static_cast<std::uint32_t>(r));
        }
      },
      findings);
  reading.clear();
  progress.clear();
  if (findings.problems.empty()) {
    findings.notes.insert(findings.notes.end(), checked.notes.begin(), checked.notes.end());
    findings.problems = std::move(checked.problems);
  }
  checked = ImportFindings();
  const std::string table_name = files::base_part(t.path());
  unchanged(table_name);
  const std::string file_name = files::base_part(file);
  if (!findings.problems.empty()) {
    show_findings(s, file_name, findings.problems, "problems");
    ws.close_all();
    s.err << "vortel-db: " << file_name << " refused: nothing was imported into " << table_name
          << '\n';
    return kExitNo;
  }
  show_findings(s, file_name, findings.notes, "notes");
  findings = ImportFindings();

  std::string uid_note;
  table::UidMap uids = table::uids_of(t, !dry_run, &uid_note);
  if (!uid_note.empty()) s.err << "vortel-db: " << uid_note << '\n';
  if (!again.empty()) {
    // Where the rows of a UID given twice are: a reading of its own, as such files are few.
    std::map<std::uint32_t, std::string> where_of;
    for (const auto& [earlier, later] : again) where_of[earlier], where_of[later];
    std::size_t read = 0, r = 0;
    ImportFindings ignored;
    read_rows(
        [&](ImportRow&& row) {
          if (read >= passed.size() || !passed[read++]) return;
          if (auto it = where_of.find(static_cast<std::uint32_t>(r++)); it != where_of.end())
            it->second = row.where;
        },
        ignored);
    unchanged(table_name);
    for (const auto& [earlier, later] : again)
      s.err << "vortel-db: " << file_name << ' ' << where_of[later] << ": the UID of "
            << where_of[earlier] << " again: this one is taken\n";
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(again);
  // The record each kept row updates (0: none, the row adds one).
  std::vector<std::uint32_t> update_of(superseded.size(), 0);
  if (!given.empty())
    for (std::uint32_t i = 1; i <= uids.size(); ++i) {
      // The first record of an identity is the one updated.
      const std::uint32_t k = given.find(uids.uid(i), uids.recurrence(i));
      if (k != 0 && update_of[last_row_of[k - 1]] == 0) update_of[last_row_of[k - 1]] = i;
    }
  given = table::UidMap();
  std::vector<std::uint32_t>().swap(last_row_of);  // (an assignment of {} keeps the room)
  // The first reading's many small blocks go back to the system: the writing's are of
  // other sizes and would not take their place.
  malloc_trim(0);
  std::size_t adding = 0, updating = 0;
  for (std::size_t r = 0; r < superseded.size(); ++r)
    if (!superseded[r]) ++(update_of[r] != 0 ? updating : adding);
  // The second reading: each kept row that stands, with the record it updates.
  auto each_row = [&](const std::function<void(ImportRow&, std::uint32_t update)>& use) {
    std::size_t read = 0, r = 0;
    ImportFindings ignored;
    read_rows(
        [&](ImportRow&& row) {
          if (read >= passed.size() || !passed[read++]) return;
          const std::size_t at = r++;
          if (at < superseded.size() && !superseded[at]) use(row, update_of[at]);
        },
        ignored);
  };
  if (dry_run) {
    s.out << "Would import " << std::to_string(adding + updating) << " records into "
          << table_name << " (" << std::to_string(adding) << " added, "
          << std::to_string(updating) << " updated):\n";
    each_row([&](ImportRow& row, std::uint32_t update) {
      std::string line = "  " + row.where + " " +
                         (update != 0 ? "updates record " + std::to_string(update)
                                      : std::string("adds")) +
                         ":";
      for (std::size_t i = 0; i < row.values.size(); ++i) {
        if (!row.values[i] || trim(*row.values[i]).empty()) continue;
        line += " " + t.code_page().to_utf8(t.fields()[i].name) + "=" + csv_quoted(*row.values[i]);
      }
      s.out << line << '\n';
    });
    unchanged(table_name);
    ws.close_all();
    return kExitDone;
  }
  // The rows go into a copy of the table made beside it, whose indexes are built there;
  // the copy then takes the table's place with them in one step. A write that fails, or a
  // crash, leaves the table as it was.
  const std::string target = t.path();
  const std::string stage =
      files::join_path(files::dir_part(target), alias_stem(target) + "_import");
  struct Index {
    std::string key, path, staged;
  };
  std::vector<Index> index_files;
  for (int i = 0; i < t.index_count(); ++i) {
    const std::string path = t.index_path(i);
    index_files.push_back({t.index_key(i), path, stage + "_" + std::to_string(i + 1) + ".ntx"});
  }
  // The copy's files under one claim (TABLE.dbf.work) that names them as the import's
  // own, held by a lock while it runs, so that what a killed import left is known and
  // removed (by the next open of the table, or the next import) instead of blocking every
  // later import.
  std::vector<std::string> stage_files{ws.file_path(stage, ".dbf"), ws.file_path(stage, ".dbt")};
  for (const std::string& made : {stage_files[0], stage_files[1]})  // made as replacements
    stage_files.push_back(files::Replacement::temporary_for(made));
  stage_files.push_back(table::DbfJournal::path_for(stage_files[0]));
  stage_files.push_back(stage_files[0] + ".intent");
  stage_files.push_back(files::Replacement::temporary_for(stage_files[0] + ".intent"));
  // The copy's record identities, written beside it before it takes the table's place.
  const std::string stage_uids = table::UidMap::path_for(s.env, stage_files[0]);
  stage_files.push_back(stage_uids);
  stage_files.push_back(files::Replacement::temporary_for(stage_uids));
  for (const Index& idx : index_files) {
    stage_files.push_back(ws.file_path(idx.staged, ".ntx"));
    stage_files.push_back(table::index_change_marker(ws.file_path(idx.staged, ".ntx")));
    stage_files.push_back(files::Replacement::temporary_for(ws.file_path(idx.staged, ".ntx")));
  }
  if (auto cleared = files::remove_abandoned_work(s.env, target); !cleared)
    throw Failure(cleared.error().describe() + "; nothing was imported into " + table_name);
  if (s.env.exists(files::WorkClaim::path_for(target)))
    throw Failure(table_name + " is being imported into by another program");
  // A file of the copy's name is never replaced: it may be a table of the user's own.
  for (const std::string& in_the_way : {ws.file_path(stage, ".dbf"), ws.file_path(stage, ".dbt")})
    if (s.env.exists(in_the_way))
      throw Failure(in_the_way + " is in the way of the import, which makes its copy of " +
                    table_name + " under that name (remove it if an import cut short left it)");
  for (const Index& idx : index_files)
    if (const std::string in_the_way = ws.file_path(idx.staged, ".ntx"); s.env.exists(in_the_way))
      throw Failure(in_the_way +
                    " is in the way of the import (remove it if an import cut short left it)");
  auto claimed = files::WorkClaim::make(s.env, target, stage_files);
  if (!claimed)
    throw Failure(claimed.error().describe() + "; nothing was imported into " + table_name);
  std::unique_ptr<files::WorkClaim> claim = std::move(*claimed);
  const std::string intent = target + ".intent";
  const CodePage* const setting = s.settings.encoding;
  const std::optional<std::uint8_t> mark = read_mark(s.env, target);
  std::size_t done = 0;
  std::vector<std::pair<std::uint32_t, std::string>> updated_from;  // the first few updates
  try {
    s.settings.encoding = &t.code_page();  // the copy keeps the table's code page
    if (!ws.copy_structure(stage)) throw Failure(files::base_part(stage) + " is in use");
    ws.select(0);
    if (!ws.use(stage)) throw Failure(files::base_part(stage) + " is in use");
    table::Table& copy = *ws.current();
    ws.append_from(target);
    // The copy holds the table's records under their own numbers, then the new ones.
    table::UidMap staged = std::move(uids);
    staged.reserve(staged.size() + adding);
    // The rows go into the copy as one batch: the copy is the import's own until it takes
    // the table's place, so a record updated needs no sync of its own.
    table::Table::Batch batch(copy);
    reading = "importing into " + table_name + ", row";
    reading_total = passed.size();
    each_row([&](ImportRow& row, std::uint32_t update) {
      ImportFindings ignored;
      const std::vector<Ready> ready = ready_values(row, ignored);
      if (update != 0) {
        copy.go_to(update);
        if (copy.deleted()) copy.recall();
        // Fields the file gives no value leave the record's value as it is; the formats
        // that say a value is gone give an empty one.
        const std::vector<int>& own = row.only_when_added;
        for (const Ready& r : ready) {
          if (std::find(own.begin(), own.end(), r.field) != own.end()) continue;
          Status st = r.text ? copy.put_stored(r.field, r.bytes) : copy.put(r.field, r.value);
          if (!st) throw table::TableError(std::move(st).error());
        }
        if (updated_from.size() <= kProblemsShown)
          updated_from.emplace_back(update, row.where);
      } else {
        if (!copy.append_blank()) throw Failure(table_name + " refused a new record");
        for (const Ready& r : ready) {
          Status st = r.text ? copy.put_stored(r.field, r.bytes) : copy.put(r.field, r.value);
          if (!st) throw table::TableError(std::move(st).error());
        }
        if (row.uid.empty())
          staged.append(table::new_uid(), {}, 0);
        else
          staged.append(row.uid, row.recurrence, 0);
      }
      ++done;
    });
    reading.clear();
    progress.clear();
    // The file has been read for the last time.
    if (input.changed())
      throw Failure(file_name + " was changed by another program while it was read");
    input.release();
    batch.commit();
    copy.commit();
    {
      const std::vector<std::uint64_t> fingerprints = table::fingerprints_of(copy);
      staged.truncate(fingerprints.size());
      for (std::size_t i = 0; i < fingerprints.size() && i < staged.size(); ++i)
        staged.set_fingerprint(static_cast<std::uint32_t>(i + 1), fingerprints[i]);
      if (Status st = staged.write(s.env, copy.path()); !st)
        throw table::TableError(std::move(st).error());
      staged = table::UidMap();
    }
    for (const Index& idx : index_files) copy.index_on(idx.key, idx.staged);
    ws.close_all();
    // The copy keeps the table's own mark, whatever code page it was read in: a mark of
    // another program's, or none, means to others what it meant before the import.
    if (mark) write_mark(s.env, ws.file_path(stage, ".dbf"), *mark);
    std::vector<table::Workspace::IndexMove> moves;
    for (const Index& idx : index_files) moves.push_back({idx.staged, idx.path});
    if (!ws.replace_table(stage, target, moves))
      throw Failure(table_name + " is in use by another program");
    s.settings.encoding = setting;
  } catch (const std::exception& e) {
    s.settings.encoding = setting;
    try {
      ws.close_all();
    } catch (const std::exception&) {
      // The copy is abandoned whole below.
    }
    const std::string why = cp437::to_utf8(e.what());
    if (s.env.exists(files::find_any_case(s.env, "", intent))) {
      // Past the commit point: the intent marker lists the moves, and the copy's files are
      // their sources. The change is made; finish it now if the files let us (the claim
      // goes once the moves are done, with what they leave of the copy).
      bool finished = false;
      try {
        finished = ws.use(target);
        ws.close_all();
      } catch (const std::exception&) {
        finished = false;
      }
      if (finished)
        claim->release();
      else
        claim->leave();  // the next open finishes the moves first, then removes the rest
      s.err << "vortel-db: " << why << '\n';
      s.out << "Imported " << std::to_string(done) << " records into " << table_name
            << (finished ? "" : "; the move into place finishes at the next open") << '\n';
      return kExitDone;
    }
    claim->release();  // the copy's files, then the claim
    throw Failure(why + "; nothing was imported into " + table_name);
  }
  claim->release();  // what the moves leave of the copy: nothing, or its work files
  std::string kept;
  for (const Index& idx : index_files)
    kept += (kept.empty() ? "" : ", ") + files::base_part(idx.path);
  s.out << "Imported " << std::to_string(done) << " records into " << table_name << " ("
        << std::to_string(adding) << " added, " << std::to_string(updating) << " updated";
  if (!kept.empty()) s.out << "; " << kept << " kept in step";
  s.out << ")\n";
  // Which records the file's UIDs found.
  for (std::size_t shown = 0; shown < updated_from.size(); ++shown) {
    if (shown == kProblemsShown) {
      s.out << "  and " << std::to_string(updating - kProblemsShown) << " more updated\n";
      break;
    }
    s.out << "  record " << std::to_string(updated_from[shown].first) << " updated from "
          << updated_from[shown].second << '\n';
  }
  return kExitDone;
}

// Two years from today, the limit for repeating events when --until is not given.
Date default_horizon() {
  ToolContext c;
  const Date today = c.today();
  const int month = today.month();
  const int day = today.day();
  auto d = Date::from_ymd(today.year() + 2, month, day);
  // Only 29 February can fail to exist two years later: 2024-02-29 gives 2026-02-28.
  if (!d) d = Date::from_ymd(today.year() + 2, month, 28);
  return d.value_or(today);
}

std::optional<FieldValue> checked_value(const Table& t, int field, std::string_view utf8,
                                        const std::string& where, const ImportOptions& options,
                                        ImportFindings& findings) {
  auto r = check_value(t, field, utf8, where, options, findings);
  if (!r) return std::nullopt;
  return FieldValue{r->field, std::move(r->bytes), std::move(r->value), r->text};
}

Status put_value(Table& t, const FieldValue& v) {
  return v.text ? t.put_stored(v.field, v.bytes) : t.put(v.field, v.value);
}

int export_command(Session& s, const Args& args) {
  int formats = 0;
  for (const char* f : {"csv", "vcard", "ical"}) formats += args.has(f) ? 1 : 0;
  if (formats != 1) throw Failure("give one of --csv, --vcard and --ical");
  if (args.has("csv")) return list_command(s, args);
  s.settings.deleted = true;
  table::Workspace ws(s.env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.positional[0]);
  // The records' lasting identities, given to those that had none yet and kept beside
  // the table for the next export.
  std::string uid_note;
  const table::UidMap uids = table::uids_of(t, true, &uid_note);
  if (!uid_note.empty()) s.err << "vortel-db: " << uid_note << '\n';
  int status = kExitDone;
  if (args.has("vcard")) status = write_vcards(s, t, uids);
  if (args.has("ical")) status = write_icalendar(s, t, uids);
  ws.close_all();
  return status;
}

}  // namespace vortel::tools

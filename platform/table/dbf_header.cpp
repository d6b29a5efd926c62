/*
 * Turns the leading bytes of a table file into a checked DbfHeader, builds such bytes for a new
 * table, and checks field definitions before they are used. To read, a caller passes the first 32
 * bytes to header_bytes_needed(), reads as many bytes as it says, and hands them to
 * parse_dbf_header(). Oddities that still let records be located become warnings, some of which
 * also make the table read-only; the rest end in an error. To write, lay_out_fields() yields
 * fields with their offsets, and build_dbf_header() relies on those offsets. Nothing is kept
 * between calls.
 */
#include "platform/table/dbf_header.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/core/text.h"
#include "platform/table/little_endian.h"

namespace vortel::table {

namespace {

// Lower-case letters fail here, so the name must be upper-cased first, as lay_out_fields() does.
bool name_char(char c, bool first) {
  if (c >= 'A' && c <= 'Z') return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool DbfHeader::has_memo_field() const {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
}

std::size_t header_bytes_needed(std::span<const std::uint8_t> first32, std::uint64_t file_size) {
  if (first32.size() < kDbfHeaderSize) return kDbfHeaderSize;
  std::uint64_t wanted = get16(first32.data() + 8);
  // The lower bound is applied before the file size, so a claimed length of 0 still asks for 32
  // bytes, a claim of 5000 in a 1000-byte file asks for 1000, and a 20-byte file gives 20, which
  // parse_dbf_header() then rejects.
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, 32), file_size));
}

Result<ParsedHeader> parse_dbf_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size,
                                      const std::string& path) {
  // The fixed header bytes, up to p[29], are read below without further checks, so this test has
  // to come first.
  if (file_size < kDbfHeaderSize || bytes.size() < kDbfHeaderSize)
    return Error::corrupt(path, "not a dBASE table: the file is too short");
  ParsedHeader out;
  DbfHeader& h = out.header;
  const std::uint8_t* p = bytes.data();
  h.version = p[0];
  switch (h.version) {
    case 0x03:
    case 0x83:
    case 0x04:
    case 0x05:
      break;
    case 0x8B:
    case 0x8E:
      out.writable = false;
      out.warnings.push_back("a later dBASE table: opened for reading only");
      break;
    default:
      return Error::corrupt(path,
                            "not a dBASE III table (version byte " + std::to_string(p[0]) + ")");
  }
  if (p[15] != 0) return Error::corrupt(path, "the table is encrypted");
  h.year = 1900 + p[1];
  // Byte 95 gives 1995, while byte 24 gives 1924 and so 2024; byte 124 gives 2024 directly. Month
  // and day are taken as found, unchecked.
  if (h.year < 1980) h.year += 100;
  h.month = p[2];
  h.day = p[3];
  h.count = get32(p + 4);
  h.header_length = get16(p + 8);
  h.record_length = get16(p + 10);
  h.language = p[29];
  if (h.header_length < kDbfHeaderSize + 1)
    return Error::corrupt(
        path, "damaged table header (header length " + std::to_string(h.header_length) + ")");
  // This also keeps the subtraction that counts whole records at the end from wrapping below zero.
  if (h.header_length > file_size)
    return Error::corrupt(path, "damaged table header (header length beyond the end of the file)");
  // From here on, each descriptor slot that lies within header_length also lies within `bytes`,
  // which the loop below depends on.
  if (bytes.size() < h.header_length) return Error::corrupt(path, "table header cut short");
  if (h.record_length == 0) return Error::corrupt(path, "damaged table header (record length 0)");
  if (p[28] != 0)
    out.warnings.push_back("another program keeps a production index that is not updated here");

  // Descriptors: 32-byte slots from offset 32 up to the 0x0D or the end of the header.
  std::uint32_t offset = 1;
  // Runs parallel to h.fields, one entry per field and 0 for other types, because the decimals of
  // C fields are cleared before the record length is compared.
  std::vector<int> c_high;  // decimals of C fields, the possible high length byte
  // A slot must fit whole inside the header, so a header with no 0x0D ends the loop as well.
  for (std::size_t at = kDbfHeaderSize; at + kDescriptorSize <= h.header_length;
       at += kDescriptorSize) {
    const std::uint8_t* d = p + at;
    if (d[0] == kHeaderEnd) break;
    Field f;
    std::size_t len = 0;
    while (len < 11 && d[len] != 0) ++len;
    f.name = upper(std::string(reinterpret_cast<const char*>(d), len));
    // The file's own spelling is kept only when upper-casing changed it, so that
    // build_dbf_header() can write it back.
    if (std::memcmp(f.name.data(), d, len) != 0) f.spelled.assign(reinterpret_cast<const char*>(d), len);
    f.type = static_cast<char>(d[11]);
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    f.length = d[16];
    f.decimals = d[17];
    c_high.push_back(f.type == 'C' ? d[17] : 0);
    switch (f.type) {
      case 'C':
        f.decimals = 0;
        break;
      case 'F':
        f.type = 'N';
        break;
      case 'N':
      case 'D':
      case 'L':
      case 'M':
        break;
      default:
        // The field is kept rather than skipped: its width still counts, so the fields after it
        // stay at their right offsets.
        out.writable = false;
        out.warnings.push_back("field " + f.name + " of unknown type " +
                               std::string(1, static_cast<char>(d[11])) + " read as text");
        f.type = 'C';
        f.decimals = 0;
        break;
    }
    if (f.type != 'N') f.decimals = 0;
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) return Error::corrupt(path, "damaged table header (no fields)");

  auto lay_out = [&h, &offset] {
    offset = 1;
    for (Field& f : h.fields) {
      f.offset = offset;
      offset += static_cast<std::uint32_t>(f.length);
    }
  };
  // Offsets start at 1 because byte 0 of a record is the deletion flag; afterwards `offset` is the
  // sum of the widths plus that byte.
  lay_out();
  if (offset != h.record_length) {
    // Long character fields of later writers keep the high byte of the length in the
    // decimals byte; take that reading only when it makes the sum come right.
    std::uint32_t extra = 0;
    for (int high : c_high) extra += static_cast<std::uint32_t>(high) * 256;
    // All the high bytes are applied or none. A single C field with length byte 44 and decimals
    // byte 1 first adds up to 45; with a record length of 301 the extra 256 fits, and the field
    // becomes 300 wide.
    if (extra != 0 && offset + extra == h.record_length) {
      for (std::size_t i = 0; i < h.fields.size(); ++i) h.fields[i].length += c_high[i] * 256;
      lay_out();
    } else {
      out.writable = false;
      out.warnings.push_back("record length " + std::to_string(h.record_length) +
                             " in the header, fields add up to " + std::to_string(offset) +
                             ": opened for reading only");
      // Fields that fall short of the record merely leave spare bytes at its end, but longer ones
      // would reach into the next record.
      if (offset > h.record_length)
        return Error::corrupt(path, "damaged table header (fields longer than the record)");
    }
  }
  // Widths are checked only after the long-field reading, since a C field with length byte 0 and
  // high byte 1 is a valid 256 wide.
  for (const Field& f : h.fields) {
    if (f.length == 0)
      return Error::corrupt(path, "damaged table header (field " + f.name + " of width 0)");
    const int fixed = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.type == 'M' ? 10 : 0;
    if (fixed != 0 && f.length != fixed && out.writable) {
      out.writable = false;
      out.warnings.push_back("field " + f.name + " of type " + std::string(1, f.type) + " is " +
                             std::to_string(f.length) + " wide: opened for reading only");
    }
  }

  // The division drops a partial last record and the end mark. With a 65-byte header, 10-byte
  // records and a 96-byte file, 31 / 10 gives 3 records; a header count of 5 is then cut to 3 with
  // a warning, while header.count stays 5.
  const std::uint64_t avail = (file_size - h.header_length) / h.record_length;
  out.records = static_cast<std::uint32_t>(std::min<std::uint64_t>(h.count, avail));
  if (h.count > avail)
    out.warnings.push_back("record count " + std::to_string(h.count) + " in the header, " +
                           std::to_string(avail) + " whole records in the file");
  return out;
}

// Header and record length are worked out from the fields, not taken from `h`; version, language
// and field offsets are copied as they stand. The zero fill supplies the reserved bytes and the
// NULs after names. Two fields give 32 + 64 + 1 = 97 bytes.
std::vector<std::uint8_t> build_dbf_header(const DbfHeader& h) {
  const std::size_t n = h.fields.size();
  std::vector<std::uint8_t> out(kDbfHeaderSize + kDescriptorSize * n + 1, 0);
  std::uint8_t* p = out.data();
  p[0] = h.version;
  encode_date_and_count(p + 1, h.year, h.month, h.day, h.count);
  put16(p + 8, static_cast<std::uint32_t>(out.size()));
  std::uint32_t reclen = 1;
  for (const Field& f : h.fields) reclen += static_cast<std::uint32_t>(f.length);
  put16(p + 10, reclen);
  p[29] = h.language;
  for (std::size_t i = 0; i < n; ++i) {
    const Field& f = h.fields[i];
    std::uint8_t* d = p + kDbfHeaderSize + kDescriptorSize * i;
    // The kept spelling is used only while it still matches the name, so a renamed field does not
    // get its old spelling back.
    const std::string& name = !f.spelled.empty() && upper(f.spelled) == f.name ? f.spelled : f.name;
    // Copying at most 10 bytes leaves the eleventh as the closing NUL.
    std::memcpy(d, name.data(), std::min<std::size_t>(name.size(), 10));
    d[11] = static_cast<std::uint8_t>(f.type);
    put32(d + 12, f.offset);
    d[16] = static_cast<std::uint8_t>(f.length);
    d[17] = static_cast<std::uint8_t>(f.decimals);
  }
  out.back() = kHeaderEnd;
  return out;
}

// Fills seven bytes from `at1`, which points at header byte 1, not at the header's start. The year
// is clamped to what one byte can hold: 2024 is stored as 124.
void encode_date_and_count(std::uint8_t* at1, int year, int month, int day, std::uint32_t count) {
  at1[0] = static_cast<std::uint8_t>(std::clamp(year - 1900, 0, 255));
  at1[1] = static_cast<std::uint8_t>(month);
  at1[2] = static_cast<std::uint8_t>(day);
  put32(at1 + 3, count);
}

Result<std::vector<Field>> lay_out_fields(std::span<const FieldSpec> specs,
                                          const std::string& path) {
  if (specs.empty()) return Error::invalid(path, "no field defined");
  if (specs.size() > static_cast<std::size_t>(kMaxFieldsWritten))
    return Error::invalid(path, "more than 128 fields");
  std::vector<Field> fields;
  std::set<std::string> names;
  std::uint32_t offset = 1;
  for (const FieldSpec& s : specs) {
    // Trimming and upper-casing come before the checks, so " city" and "CITY" count as the same
    // name.
    std::string name = upper(trim(s.name));
    auto bad = [&](const std::string& what) {
      return Error::invalid(
          path, "field " + (name.empty() ? std::string("(blank)") : name) + ": " + what);
    };
    if (name.empty() || name.size() > 10) return bad("a name of 1 to 10 characters is needed");
    for (std::size_t i = 0; i < name.size(); ++i)
      if (!name_char(name[i], i == 0))
        return bad("a name is letters, digits and _ and starts with a letter");
    if (!names.insert(name).second) return bad("the name is used twice");
    char type = s.type >= 'a' && s.type <= 'z' ? static_cast<char>(s.type - 'a' + 'A') : s.type;
    int width = s.length;
    switch (type) {
      case 'C':
        if (width < 1 || width > 254) return bad("a character field is 1 to 254 wide");
        break;
      case 'N':
        if (width < 1 || width > kMaxNumericWritten) return bad("a numeric field is 1 to 19 wide");
        if (s.decimals < 0 || s.decimals > 15) return bad("decimals are 0 to 15");
        // A width of 5 allows 3 decimals, as in 9.999, but not 4. Without decimals no point is
        // needed, so a width of 1 passes.
        if (s.decimals > 0 && s.decimals > width - 2)
          return bad("the width must hold the decimals, the point and a digit");
        break;
      case 'D':
        if (width != 8) return bad("a date field is 8 wide");
        break;
      case 'L':
        if (width != 1) return bad("a logical field is 1 wide");
        break;
      case 'M':
        if (width != 10) return bad("a memo field is 10 wide");
        break;
      default:
        return bad("the type must be C, N, D, L or M");
    }
    if (type != 'N' && s.decimals != 0) return bad("only numeric fields have decimals");
    fields.push_back({name, type, width, type == 'N' ? s.decimals : 0, offset, {}});
    offset += static_cast<std::uint32_t>(width);
  }
  // `offset` is now the whole record length, deletion flag included, so the widths may add up to
  // 3999 at most.
  if (offset > static_cast<std::uint32_t>(kMaxRecordLengthWritten))
    return Error::invalid(path, "records longer than 4000 bytes");
  return fields;
}

}  // namespace vortel::table

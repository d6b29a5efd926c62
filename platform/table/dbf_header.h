// The header of a dBASE III table file: reading it from the bytes of any file, however
// odd or damaged, and writing it for tables this engine makes.
//
// File layout (little-endian):
//
//   [32-byte header][32-byte field descriptor] x n [0x0D][padding][record] x count [0x1A]
//
//   Header
//     0   1  version: 0x03 no memo, 0x83 with a dBASE III .dbt (0x04/0x05 later writers,
//            same records; 0x8B dBASE IV memo; 0x8E SQL table)
//     1   3  date of last update: year - 1900, month, day (a year before 1980 is + 100)
//     4   4  record count
//     8   2  header length = offset of record 1 (always used: padded headers are common)
//     10  2  record length, the deletion flag included
//     12  3  reserved (14: dBASE IV transaction flag)
//     15  1  dBASE IV encryption flag: the records are scrambled when not 0
//     16  12 reserved for multi-user use
//     28  1  production index flag of later writers
//     29  1  language driver / code page mark (0x01 = code page 437 on tables we create)
//     30  2  reserved
//
//   Field descriptor i, at 32 + 32 i, up to a slot starting with 0x0D
//     0   11 name, ASCII, NUL-terminated (bytes after the first NUL may be garbage)
//     11  1  type: C N D L M (F of later writers reads as N)
//     12  4  address in memory / offset in record: ignored, offsets are added up
//     16  1  length
//     17  1  decimals (N); some writers use it as the high byte of a C length > 255
//     18  14 reserved, work-area id, SET FIELDS flag
//
// Reading never trusts the header's claims beyond the file: the header length must lie
// inside the file, the record length must be the sum of the field lengths (else the table
// is read-only), and the records counted are the whole records the file holds, at most
// the header's count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/table/field.h"

namespace vortel::table {

inline constexpr std::size_t kDbfHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::uint8_t kHeaderEnd = 0x0D;
inline constexpr std::uint8_t kEofMark = 0x1A;
inline constexpr int kMaxFieldsWritten = 128;
inline constexpr int kMaxRecordLengthWritten = 4000;
inline constexpr int kMaxNumericWritten = 19;

// Locks on the .dbf (open file description locks).
inline constexpr std::uint64_t kOpenLockOffset = 0x7FFFFFFF;  // exclusive open, length 1
inline constexpr std::uint64_t kLockBase = 1000000000;        // header; record = base + recno
inline constexpr std::uint64_t kFileLockLength = 1000000000;  // file lock from the base

struct DbfHeader {
  std::uint8_t version = 0x03;
  int year = 0, month = 0, day = 0;  // last update as read (year in full)
  std::uint32_t count = 0;           // the header's record count
  std::uint32_t header_length = 0;
  std::uint32_t record_length = 0;
  std::uint8_t language = 0x01;  // byte 29, kept as found
  std::vector<Field> fields;

  bool has_memo_field() const;
  bool dbase4_memo() const { return version == 0x8B; }
};

struct ParsedHeader {
  DbfHeader header;
  std::uint32_t records = 0;  // whole records in the file, at most header.count
  bool writable = true;       // false: read it, never change it
  std::vector<std::string> warnings;
};

// Parses the header from the first bytes of the file (the whole header when the file is
// long enough; header_bytes_needed() says how many). `file_size` is the file's size.
Result<ParsedHeader> parse_dbf_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size,
                                      const std::string& path);
// How many leading bytes parse_dbf_header() needs: the header length read from the first
// 32 bytes, bounded by the file size.
std::size_t header_bytes_needed(std::span<const std::uint8_t> first32, std::uint64_t file_size);

// The header of a new table: version 0x03 (0x83 with a memo field), length 32 n + 33,
// count 0 unless given, byte 29 = 0x01, names NUL-filled, each descriptor's offset field
// holding the field's offset in the record.
std::vector<std::uint8_t> build_dbf_header(const DbfHeader& header);

// Lays out field definitions as a table's fields, checking each: a name of 1 to 10
// letters, digits and "_" starting with a letter, not used twice; type C, N, D, L or M;
// width C 1-254, N 1-19, D 8, L 1, M 10; decimals only for N, up to 15 and at most the
// width less 2. The message names the field and what is wrong.
Result<std::vector<Field>> lay_out_fields(std::span<const FieldSpec> specs,
                                          const std::string& path);

// Header bytes 1-7: the date and the record count.
void encode_date_and_count(std::uint8_t* at1, int year, int month, int day, std::uint32_t count);

}  // namespace vortel::table

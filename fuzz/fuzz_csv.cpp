// Reads arbitrary bytes as a CSV file for import into a table of every field type and into
// the calendar's table: nothing may crash, hang, or take memory out of proportion.
//
// Input: one byte choosing the separator (its low bits: , ; tab |) and the table (bit 2),
// then the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/interchange_tables.h"

using namespace vortel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static fuzz::Tables tables;
  tools::ImportOptions options;
  options.separator = ",;\t|"[data[0] & 3];
  options.truncate = (data[0] & 8) != 0;
  const table::Table& t = (data[0] & 4) != 0 ? tables.appt() : tables.people();
  std::vector<tools::ImportRow> rows;
  tools::ImportFindings findings;
  tools::read_csv(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), t, options,
                  rows, findings);
  return 0;
}

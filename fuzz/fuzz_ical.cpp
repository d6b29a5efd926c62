// Reads arbitrary bytes as an iCalendar file for import into the calendar's table, rules
// followed to a horizon two years on: nothing may crash, hang, or take memory out of
// proportion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/interchange_tables.h"

using namespace vortel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Tables tables;
  tools::ImportOptions options;
  options.until = *Date::from_ymd(2026, 12, 31);
  std::vector<tools::ImportRow> rows;
  tools::ImportFindings findings;
  tools::read_icalendar(std::string_view(reinterpret_cast<const char*>(data), size), tables.appt(),
                        options, rows, findings);
  return 0;
}

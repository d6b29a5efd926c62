// Reads arbitrary bytes as a vCard file for import into the phone directory's table:
// nothing may crash, hang, or take memory out of proportion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/interchange_tables.h"

using namespace vortel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Tables tables;
  tools::ImportOptions options;
  options.skip_bad = size > 0 && (data[0] & 1) != 0;
  std::vector<tools::ImportRow> rows;
  tools::ImportFindings findings;
  tools::read_vcards(std::string_view(reinterpret_cast<const char*>(data), size), tables.phone(),
                     options, rows, findings);
  return 0;
}

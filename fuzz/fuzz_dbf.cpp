// Opens arbitrary bytes as a table with its memo file (in memory), reads every record,
// field and memo, runs the consistency check, then changes, appends and packs: nothing
// may crash, hang, or allocate by the file's claims.
//
// Input: two bytes (little-endian) giving the length of the .dbf part, the .dbf bytes,
// then the .dbt bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/mem_env.h"
#include "platform/table/workspace.h"

using namespace vortel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t split = data[0] | (data[1] << 8);
  data += 2;
  size -= 2;
  if (split > size) split = size;
  files::MemEnv env;
  env.set_file("t.dbf", std::string(reinterpret_cast<const char*>(data), split));
  env.set_file("t.dbt", std::string(reinterpret_cast<const char*>(data) + split, size - split));
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  try {
    if (!ws.use("t")) return 0;
    table::Table& t = *ws.current();
    const std::uint32_t n = t.reccount();
    std::uint32_t seen = 0;
    for (t.go_top(); !t.eof() && seen <= n; t.skip()) {
      ++seen;
      for (int i = 0; i < t.field_count(); ++i) t.get(i);
    }
    t.check();
    if (t.read_only() || n > 2000) return 0;
    settings.deleted = true;
    t.go_top();
    if (!t.eof()) {
      t.delete_record();
      t.skip();
    }
    if (t.append_blank()) {
      for (int i = 0; i < t.field_count(); ++i) {
        const table::Field& f = t.fields()[i];
        Value v = f.type == 'N'   ? Value::number(12.5, 1)
                  : f.type == 'D' ? Value::date(*Date::from_ymd(2026, 1, 2))
                  : f.type == 'L' ? Value::logical(true)
                                  : Value::character("fuzz");
        t.put(i, v).ignore();
      }
    }
    t.pack();
    for (t.go_top(); !t.eof(); t.skip())
      for (int i = 0; i < t.field_count(); ++i) t.get(i);
    ws.close_all();
  } catch (const table::TableError&) {
  }
  return 0;
}

// Opens a table beside an arbitrary journal (in memory): the open does again what the
// journal holds, then the table is read whole and checked. Nothing may crash, hang, write
// past the table, or allocate by the journal's claims.
//
// Input: one byte of flags, then the journal bytes. Bit 0 puts the journal's head and the
// table's own layout in front, so that the entries are reached; bit 1 reads the rest as
// short entries (offset: 2 bytes, length: 1, the bytes) and writes them with their
// checksums, so that they are done again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/mem_env.h"
#include "platform/table/table.h"
#include "platform/table/table_error.h"
#include "platform/table/workspace.h"

using namespace vortel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  files::MemEnv env;
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  ws.set_directory("/f");
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};
  if (!ws.create("t", fields)) return 0;
  for (const char* name : {"one", "two", "three"}) {
    table::Table& t = *ws.current();
    if (!t.append_blank()) return 0;
    t.put("NAME", Value::character(name)).ignore();
    t.put("NOTE", Value::character(std::string(name) + " memo")).ignore();
  }
  ws.close_all();
  std::string journal(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto le = [](std::uint64_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  };
  if ((data[0] & 2) != 0) {
    std::string entries;
    for (std::size_t at = 0; at + 3 <= journal.size();) {
      const std::uint64_t offset = static_cast<unsigned char>(journal[at]) |
                                   (static_cast<unsigned char>(journal[at + 1]) << 8);
      const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(journal[at + 2]),
                                                       journal.size() - at - 3);
      const std::string bytes = journal.substr(at + 3, length);
      at += 3 + length;
      const std::string head = le(offset, 8) + le(bytes.size(), 4);
      std::uint32_t h = 2166136261u;
      for (unsigned char c : head + bytes) h = (h ^ c) * 16777619u;
      entries += head + le(h, 4) + bytes;
    }
    journal = entries;
  }
  if ((data[0] & 1) != 0) {
    const std::string dbf = env.file("/f/t.dbf");
    const std::size_t header =
        static_cast<unsigned char>(dbf[8]) | (static_cast<unsigned char>(dbf[9]) << 8);
    const std::string identity = dbf.substr(8, header - 8);
    journal = "vortel journal 2\n" + le(identity.size(), 4) + identity + journal;
  }
  env.set_file("/f/t.dbf.journal", journal);
  try {
    if (!ws.use("t")) return 0;
    table::Table& t = *ws.current();
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      (void)t.get("NAME");
      try {
        (void)t.get("NOTE");
      } catch (const table::TableError&) {
      }
    }
    (void)t.check();
    ws.close_all();
  } catch (const table::TableError&) {
  }
  return 0;
}

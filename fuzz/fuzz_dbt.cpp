// Opens arbitrary bytes as a memo file (in memory) and reads memos at every block the
// input can point at, then appends one: nothing may crash, hang, or allocate by the
// file's claims.
//
// Input: one byte of flags (bit 0: a dBASE IV memo file), then the .dbt bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/mem_env.h"
#include "platform/table/memo_file.h"

using namespace vortel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool dbase4 = (data[0] & 1) != 0;
  files::MemEnv env;
  env.set_file("t.dbt", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto file = env.open("t.dbt", files::OpenMode::kReadWrite);
  if (!file) return 0;
  auto memo = table::MemoFile::open(std::move(*file), nullptr, dbase4, true);
  if (!memo) return 0;
  const std::uint64_t blocks = (size - 1) / table::kMemoBlock + 2;
  for (std::uint64_t b = 0; b < blocks && b < 4096; ++b)
    (*memo)->read(static_cast<std::uint32_t>(b)).ignore();
  (*memo)->read(0xFFFFFFFFu).ignore();
  (*memo)->header_problems();
  auto block = (*memo)->append("appended text");
  if (block && *block != 0) (*memo)->read(*block).ignore();
  return 0;
}

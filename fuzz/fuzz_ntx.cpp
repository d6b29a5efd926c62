// Opens arbitrary bytes as an .ntx index and works it: the structure check, walks both
// ways, seeks, then inserts and removes keys taken from the input, and checks again.
// Every path must end with a result or an error; none may crash, hang or allocate by the
// file's claims.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/mem_env.h"
#include "platform/table/ntx_index.h"

namespace {

using namespace vortel;

// A key of the index's size from the input's bytes at `at`, blank-padded.
std::string key_from(const std::uint8_t* data, std::size_t size, std::size_t at, int key_size) {
  std::string key(static_cast<std::size_t>(key_size), ' ');
  for (std::size_t i = 0; i < key.size() && at + i < size; ++i)
    key[i] = static_cast<char>(data[at + i]);
  return key;
}

void walk(table::NtxIndex& index, bool forward) {
  table::NtxCursor c(index);
  auto on = forward ? c.first() : c.last();
  for (int steps = 0; on.ok() && *on && steps < 20000; ++steps) on = forward ? c.next() : c.prev();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  files::MemEnv env;
  env.set_file("f.ntx", std::string(reinterpret_cast<const char*>(data), size));
  auto file = env.open("f.ntx", files::OpenMode::kReadWrite);
  if (!file) return 0;
  table::NtxOptions options;
  options.cache_bytes = 32 * 1024;  // small, so that pages leave and come back
  auto opened = table::NtxIndex::open(std::move(*file), options);
  if (!opened) return 0;
  table::NtxIndex& index = **opened;
  const int key_size = index.key_size();

  index.check(static_cast<std::uint32_t>(size % 1000)).ignore();
  walk(index, true);
  walk(index, false);

  table::NtxCursor c(index);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string key = key_from(data, size, 1024 + 8 + i * 97, key_size);
    c.seek(std::string_view(key).substr(0, 1 + i * key_size / 4)).ignore();
    c.next().ignore();
    c.prev().ignore();
  }

  // Changes, keyed by input bytes, with the cursor asked again between them.
  c.first().ignore();
  for (std::size_t i = 0; i < 24; ++i) {
    const std::size_t at = (i * 131 + 22) % (size + 1);
    const std::string key = key_from(data, size, at, key_size);
    const std::uint32_t record = static_cast<std::uint32_t>(i % 5 + 1);
    if (i % 3 == 2) {
      index.remove(key, record).ignore();
    } else {
      index.insert(key, record).ignore();
    }
    c.next().ignore();
  }
  index.check().ignore();
  walk(index, true);
  index.close().ignore();
  return 0;
}

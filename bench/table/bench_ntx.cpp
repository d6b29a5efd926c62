// Index figures: building from a million "lname+fname" keys, seeking in the result, and
// keeping an index up to date over a hundred thousand appends. Reports, never fails.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/files/env.h"
#include "platform/table/ntx_index.h"
#include "platform/table/ntx_key.h"

namespace {

using namespace vortel;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A 30-byte key: a last name of 15 and a first name of 15, from a few thousand of each.
std::string name_key(std::mt19937& rng) {
  // Every syllable starts with a small letter and has at most three. The last name takes two to
  // four of them and the first name one to three, so they reach 12 and 9 letters at most and
  // nothing is cut at 15.
  static const char* kSyllables[] = {"an", "ber", "co", "del", "ed", "fa", "gi", "ho",
                                     "in", "jo",  "ka", "li",  "mo", "ne", "or", "pe"};
  std::string last, first;
  for (int i = 0, n = 2 + rng() % 3; i < n; ++i) last += kSyllables[rng() % 16];
  for (int i = 0, n = 1 + rng() % 3; i < n; ++i) first += kSyllables[rng() % 16];
  // In ASCII a capital lies 32 below its small letter. Both names have at least one syllable, so
  // there is always a first character to change.
  last[0] = static_cast<char>(last[0] - 32);
  first[0] = static_cast<char>(first[0] - 32);
  // The last name is brought to 15 bytes before the first name is added, so that first names begin
  // at the same byte in every key and the keys sort by last name, then first name.
  return table::character_key(table::character_key(last, 15) + first, 30);
}

std::unique_ptr<files::File> open_file(const std::string& path, files::OpenMode mode) {
  auto f = files::Env::posix().open(path, mode);
  // A file that can't be opened ends the whole program with status 1, so callers use the result
  // without a test.
  if (!f) {
    std::fprintf(stderr, "%s\n", f.error().describe().c_str());
    std::exit(1);
  }
  return std::move(*f);
}

}  // namespace

int main() {
  // mkdtemp() writes the name it chose over the six X's, so this must be an array that can be
  // changed and not a pointer to a literal.
  char dir_template[] = "/tmp/vortel-ntx-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return 1;
  const std::string path = std::string(dir) + "/names.ntx";
  files::Env& env = files::Env::posix();
  const table::NtxKeyInfo info{"lname+fname", 30, 0, false};

  // A fixed seed, and std::mt19937 gives the same numbers everywhere, so every run works on the
  // same keys.
  std::mt19937 rng(1);
  constexpr std::uint32_t kKeys = 1000000;
  std::vector<std::string> keys;
  keys.reserve(kKeys);
  for (std::uint32_t i = 0; i < kKeys; ++i) keys.push_back(name_key(rng));

  // The keys alone take 30,000,000 bytes, which is less than 64 MiB and more than 8 MiB, so the
  // builder is measured with memory above and below the size of its keys. The second build
  // truncates the first one's file and is the one opened further down.
  for (std::size_t sort_bytes : {std::size_t{64} << 20, std::size_t{8} << 20}) {
    auto start = Clock::now();
    table::NtxBuildOptions options;
    options.sort_bytes = sort_bytes;
    table::NtxBuilder builder(env, open_file(path, files::OpenMode::kCreateTruncate), info,
                              options);
    // Record numbers start at 1, as in a dBASE table, so key i belongs to record i + 1.
    for (std::uint32_t i = 0; i < kKeys; ++i) builder.add(keys[i], i + 1).ignore();
    // Read before finish(), so the report can tell the time spent adding from the total.
    const double added = ms_since(start);
    auto index = builder.finish();
    if (!index) return 1;
    std::printf("build 1,000,000 keys of 30 bytes, sort memory %zu MiB: %.1f ms (%.1f ms adding)\n",
                sort_bytes >> 20, ms_since(start), added);
  }

  {
    auto index = table::NtxIndex::open(open_file(path, files::OpenMode::kReadWrite));
    if (!index) return 1;
    table::NtxCursor cursor(**index);
    // Both rounds use one cursor and draw fresh random keys, so the second shows what the first
    // has left warm. The keys come from the list the index was built from, so a count below 10,000
    // means that entries are missing or a seek failed.
    for (int round = 0; round < 2; ++round) {
      auto start = Clock::now();
      int found = 0;
      for (int i = 0; i < 10000; ++i) {
        auto f = cursor.seek(keys[rng() % kKeys]);
        // A seek that failed has no answer to look at, so ok() is tested first and a failure
        // counts as not found.
        found += f.ok() && *f;
      }
      std::printf("%s 10,000 seeks by a 30-byte key after opening: %.1f ms (%d found)\n",
                  round == 0 ? "the first" : "the next", ms_since(start), found);
    }
    auto start = Clock::now();
    std::uint64_t n = 0;
    // An error ends the walk just as the last entry does, so the count printed is what shows a
    // walk that stopped early.
    for (auto on = cursor.first(); on.ok() && *on; on = cursor.next()) ++n;
    std::printf("walk of %llu entries: %.1f ms\n", static_cast<unsigned long long>(n),
                ms_since(start));
    start = Clock::now();
    auto report = (*index)->check(kKeys);
    // "sound" needs both that the check could be carried out and that it found nothing wrong.
    std::printf("check: %.1f ms, %s\n", ms_since(start),
                report.ok() && report->ok() ? "sound" : "PROBLEMS");
  }

  // Each round starts with an empty index over the same file, first with keys in random order and
  // then with rising ones.
  for (bool ordered : {false, true}) {
    auto start = Clock::now();
    auto index = table::NtxIndex::create(open_file(path, files::OpenMode::kCreateTruncate), info);
    if (!index) return 1;
    for (std::uint32_t i = 0; i < 100000; ++i) {
      // Starting at 1,000,000 gives every number seven digits, up to 1,099,999, so the keys rise
      // as text just as they do as numbers.
      const std::string key =
          ordered ? table::character_key(std::to_string(1000000 + i), 30) : keys[i];
      (*index)->insert(key, i + 1).ignore();
    }
    // Closing comes before the clock is read, so whatever is written at that point is part of the
    // time.
    if (!(*index)->close().ok()) return 1;
    std::printf("100,000 appends, %s keys, with one index: %.1f ms\n",
                ordered ? "rising" : "random", ms_since(start));
  }

  // rmdir() takes away an empty directory and nothing else, so the index file has to go first.
  env.remove(path).ignore();
  rmdir(dir);
  return 0;
}

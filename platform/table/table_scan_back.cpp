// The backward search of a plain condition: the last record at or before a given one that
// the condition holds for. It is the forward search's mirror (table_scan.cpp): the records
// near the start are tested on this core first, a match being usually close; the rest of
// a large table is split into chunks taken from the top down by the cores the process may
// use, and the answer is exactly that of one core (the nearest match below the start).
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/table/parallel.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

constexpr std::uint32_t kNearBack = 65536;       // searched on one core before the rest
constexpr std::uint32_t kFirstNearRun = 256;     // the first run below the start
constexpr std::uint32_t kBackRun = 1u << 18;     // records per run on one core
constexpr std::uint32_t kBackParallel = 100000;  // below this one core does it
constexpr std::uint32_t kBackPerThread = 50000;  // fewer a thread costs more than it saves
constexpr std::uint32_t kBackChunk = 16384;      // records a searching thread takes
constexpr unsigned kBackMostThreads = 32;

unsigned back_threads_for(std::uint32_t records) {
  if (records < kBackParallel) return 1;
  return std::clamp(std::min(usable_cores(), records / kBackPerThread), 1u, kBackMostThreads);
}

// The position of the last of `n` records laid out from `records` on for which the
// condition holds, or n when it holds for none.
std::size_t last_true(const expr::Program& condition, const expr::Frame& frame,
                      const expr::EvalSettings& settings, const std::uint8_t* records,
                      std::size_t n, std::size_t reclen, bool hide) {
  std::size_t last = n;
  for (std::size_t at = 0; at < n;) {
    const std::size_t hit =
        condition.first_true(frame, settings, records + at * reclen, n - at, reclen, hide);
    if (hit >= n - at) break;
    last = at + hit;
    at = last + 1;
  }
  return last;
}

}  // namespace

std::uint32_t Table::Impl::find_plain_backward(std::uint32_t from, const expr::Program& condition) {
  from = std::min(from, count());
  if (from == 0) return 0;
  const std::size_t reclen = dbf->record_length();
  const bool hide = ws.settings.deleted;
  const expr::Frame frame{context.get(), nullptr};
  const expr::EvalSettings& settings = context->settings();

  // Records lo..hi on this core; the last match, or 0.
  const auto last_in = [&](std::uint32_t lo, std::uint32_t hi) -> std::uint32_t {
    std::uint32_t found = 0;
    for (std::uint32_t at = lo; at <= hi;) {
      std::span<const std::uint8_t> run = io(dbf->run(at, hi - at + 1));
      const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
      const std::size_t hit = last_true(condition, frame, settings, run.data(), got, reclen, hide);
      if (hit < got) found = at + static_cast<std::uint32_t>(hit);
      at += got;
    }
    io(dbf->check_window());
    return found;
  };

  // The start alone, then runs growing downwards from it: a step back mostly stops close.
  if (condition.first_true(frame, settings, io(dbf->record(from)), 1, reclen, hide) == 0)
    return from;
  std::uint32_t hi = from - 1;  // records 1..hi are still to test
  std::uint32_t run = kFirstNearRun;
  std::uint32_t near_left = kNearBack;
  while (hi >= 1 && near_left > 0) {
    const std::uint32_t size = std::min({run, hi, near_left});
    const std::uint32_t lo = hi - size + 1;
    if (const std::uint32_t found = last_in(lo, hi)) return found;
    hi = lo - 1;
    near_left -= size;
    run = std::min(run * 4, kNearBack);
  }
  if (hi == 0) return 0;

  const unsigned threads = back_threads_for(hi);
  if (threads > 1) {
    auto mapped = dbf->map_records(1, hi);
    if (mapped) {
      // Threads take chunks from the top down; none takes one below the best match
      // found, so the answer is the nearest matching record, as on one core.
      const std::uint8_t* base = (*mapped)->bytes().data();
      const std::uint32_t chunks = (hi + kBackChunk - 1) / kBackChunk;
      std::atomic<std::uint32_t> next{0};
      std::atomic<std::uint32_t> best{0};  // the nearest match found (a record number)
      on_threads(threads, [&](unsigned) {
        for (;;) {
          const std::uint32_t chunk = next.fetch_add(1);
          if (chunk >= chunks) return;
          const std::uint32_t top = hi - chunk * kBackChunk;  // the chunk's last record
          if (top <= best.load()) return;
          const std::uint32_t size = std::min(kBackChunk, top);
          const std::uint32_t first = top - size + 1;
          const std::size_t hit =
              last_true(condition, frame, settings, base + std::size_t{first - 1} * reclen, size,
                        reclen, hide);
          if (hit < size) {
            const std::uint32_t found = first + static_cast<std::uint32_t>(hit);
            std::uint32_t seen = best.load();
            while (found > seen && !best.compare_exchange_weak(seen, found)) {
            }
            return;
          }
        }
      });
      io(dbf->check_view(**mapped, 1, hi));
      return best.load();
    }
  }
  while (hi >= 1) {
    const std::uint32_t size = std::min(kBackRun, hi);
    const std::uint32_t lo = hi - size + 1;
    if (const std::uint32_t found = last_in(lo, hi)) return found;
    hi = lo - 1;
  }
  return 0;
}

}  // namespace vortel::table

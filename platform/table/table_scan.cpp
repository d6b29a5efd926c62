// Scans of a table with a plain condition (one that reads only the record's bytes and
// constants): counting the records it holds for and finding the first one. The records
// are tested in long runs with one evaluation; a large table is split over the cores,
// with the answer exactly that of one core (a search still gives the first record).
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/table/parallel.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

constexpr std::uint32_t kScanRun = 1u << 20;        // records asked for per run
constexpr std::uint32_t kParallelRecords = 100000;  // below this one core does it
constexpr std::uint32_t kRecordsPerThread = 50000;  // fewer a thread costs more than it saves
constexpr std::uint32_t kSearchChunk = 16384;       // records a searching thread takes
constexpr std::uint32_t kNearSearch = 65536;        // searched on one core before the rest
constexpr unsigned kMostThreads = 32;
constexpr std::size_t kReadBytes = std::size_t{256} << 10;  // the buffer of a scan on one core

unsigned threads_for(std::uint32_t records) {
  if (records < kParallelRecords) return 1;
  return std::clamp(std::min(usable_cores(), records / kRecordsPerThread), 1u, kMostThreads);
}

}  // namespace

std::uint64_t Table::Impl::count_plain(const expr::Program& condition) {
  const std::uint32_t n = count();
  const std::size_t reclen = dbf->record_length();
  const bool hide = ws.settings.deleted;
  const expr::Frame frame{context.get(), nullptr};
  const expr::EvalSettings& settings = context->settings();
  const unsigned threads = threads_for(n);
  if (n >= kParallelRecords && threads == 1) {
    // One core: the table read through a buffer that stays in the cache costs less than
    // mapping it in and out.
    std::uint64_t total = 0;
    std::vector<std::uint8_t> buffer(std::max(kReadBytes, reclen));
    for (std::uint32_t at = 1; at <= n;) {
      const std::uint32_t got = io(dbf->read_records(at, buffer));
      total += condition.count_true(frame, settings, buffer.data(), got, reclen, hide);
      at += got;
    }
    return total;
  }
  if (threads > 1) {
    auto mapped = dbf->map_records(1, n);
    if (mapped) {
      const std::uint8_t* base = (*mapped)->bytes().data();
      std::vector<std::uint64_t> totals(threads, 0);
      on_threads(threads, [&](unsigned i) {
        const std::size_t first = std::size_t{n} * i / threads;
        const std::size_t end = std::size_t{n} * (i + 1) / threads;
        totals[i] =
            condition.count_true(frame, settings, base + first * reclen, end - first, reclen, hide);
      });
      io(dbf->check_view(**mapped, 1, n));
      std::uint64_t total = 0;
      for (std::uint64_t t : totals) total += t;
      return total;
    }
  }
  std::uint64_t total = 0;
  for (std::uint32_t at = 1; at <= n;) {
    std::span<const std::uint8_t> run = io(dbf->run(at, kScanRun));
    const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
    total += condition.count_true(frame, settings, run.data(), got, reclen, hide);
    at += got;
  }
  io(dbf->check_window());
  return total;
}

std::uint32_t Table::Impl::find_plain(std::uint32_t from, const expr::Program& condition) {
  const std::uint32_t n = count();
  if (from == 0 || from > n) return 0;
  const std::size_t reclen = dbf->record_length();
  const bool hide = ws.settings.deleted;
  const expr::Frame frame{context.get(), nullptr};
  const expr::EvalSettings& settings = context->settings();
  // The first candidate alone first: a skip to the next record mostly stops there. Then
  // the records near it on this core: a match is usually close.
  if (condition.first_true(frame, settings, io(dbf->record(from)), 1, reclen, hide) == 0)
    return from;
  ++from;
  const std::uint32_t near_end = from + std::min(kNearSearch, n - from + 1);
  while (from < near_end) {
    std::span<const std::uint8_t> run = io(dbf->run(from, near_end - from));
    const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
    const std::size_t hit = condition.first_true(frame, settings, run.data(), got, reclen, hide);
    if (hit < got) {
      io(dbf->check_window());
      return from + static_cast<std::uint32_t>(hit);
    }
    from += got;
  }
  io(dbf->check_window());
  if (from > n) return 0;
  const std::uint32_t left = n - from + 1;
  const unsigned threads = threads_for(left);
  if (left >= kParallelRecords && threads == 1) {
    // One core: read through a buffer of its own, as a count does.
    std::vector<std::uint8_t> buffer(std::max(kReadBytes, reclen));
    for (std::uint32_t at = from; at <= n;) {
      const std::uint32_t got = io(dbf->read_records(at, buffer));
      const std::size_t hit =
          condition.first_true(frame, settings, buffer.data(), got, reclen, hide);
      if (hit < got) return at + static_cast<std::uint32_t>(hit);
      at += got;
    }
    return 0;
  }
  if (threads > 1) {
    auto mapped = dbf->map_records(from, left);
    if (mapped) {
      // Threads take chunks in record order; none takes one past the best match found,
      // so the answer is the first matching record, as on one core.
      const std::uint8_t* base = (*mapped)->bytes().data();
      const std::uint32_t chunks = (left + kSearchChunk - 1) / kSearchChunk;
      std::atomic<std::uint32_t> next{0};
      std::atomic<std::uint32_t> best{left};  // offset of the first match found
      on_threads(threads, [&](unsigned) {
        for (;;) {
          const std::uint32_t chunk = next.fetch_add(1);
          if (chunk >= chunks) return;
          const std::uint32_t first = chunk * kSearchChunk;
          if (first >= best.load()) return;
          const std::uint32_t size = std::min(kSearchChunk, left - first);
          const std::size_t hit = condition.first_true(
              frame, settings, base + std::size_t{first} * reclen, size, reclen, hide);
          if (hit < size) {
            const std::uint32_t found = first + static_cast<std::uint32_t>(hit);
            std::uint32_t seen = best.load();
            while (found < seen && !best.compare_exchange_weak(seen, found)) {
            }
            return;
          }
        }
      });
      io(dbf->check_view(**mapped, from, left));
      return best.load() < left ? from + best.load() : 0;
    }
  }
  for (std::uint32_t at = from; at <= n;) {
    std::span<const std::uint8_t> run = io(dbf->run(at, kScanRun));
    const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
    const std::size_t hit = condition.first_true(frame, settings, run.data(), got, reclen, hide);
    if (hit < got) {
      io(dbf->check_window());
      return at + static_cast<std::uint32_t>(hit);
    }
    at += got;
  }
  io(dbf->check_window());
  return 0;
}

}  // namespace vortel::table

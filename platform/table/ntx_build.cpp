// The .ntx bulk builder: pairs in any order are sorted, in memory or through run files
// merged at the end, and the sorted stream fills the pages bottom-up in one pass.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/table/ntx_index.h"
#include "platform/table/ntx_page.h"
#include "platform/table/parallel.h"

namespace vortel::table {

using namespace ntx;

// ---------------------------------------------------------------------------------------
// Building: the pairs are kept as sort records (key bytes, then the record number high
// byte first, so that one byte comparison orders them), sorted in memory up to the bound,
// beyond it sorted into run files and merged. The sorted stream then fills the tree in one
// pass: each subtree's share of the entries is fixed beforehand so that every page gets
// half to max keys, and pages are written children first, the root last.

namespace {

constexpr std::size_t kMaxMergeRuns = 32;
constexpr std::size_t kParallelSort = 200000;  // pairs below this are sorted on one core
constexpr unsigned kMostSortParts = 16;
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// A stream of sort records in order.
class SortedSource {
 public:
  virtual ~SortedSource() = default;
  // The next record, or nullptr at the end.
  virtual Result<const std::uint8_t*> next() = 0;
};

// The pairs held for sorting. Each sort record is kept as big-endian 64-bit words, so
// that sorting compares whole words of contiguous memory and moves records, not indexes.
class SortBuffer {
 public:
  virtual ~SortBuffer() = default;
  virtual void add(const std::uint8_t* record) = 0;
  virtual std::size_t count() const = 0;
  virtual bool full() const = 0;  // holds as much as the sort memory allows
  virtual void sort() = 0;
  // After sort(): drops each record whose first `compare` bytes equal those of the one
  // before it.
  virtual void dedupe(std::size_t compare) = 0;
  // Copies record i out as bytes.
  virtual void get(std::size_t i, std::uint8_t* out) const = 0;
  virtual void clear() = 0;
};

// Turns eight bytes read in memory order into a word that orders as they do, and back.
inline std::uint64_t big_endian(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
  return w;
}

template <std::size_t W>
class WordBuffer final : public SortBuffer {
 public:
  WordBuffer(std::size_t record_size, std::size_t memory)
      : record_size_(record_size), limit_(std::max<std::size_t>(memory / sizeof(Entry), 2)) {}
  void add(const std::uint8_t* record) override {
    if (entries_.size() == entries_.capacity())
      entries_.reserve(std::min(std::max<std::size_t>(2 * entries_.capacity(), 1024), limit_));
    Entry e{};
    std::memcpy(e.data(), record, record_size_);
    for (std::uint64_t& w : e) w = big_endian(w);
    entries_.push_back(e);
  }
  std::size_t count() const override { return entries_.size(); }
  bool full() const override { return entries_.size() >= limit_; }
  // A large buffer is sorted in parts over the cores, which are then merged pairwise in
  // place (each merge borrows at most half its range for a moment).
  void sort() override {
    const std::size_t n = entries_.size();
    const unsigned parts =
        n < kParallelSort ? 1u : std::min<unsigned>(usable_cores(), kMostSortParts);
    if (parts <= 1) {
      std::sort(entries_.begin(), entries_.end());
      return;
    }
    std::vector<std::size_t> bound(parts + 1);
    for (unsigned i = 0; i <= parts; ++i) bound[i] = n * i / parts;
    const auto at = [&](std::size_t i) {
      return entries_.begin() + static_cast<std::ptrdiff_t>(i);
    };
    on_threads(parts, [&](unsigned i) { std::sort(at(bound[i]), at(bound[i + 1])); });
    for (unsigned width = 1; width < parts; width *= 2) {
      const unsigned merges = (parts + 2 * width - 1) / (2 * width);
      on_threads(merges, [&](unsigned m) {
        const unsigned first = m * 2 * width;
        if (first + width >= parts) return;
        const unsigned last = std::min(parts, first + 2 * width);
        std::inplace_merge(at(bound[first]), at(bound[first + width]), at(bound[last]));
      });
    }
  }
  void dedupe(std::size_t compare) override {
    const std::size_t words = compare / 8;
    const std::uint64_t mask = compare % 8 == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * (compare % 8));
    auto same = [words, mask](const Entry& a, const Entry& b) {
      for (std::size_t i = 0; i < words; ++i)
        if (a[i] != b[i]) return false;
      return mask == 0 || ((a[words] ^ b[words]) & mask) == 0;
    };
    entries_.erase(std::unique(entries_.begin(), entries_.end(), same), entries_.end());
  }
  void get(std::size_t i, std::uint8_t* out) const override {
    Entry e = entries_[i];
    for (std::uint64_t& w : e) w = big_endian(w);
    std::memcpy(out, e.data(), record_size_);
  }
  void clear() override { std::vector<Entry>().swap(entries_); }

 private:
  using Entry = std::array<std::uint64_t, W>;
  std::size_t record_size_;
  std::size_t limit_;
  std::vector<Entry> entries_;
};

template <std::size_t... W>
std::unique_ptr<SortBuffer> make_sort_buffer(std::size_t record_size, std::size_t memory,
                                             std::index_sequence<W...>) {
  using Make = std::unique_ptr<SortBuffer> (*)(std::size_t, std::size_t);
  static constexpr Make kMake[] = {
      [](std::size_t size, std::size_t bytes) -> std::unique_ptr<SortBuffer> {
        return std::make_unique<WordBuffer<W + 1>>(size, bytes);
      }...};
  return kMake[(record_size + 7) / 8 - 1](record_size, memory);
}

// Sort records of up to 260 bytes: a key of at most 256 and the record number.
std::unique_ptr<SortBuffer> make_sort_buffer(std::size_t record_size, std::size_t memory) {
  return make_sort_buffer(record_size, memory,
                          std::make_index_sequence<(kNtxMaxKeySize + 4 + 7) / 8>());
}

// A sorted buffer, front to back.
class BufferSource final : public SortedSource {
 public:
  BufferSource(const SortBuffer& buffer, std::size_t record_size)
      : buffer_(buffer), record_(record_size) {}
  Result<const std::uint8_t*> next() override {
    if (at_ == buffer_.count()) return static_cast<const std::uint8_t*>(nullptr);
    buffer_.get(at_++, record_.data());
    return static_cast<const std::uint8_t*>(record_.data());
  }

 private:
  const SortBuffer& buffer_;
  std::vector<std::uint8_t> record_;
  std::size_t at_ = 0;
};

// Reads one run file front to back through a buffer.
class RunReader {
 public:
  RunReader(std::unique_ptr<files::File> file, std::size_t record_size, std::size_t buffer)
      : file_(std::move(file)),
        record_size_(record_size),
        buffer_(std::max<std::size_t>(buffer / record_size, 1) * record_size) {}
  Result<const std::uint8_t*> next() {
    if (at_ == filled_) {
      auto got = file_->read_at(offset_, buffer_);
      if (!got) return std::move(got).error();
      filled_ = *got - *got % record_size_;
      offset_ += filled_;
      at_ = 0;
      if (filled_ == 0) return static_cast<const std::uint8_t*>(nullptr);
    }
    const std::uint8_t* r = buffer_.data() + at_;
    at_ += record_size_;
    return r;
  }

 private:
  std::unique_ptr<files::File> file_;
  std::size_t record_size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

// Merges sorted runs.
class MergeSource final : public SortedSource {
 public:
  explicit MergeSource(std::size_t record_size) : record_size_(record_size) {}
  Status add(std::unique_ptr<RunReader> reader) {
    auto first = reader->next();
    if (!first) return std::move(first).error();
    if (*first == nullptr) return {};
    readers_.push_back(std::move(reader));
    heads_.push_back({*first, readers_.size() - 1});
    std::push_heap(heads_.begin(), heads_.end(), greater());
    return {};
  }
  Result<const std::uint8_t*> next() override {
    if (pending_ != kNone) {
      auto r = readers_[pending_]->next();
      if (!r) return std::move(r).error();
      if (*r != nullptr) {
        heads_.push_back({*r, pending_});
        std::push_heap(heads_.begin(), heads_.end(), greater());
      }
      pending_ = kNone;
    }
    if (heads_.empty()) return static_cast<const std::uint8_t*>(nullptr);
    std::pop_heap(heads_.begin(), heads_.end(), greater());
    const Head h = heads_.back();
    heads_.pop_back();
    // The record stays valid until this reader moves on, at the next call.
    pending_ = h.reader;
    return h.record;
  }

 private:
  struct Head {
    const std::uint8_t* record;
    std::size_t reader;
  };
  struct Later {
    std::size_t size;
    bool operator()(const Head& a, const Head& b) const {
      const int c = std::memcmp(a.record, b.record, size);
      return c != 0 ? c > 0 : a.reader > b.reader;
    }
  };
  Later greater() const { return {record_size_}; }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t record_size_;
  std::vector<std::unique_ptr<RunReader>> readers_;
  std::vector<Head> heads_;
  std::size_t pending_ = kNone;
};

// Passes on a sorted stream without repeated pairs, and for a unique index without
// repeated keys (the lowest record of a key comes first and stays).
class DistinctSource final : public SortedSource {
 public:
  DistinctSource(SortedSource& in, std::size_t record_size, std::size_t compare)
      : in_(in), compare_(compare), last_(record_size) {}
  Result<const std::uint8_t*> next() override {
    for (;;) {
      auto r = in_.next();
      if (!r || *r == nullptr) return r;
      if (have_last_ && std::memcmp(*r, last_.data(), compare_) == 0) continue;
      std::memcpy(last_.data(), *r, last_.size());
      have_last_ = true;
      return r;
    }
  }

 private:
  SortedSource& in_;
  std::size_t compare_;
  std::vector<std::uint8_t> last_;
  bool have_last_ = false;
};

// Writes pages one after another from offset 1,024 on.
class PageWriter {
 public:
  explicit PageWriter(files::File& file) : file_(file) { buffer_.reserve(kWriteChunk); }
  Result<std::uint32_t> emit(const std::uint8_t* page) {
    if (next_page_ >= kMaxPages)
      return Error{ErrorCode::kDiskFull, 39, file_.path(), "the index would grow beyond 4 GiB"};
    buffer_.insert(buffer_.end(), page, page + kPage);
    const std::uint32_t offset = next_page_ * kPage;
    ++next_page_;
    if (buffer_.size() >= kWriteChunk) VORTEL_TRY(drain());
    return offset;
  }
  Status drain() {
    if (buffer_.empty()) return {};
    VORTEL_TRY(file_.write_at(written_, buffer_));
    written_ += buffer_.size();
    buffer_.clear();
    return {};
  }

 private:
  files::File& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = kPage;
  std::uint32_t next_page_ = 1;
};

// Fills the tree from a sorted stream of `count` distinct pairs.
class TreeFiller {
 public:
  TreeFiller(const Layout& layout, int half, SortedSource& source, PageWriter& writer)
      : layout_(layout), half_(half), source_(source), writer_(writer) {}

  Result<std::uint32_t> fill(std::uint64_t count) {
    // most_[d]: the most entries a subtree of d levels holds.
    most_.assign(2, 0);
    most_[1] = static_cast<std::uint64_t>(layout_.max);
    while (most_.back() < count) {
      const std::uint64_t m = static_cast<std::uint64_t>(layout_.max);
      most_.push_back(most_.back() > (UINT64_MAX - m) / (m + 1) ? UINT64_MAX
                                                                : m + (m + 1) * most_.back());
    }
    const std::size_t levels = most_.size() - 1;
    items_.assign(levels + 1, std::vector<std::uint8_t>(
                                  static_cast<std::size_t>((layout_.max + 1) * layout_.item)));
    return subtree(levels, count, true);
  }

 private:
  Status take(std::uint8_t* item, std::uint32_t child) {
    auto r = source_.next();
    if (!r) return std::move(r).error();
    if (*r == nullptr) return Error::invalid("", "the sorted keys ran out while building");
    const std::uint8_t* rec = *r;
    const std::size_t key = static_cast<std::size_t>(layout_.key);
    put32(item, child);
    put32(item + 4, static_cast<std::uint32_t>(rec[key]) << 24 |
                        static_cast<std::uint32_t>(rec[key + 1]) << 16 |
                        static_cast<std::uint32_t>(rec[key + 2]) << 8 | rec[key + 3]);
    std::memcpy(item + 8, rec, key);
    return {};
  }

  Result<std::uint32_t> subtree(std::size_t levels, std::uint64_t count, bool root) {
    std::uint8_t* items = items_[levels].data();
    std::array<std::uint8_t, kPage> page{};
    Node node(layout_, page.data());
    if (levels == 1) {
      for (std::uint64_t i = 0; i < count; ++i) VORTEL_TRY(take(items + i * layout_.item, 0));
      node.write_fresh(items, static_cast<int>(count), 0);
      return writer_.emit(page.data());
    }
    // As few children as hold the entries (at least half + 1, or 2 under the root), the
    // entries shared out evenly.
    const std::uint64_t below = most_[levels - 1];
    const std::uint64_t fewest = root ? 2 : static_cast<std::uint64_t>(half_) + 1;
    const std::uint64_t children = std::max(fewest, (count + 1 + below) / (below + 1));
    const std::uint64_t share = count - (children - 1);
    std::uint32_t child = 0;
    for (std::uint64_t j = 0; j < children; ++j) {
      const std::uint64_t size = share / children + (j < share % children ? 1 : 0);
      auto c = subtree(levels - 1, size, false);
      if (!c) return c;
      child = *c;
      if (j + 1 < children) VORTEL_TRY(take(items + j * layout_.item, child));
    }
    node.write_fresh(items, static_cast<int>(children - 1), child);
    return writer_.emit(page.data());
  }

  Layout layout_;
  int half_;
  SortedSource& source_;
  PageWriter& writer_;
  std::vector<std::uint64_t> most_;
  std::vector<std::vector<std::uint8_t>> items_;
};

}  // namespace

struct NtxBuilder::Impl {
  files::Env& env;
  std::unique_ptr<files::File> file;
  NtxKeyInfo info;
  NtxBuildOptions options;
  std::size_t record_size;
  std::unique_ptr<SortBuffer> buffer;
  std::vector<std::string> runs;
  Status status;
  bool spent = false;

  Impl(files::Env& e, std::unique_ptr<files::File> f, NtxKeyInfo i, NtxBuildOptions o)
      : env(e),
        file(std::move(f)),
        info(std::move(i)),
        options(o),
        record_size(static_cast<std::size_t>(std::clamp(info.key_size, 1, kNtxMaxKeySize)) + 4),
        buffer(make_sort_buffer(record_size, o.sort_bytes)) {}

  ~Impl() {
    for (const std::string& run : runs) env.remove(run).ignore();
  }

  std::string run_name(std::size_t n) const { return file->path() + ".s" + std::to_string(n); }

  // Writes `source` into a new run file.
  Status write_run(SortedSource& source) {
    std::string name = run_name(runs.size() + 1);
    for (std::size_t n = runs.size() + 2; std::find(runs.begin(), runs.end(), name) != runs.end();
         ++n)
      name = run_name(n);
    auto out = env.open(name, files::OpenMode::kCreateTruncate);
    if (!out) return std::move(out).error();
    runs.push_back(name);
    std::vector<std::uint8_t> buffer;
    buffer.reserve(kWriteChunk);
    std::uint64_t offset = 0;
    for (;;) {
      auto r = source.next();
      if (!r) return std::move(r).error();
      if (*r == nullptr || buffer.size() + record_size > kWriteChunk) {
        VORTEL_TRY((*out)->write_at(offset, buffer));
        offset += buffer.size();
        buffer.clear();
      }
      if (*r == nullptr) return {};
      buffer.insert(buffer.end(), *r, *r + record_size);
    }
  }

  Status spill() {
    buffer->sort();
    buffer->dedupe(compare_bytes());
    BufferSource source(*buffer, record_size);
    VORTEL_TRY(write_run(source));
    buffer->clear();
    return {};
  }

  // Opens the runs [from, to) for merging, sharing the sort memory among them.
  Status open_runs(std::size_t from, std::size_t to, MergeSource& merge) {
    const std::size_t buffer =
        std::clamp<std::size_t>(options.sort_bytes / (to - from), 4096, std::size_t{1} << 20);
    for (std::size_t i = from; i < to; ++i) {
      auto in = env.open(runs[i], files::OpenMode::kRead);
      if (!in) return std::move(in).error();
      VORTEL_TRY(merge.add(std::make_unique<RunReader>(std::move(*in), record_size, buffer)));
    }
    return {};
  }

  // Merges runs until few enough are left to merge at once.
  Status reduce_runs() {
    while (runs.size() > kMaxMergeRuns) {
      MergeSource merge(record_size);
      VORTEL_TRY(open_runs(0, kMaxMergeRuns, merge));
      std::vector<std::string> merged(runs.begin(), runs.begin() + kMaxMergeRuns);
      VORTEL_TRY(write_run(merge));
      for (const std::string& run : merged) env.remove(run).ignore();
      runs.erase(runs.begin(), runs.begin() + kMaxMergeRuns);
    }
    return {};
  }

  Status write_tree(SortedSource& source, std::uint64_t count) {
    const NtxPageShape shape = ntx_page_shape(info.key_size);
    const Layout layout{shape.max_keys, info.key_size + 8, info.key_size};
    VORTEL_TRY(file->truncate(0));
    PageWriter writer(*file);
    std::uint32_t root = 0;
    if (count == 0) {
      std::array<std::uint8_t, kPage> page{};
      Node(layout, page.data()).write_fresh(nullptr, 0, 0);
      auto r = writer.emit(page.data());
      if (!r) return std::move(r).error();
      root = *r;
    } else {
      TreeFiller filler(layout, shape.half_keys, source, writer);
      auto r = filler.fill(count);
      if (!r) return std::move(r).error();
      root = *r;
    }
    VORTEL_TRY(writer.drain());
    const auto header = new_header(info, root);
    return file->write_at(0, header);
  }

  static Status count_records(SortedSource& source, std::uint64_t& count) {
    for (;;) {
      auto r = source.next();
      if (!r) return std::move(r).error();
      if (*r == nullptr) return {};
      ++count;
    }
  }

  // Sort records that count as the same pair: the whole record, or for a unique index the
  // key alone.
  std::size_t compare_bytes() const {
    return info.unique ? static_cast<std::size_t>(info.key_size) : record_size;
  }

  Result<std::unique_ptr<NtxIndex>> finish() {
    const std::size_t compare = compare_bytes();
    if (runs.empty()) {
      buffer->sort();
      buffer->dedupe(compare);
      BufferSource all(*buffer, record_size);
      VORTEL_TRY(write_tree(all, buffer->count()));
    } else {
      if (buffer->count() > 0) VORTEL_TRY(spill());
      VORTEL_TRY(reduce_runs());
      // One pass to count the distinct pairs, one to fill the pages.
      std::uint64_t count = 0;
      {
        MergeSource merge(record_size);
        VORTEL_TRY(open_runs(0, runs.size(), merge));
        DistinctSource distinct(merge, record_size, compare);
        VORTEL_TRY(count_records(distinct, count));
      }
      MergeSource merge(record_size);
      VORTEL_TRY(open_runs(0, runs.size(), merge));
      DistinctSource distinct(merge, record_size, compare);
      VORTEL_TRY(write_tree(distinct, count));
    }
    for (const std::string& run : runs) env.remove(run).ignore();
    runs.clear();
    return NtxIndex::open(std::move(file), options.index);
  }
};

NtxBuilder::NtxBuilder(files::Env& env, std::unique_ptr<files::File> file, NtxKeyInfo info,
                       NtxBuildOptions options)
    : impl_(std::make_unique<Impl>(env, std::move(file), std::move(info), options)) {
  impl_->status = check_key_info(impl_->file->path(), impl_->info);
}

NtxBuilder::~NtxBuilder() = default;

Status NtxBuilder::add(std::string_view key, std::uint32_t record) {
  Impl& b = *impl_;
  if (!b.status) return b.status;
  if (b.spent) return Error::invalid(b.file ? b.file->path() : "", "the index is built already");
  if (key.size() != static_cast<std::size_t>(b.info.key_size))
    return Error::invalid(b.file->path(), "a key of " + std::to_string(key.size()) +
                                              " bytes for an index of " +
                                              std::to_string(b.info.key_size));
  if (record == 0) return Error::invalid(b.file->path(), "record number 0");
  std::uint8_t r[kNtxMaxKeySize + 4];
  std::memcpy(r, key.data(), key.size());
  r[key.size()] = static_cast<std::uint8_t>(record >> 24);
  r[key.size() + 1] = static_cast<std::uint8_t>(record >> 16);
  r[key.size() + 2] = static_cast<std::uint8_t>(record >> 8);
  r[key.size() + 3] = static_cast<std::uint8_t>(record);
  b.buffer->add(r);
  if (b.buffer->full()) {
    Status s = b.spill();
    if (!s) b.status = s;
    return s;
  }
  return {};
}

Result<std::unique_ptr<NtxIndex>> NtxBuilder::finish() {
  Impl& b = *impl_;
  if (!b.status) return b.status.error();
  if (b.spent) return Error::invalid("", "the index is built already");
  b.spent = true;
  return b.finish();
}

}  // namespace vortel::table

// .ntx B-tree indexes: pages through a bounded cache, seek and skip, insert with splits,
// remove with borrowing and merging, and the structure check.
//
// Invariants kept by every change:
//  - a page is changed only when it was read as sound: its offsets are a permutation of
//    its item slots and its children are all zero (a leaf) or all set (a branch);
//  - pages read during one operation stay in memory until the operation ends, so raw
//    page pointers are never kept across operations (cursors keep page offsets);
//  - every walk is bounded: descents by the depth limit and by refusing a page met twice,
//    cursor moves by the number of entries the file can hold.
#include "platform/table/ntx_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <utility>

#include "platform/table/little_endian.h"

namespace vortel::table {

namespace {

constexpr std::uint32_t kPage = kNtxPageSize;
constexpr std::size_t kFlushRunPages = 256;  // pages joined into one write on flush
constexpr std::uint32_t kMaxPages = 0x400000;  // 32-bit byte offsets reach 4 GiB
constexpr std::size_t kMaxDepth = 64;
constexpr std::uint64_t kLockOffset = 1000000000;
constexpr std::uint64_t kNewLockOffset = 0xFFFFFFFF;
constexpr std::size_t kMaxProblems = 100;

std::string offset_text(std::uint32_t offset) {
  return std::to_string(offset);
}

// Where things lie in a page, for one key size.
struct Layout {
  int max = 0;   // keys per page
  int item = 0;  // item slot size
  int key = 0;   // key bytes
  int first_slot() const { return 2 + 2 * (max + 1); }
};

// A view of one page's bytes as a B-tree node. Positions run 0..count(); position
// count() is the right-most slot, of which only the child is used.
class Node {
 public:
  Node(const Layout& layout, std::uint8_t* bytes) : l_(layout), b_(bytes) {}

  int count() const { return get16(b_); }
  void set_count(int n) { put16(b_, static_cast<std::uint32_t>(n)); }
  int slot(int i) const { return get16(b_ + 2 + 2 * i); }
  void set_slot(int i, int v) { put16(b_ + 2 + 2 * i, static_cast<std::uint32_t>(v)); }
  std::uint8_t* item(int i) const { return b_ + slot(i); }
  std::uint32_t child(int i) const { return get32(item(i)); }
  void set_child(int i, std::uint32_t c) { put32(item(i), c); }
  std::uint32_t record(int i) const { return get32(item(i) + 4); }
  std::string_view key(int i) const {
    return {reinterpret_cast<const char*>(item(i) + 8), static_cast<std::size_t>(l_.key)};
  }
  bool leaf() const { return child(0) == 0; }

  void set_entry(int i, std::uint32_t record, std::string_view key) {
    put32(item(i) + 4, record);
    std::memmove(item(i) + 8, key.data(), static_cast<std::size_t>(l_.key));
  }
  // Puts a key at position i (count() < max): the new item's child holds the keys before
  // it; the item that was at i, and its child, move to i + 1.
  void insert(int i, std::uint32_t child, std::uint32_t record, std::string_view key) {
    const int n = count();
    const int free_slot = slot(n + 1);
    for (int j = n; j >= i; --j) set_slot(j + 1, slot(j));
    set_slot(i, free_slot);
    put32(item(i), child);
    set_entry(i, record, key);
    set_count(n + 1);
  }
  // Takes out the key at position i < count(), with its child; what followed moves down.
  void erase(int i) {
    const int n = count();
    const int gone = slot(i);
    for (int j = i; j < n; ++j) set_slot(j, slot(j + 1));
    set_slot(n, gone);
    std::memset(b_ + gone, 0, static_cast<std::size_t>(l_.item));
    set_count(n - 1);
  }
  // Lays the page out afresh holding `n` raw items (child, record, key) followed by the
  // right-most child.
  void write_fresh(const std::uint8_t* items, int n, std::uint32_t rightmost) {
    std::memset(b_, 0, kPage);
    for (int i = 0; i <= l_.max; ++i) set_slot(i, l_.first_slot() + i * l_.item);
    if (n > 0) std::memcpy(b_ + l_.first_slot(), items, static_cast<std::size_t>(n * l_.item));
    set_count(n);
    set_child(n, rightmost);
  }
  // Copies the items 0..count()-1 to `out` and returns the right-most child.
  std::uint32_t gather(std::uint8_t* out) const {
    const int n = count();
    for (int i = 0; i < n; ++i) std::memcpy(out + i * l_.item, item(i), l_.item);
    return child(n);
  }

 private:
  Layout l_;
  std::uint8_t* b_;
};

// What is wrong with a page as read from the file, if anything. `readable` is false when
// its count or slot offsets would lead outside the page.
struct PageVerdict {
  bool readable = true;
  bool sound = true;  // safe to change
  std::string problem;
};

PageVerdict judge_page(const Layout& l, const std::uint8_t* bytes) {
  PageVerdict v;
  Node node(l, const_cast<std::uint8_t*>(bytes));
  const int n = node.count();
  if (n > l.max) {
    v.readable = v.sound = false;
    v.problem =
        std::to_string(n) + " keys, more than the " + std::to_string(l.max) + " a page holds";
    return v;
  }
  std::bitset<kPage> seen;
  bool permutation = true;
  for (int i = 0; i <= l.max; ++i) {
    const int s = node.slot(i);
    const bool inside = s >= l.first_slot() && s + l.item <= static_cast<int>(kPage);
    if (i <= n && !inside) {
      v.readable = v.sound = false;
      v.problem = "slot " + std::to_string(i) + " lies outside the page";
      return v;
    }
    if (!inside || (s - l.first_slot()) % l.item != 0 || seen.test(s)) {
      permutation = false;
    } else {
      seen.set(s);
    }
  }
  if (!permutation) {
    v.sound = false;
    v.problem = "the slot offsets are not a permutation of the item slots";
    return v;
  }
  const bool leaf = node.child(0) == 0;
  for (int i = 1; i <= n; ++i) {
    if ((node.child(i) == 0) != leaf) {
      v.sound = false;
      v.problem = "it mixes leaf and branch entries";
      return v;
    }
  }
  return v;
}

bool page_offset_ok(std::uint32_t offset, std::uint32_t page_count) {
  return offset % kPage == 0 && offset >= kPage && offset / kPage < page_count;
}

}  // namespace

NtxPageShape ntx_page_shape(int key_size) {
  const int half = (1020 / (key_size + 10) - 1) / 2;
  return {2 * half, half};
}

// ---------------------------------------------------------------------------------------
// Page cache: pages found by page number in a table, evicted by the clock rule (a page
// used since the hand last passed it gets another round). A changed page is written
// when it leaves the cache, on flush and on close.

struct NtxIndex::Page {
  std::uint32_t offset = 0;
  bool dirty = false;
  bool readable = false;  // may be read as a node
  bool sound = false;     // may be changed
  bool used = false;      // since the clock hand last passed
  std::size_t ring = 0;   // place in the clock ring
  std::array<std::uint8_t, kPage> bytes{};
};

class NtxIndex::Cache {
 public:
  explicit Cache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 16)) {}

  Page* find(std::uint32_t offset) {
    const std::size_t at = offset / kPage;
    if (at >= table_.size() || table_[at] == nullptr) return nullptr;
    Page* p = table_[at];
    p->used = true;
    return p;
  }
  Page* add(std::uint32_t offset) {
    const std::size_t at = offset / kPage;
    if (at >= table_.size()) table_.resize(std::max(at + 1, table_.size() * 2), nullptr);
    std::unique_ptr<Page> page;
    if (spare_) {
      page = std::move(spare_);
    } else {
      page = std::make_unique<Page>();
    }
    Page* p = page.get();
    p->offset = offset;
    p->dirty = p->readable = p->sound = false;
    p->used = true;
    p->ring = ring_.size();
    ring_.push_back(std::move(page));
    table_[at] = p;
    return p;
  }
  bool over() const { return ring_.size() > capacity_; }
  bool full() const { return ring_.size() >= capacity_; }
  // The page to evict next.
  Page* victim() {
    for (;;) {
      if (hand_ >= ring_.size()) hand_ = 0;
      Page* p = ring_[hand_].get();
      if (!p->used) return p;
      p->used = false;
      ++hand_;
    }
  }
  void drop(Page* p) {
    table_[p->offset / kPage] = nullptr;
    const std::size_t at = p->ring;
    std::unique_ptr<Page> gone = std::move(ring_[at]);
    if (at + 1 != ring_.size()) {
      ring_[at] = std::move(ring_.back());
      ring_[at]->ring = at;
    }
    ring_.pop_back();
    spare_ = std::move(gone);
  }
  void clear() {
    ring_.clear();
    table_.clear();
    hand_ = 0;
  }
  std::vector<Page*> dirty() {
    std::vector<Page*> out;
    for (auto& page : ring_)
      if (page->dirty) out.push_back(page.get());
    std::sort(out.begin(), out.end(), [](Page* a, Page* b) { return a->offset < b->offset; });
    return out;
  }

 private:
  std::size_t capacity_;
  std::vector<std::unique_ptr<Page>> ring_;
  std::vector<Page*> table_;  // by page number
  std::unique_ptr<Page> spare_;
  std::size_t hand_ = 0;
};

// ---------------------------------------------------------------------------------------
// Opening, creating, the header.

NtxIndex::NtxIndex(std::unique_ptr<files::File> file, NtxOptions options)
    : file_(std::move(file)),
      cache_(std::make_unique<Cache>(options.cache_bytes / kPage)),
      opened_read_only_(options.read_only) {}

NtxIndex::~NtxIndex() {
  if (!closed_ && !failed_ && !read_only_) flush().ignore();
}

const std::string& NtxIndex::path() const {
  return file_->path();
}

namespace {
Layout layout_of(const NtxIndex& index) {
  return {index.max_keys(), index.key_size() + 8, index.key_size()};
}
}  // namespace

Status NtxIndex::read_header() {
  const std::string& name = file_->path();
  auto size = file_->size();
  if (!size) return std::move(size).error();
  if (*size < 2 * kPage) return Error::corrupt(name, "too short to be an index");
  auto got = file_->read_at(0, header_);
  if (!got) return std::move(got).error();
  if (*got != kPage) return Error::corrupt(name, "the index header cannot be read whole");
  const std::uint8_t* h = header_.data();
  const std::uint16_t signature = get16(h);
  const bool ordinary = (signature & ~0x19u) == 6 || (signature & ~0x18u) == 3;
  if (!ordinary)
    return Error::corrupt(name, "not an index file (signature " + std::to_string(signature) + ")");
  const int key_size = get16(h + 14);
  const int item_size = get16(h + 12);
  const int max = get16(h + 18);
  const int half = get16(h + 20);
  if (key_size < 1 || key_size > kNtxMaxKeySize)
    return Error::corrupt(name, "key size " + std::to_string(key_size) + " is out of range");
  if (item_size != key_size + 8)
    return Error::corrupt(name, "item size " + std::to_string(item_size) +
                                    " does not match key size " + std::to_string(key_size));
  if (max < 2 || half < 1 || 2 * half > max ||
      2 + 2 * (max + 1) + (max + 1) * item_size > static_cast<int>(kPage))
    return Error::corrupt(name, std::to_string(max) + " keys per page (half " +
                                    std::to_string(half) + ") do not fit a page");
  const std::uint32_t pages =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(*size / kPage, kMaxPages));
  const std::uint32_t root = get32(h + 4);
  const std::uint32_t free_page = get32(h + 8);
  if (!page_offset_ok(root, pages))
    return Error::corrupt(name,
                          "root page offset " + offset_text(root) + " is not a page of the file");
  if (free_page != 0 && !page_offset_ok(free_page, pages))
    return Error::corrupt(
        name, "free page offset " + offset_text(free_page) + " is not a page of the file");
  signature_ = signature;
  read_only_ = opened_read_only_ || (signature != 6 && signature != 3);
  counter_ = get16(h + 2);
  root_ = root;
  free_ = free_page;
  key_size_ = key_size;
  item_size_ = item_size;
  decimals_ = get16(h + 16);
  max_keys_ = max;
  half_keys_ = half;
  const char* text = reinterpret_cast<const char*>(h + 22);
  expression_.assign(text, strnlen(text, kNtxMaxExpression + 1));
  unique_ = h[278] != 0;
  page_count_ = pages;
  return check_free_list();
}

// A free chain that leads outside the file or around in a circle is not trusted: pages
// are then taken from the end of the file, and "first free" is cleared with the next
// change.
Status NtxIndex::check_free_list() {
  std::vector<bool> seen(page_count_, false);
  std::uint32_t at = free_;
  std::uint8_t next[4];
  while (at != 0) {
    if (!page_offset_ok(at, page_count_) || seen[at / kPage]) {
      free_ = 0;
      return {};
    }
    seen[at / kPage] = true;
    auto got = file_->read_at(at, next);
    if (!got) return std::move(got).error();
    if (*got != 4) {
      free_ = 0;
      return {};
    }
    at = get32(next);
  }
  return {};
}

Status NtxIndex::write_header() {
  std::uint8_t* h = header_.data();
  put16(h + 2, counter_);
  put32(h + 4, root_);
  put32(h + 8, free_);
  auto s = file_->write_at(0, header_);
  if (!s) {
    failed_ = true;
    return s;
  }
  header_dirty_ = false;
  return {};
}

Result<std::unique_ptr<NtxIndex>> NtxIndex::open(std::unique_ptr<files::File> file,
                                                 NtxOptions options) {
  std::unique_ptr<NtxIndex> index(new NtxIndex(std::move(file), options));
  VORTEL_TRY(index->read_header());
  return index;
}

namespace {

Status check_key_info(const std::string& name, const NtxKeyInfo& info) {
  if (info.key_size < 1 || info.key_size > kNtxMaxKeySize)
    return Error::invalid(
        name, "key size " + std::to_string(info.key_size) + " is out of range (1 to 256)");
  if (info.expression.size() > kNtxMaxExpression || info.expression.find('\0') != std::string::npos)
    return Error::invalid(name, "the key expression is longer than 255 characters");
  if (info.decimals < 0 || info.decimals >= info.key_size)
    return Error::invalid(name, "key decimals do not fit the key size");
  return {};
}

std::array<std::uint8_t, kNtxPageSize> new_header(const NtxKeyInfo& info, std::uint32_t root) {
  std::array<std::uint8_t, kPage> h{};
  const NtxPageShape shape = ntx_page_shape(info.key_size);
  put16(&h[0], 6);
  put16(&h[2], 1);
  put32(&h[4], root);
  put32(&h[8], 0);
  put16(&h[12], static_cast<std::uint32_t>(info.key_size + 8));
  put16(&h[14], static_cast<std::uint32_t>(info.key_size));
  put16(&h[16], static_cast<std::uint32_t>(info.decimals));
  put16(&h[18], static_cast<std::uint32_t>(shape.max_keys));
  put16(&h[20], static_cast<std::uint32_t>(shape.half_keys));
  std::memcpy(&h[22], info.expression.data(), info.expression.size());
  h[278] = info.unique ? 1 : 0;
  return h;
}

}  // namespace

Result<std::unique_ptr<NtxIndex>> NtxIndex::create(std::unique_ptr<files::File> file,
                                                   const NtxKeyInfo& info, NtxOptions options) {
  VORTEL_TRY(check_key_info(file->path(), info));
  std::array<std::uint8_t, 2 * kPage> bytes{};
  const auto header = new_header(info, kPage);
  std::memcpy(bytes.data(), header.data(), kPage);
  const NtxPageShape shape = ntx_page_shape(info.key_size);
  Layout layout{shape.max_keys, info.key_size + 8, info.key_size};
  Node(layout, bytes.data() + kPage).write_fresh(nullptr, 0, 0);
  VORTEL_TRY(file->truncate(0));
  VORTEL_TRY(file->write_at(0, bytes));
  return open(std::move(file), options);
}

// ---------------------------------------------------------------------------------------
// Pages.

Result<NtxIndex::Page*> NtxIndex::page(std::uint32_t offset) {
  if (!page_offset_ok(offset, page_count_))
    return Error::corrupt(path(), "a page refers to offset " + offset_text(offset) +
                                      ", which is not a page of the file");
  Page* p = cache_->find(offset);
  if (p == nullptr) {
    p = cache_->add(offset);
    auto got = file_->read_at(offset, p->bytes);
    if (!got || *got != kPage) {
      cache_->drop(p);
      if (!got) return std::move(got).error();
      return Error::corrupt(path(), "page " + offset_text(offset) + " cannot be read whole");
    }
    const PageVerdict v = judge_page(layout_of(*this), p->bytes.data());
    p->readable = v.readable;
    p->sound = v.sound;
  }
  if (!p->readable) return Error::corrupt(path(), "page " + offset_text(offset) + " is damaged");
  return p;
}

Result<NtxIndex::Page*> NtxIndex::writable_page(std::uint32_t offset) {
  auto p = page(offset);
  if (!p) return p;
  if (!(*p)->sound)
    return Error::corrupt(path(),
                          "page " + offset_text(offset) + " is damaged; the index must be rebuilt");
  (*p)->dirty = true;
  return p;
}

Result<NtxIndex::Page*> NtxIndex::new_page() {
  std::uint32_t offset = 0;
  Page* p = nullptr;
  if (free_ != 0) {
    offset = free_;
    p = cache_->find(offset);
    if (p == nullptr) {
      p = cache_->add(offset);
      auto got = file_->read_at(offset, p->bytes);
      if (!got) {
        cache_->drop(p);
        return std::move(got).error();
      }
    }
    const std::uint32_t next = get32(p->bytes.data());
    free_ = page_offset_ok(next, page_count_) && next != offset ? next : 0;
  } else {
    if (page_count_ >= kMaxPages)
      return Error{ErrorCode::kDiskFull, 39, path(), "the index would grow beyond 4 GiB"};
    offset = page_count_ * kPage;
    ++page_count_;
    p = cache_->add(offset);
  }
  Node(layout_of(*this), p->bytes.data()).write_fresh(nullptr, 0, 0);
  p->readable = p->sound = true;
  p->dirty = true;
  header_dirty_ = true;
  return p;
}

void NtxIndex::free_page(Page* p) {
  p->bytes.fill(0);
  put32(p->bytes.data(), free_);
  free_ = p->offset;
  p->readable = p->sound = false;
  p->dirty = true;
  header_dirty_ = true;
}

Status NtxIndex::end_operation() {
  while (cache_->over()) {
    Page* p = cache_->victim();
    if (p->dirty && !failed_) {
      auto s = file_->write_at(p->offset, p->bytes);
      if (!s) {
        failed_ = true;
        cache_->drop(p);
        return s;
      }
    }
    cache_->drop(p);
  }
  return {};
}

Status NtxIndex::check_writable() {
  if (read_only_) return Error{ErrorCode::kReadOnly, 5, path(), "the index is read-only"};
  if (closed_) return Error::invalid(path(), "the index is closed");
  if (failed_) return Error{ErrorCode::kIoError, 0, path(), "an earlier write to the index failed"};
  return {};
}

void NtxIndex::changed() {
  ++counter_;  // wraps at 16 bits
  ++generation_;
  header_dirty_ = true;
}

Status NtxIndex::flush() {
  if (failed_) return Error{ErrorCode::kIoError, 0, path(), "an earlier write to the index failed"};
  // Changed pages go out in offset order, neighbours joined into one write.
  const std::vector<Page*> dirty = cache_->dirty();
  std::vector<std::uint8_t> run;
  for (std::size_t first = 0; first < dirty.size();) {
    std::size_t end = first + 1;
    while (end < dirty.size() && end - first < kFlushRunPages &&
           dirty[end]->offset == dirty[end - 1]->offset + kPage)
      ++end;
    Status s;
    if (end - first == 1) {
      s = file_->write_at(dirty[first]->offset, dirty[first]->bytes);
    } else {
      run.resize((end - first) * kPage);
      for (std::size_t i = first; i < end; ++i)
        std::memcpy(run.data() + (i - first) * kPage, dirty[i]->bytes.data(), kPage);
      s = file_->write_at(dirty[first]->offset, run);
    }
    if (!s) {
      failed_ = true;
      return s;
    }
    for (std::size_t i = first; i < end; ++i) dirty[i]->dirty = false;
    first = end;
  }
  if (header_dirty_) VORTEL_TRY(write_header());
  return {};
}

Status NtxIndex::sync() {
  VORTEL_TRY(flush());
  return file_->sync();
}

Status NtxIndex::close() {
  if (closed_) return {};
  Status s = read_only_ ? Status{} : flush();
  closed_ = true;
  return s;
}

// ---------------------------------------------------------------------------------------
// Finding entries.

namespace {
// True when entry i of `node` comes before the target.
bool entry_before(const Node& node, int i, std::string_view key,
                  std::optional<std::uint32_t> record) {
  const int c = std::memcmp(node.key(i).data(), key.data(), key.size());
  if (c != 0 || !record) return c < 0;
  return node.record(i) < *record;
}
}  // namespace

Status NtxIndex::descend(std::string_view key, std::optional<std::uint32_t> record,
                         std::vector<Step>& path) {
  path.clear();
  const Layout layout = layout_of(*this);
  std::uint32_t at = root_;
  for (;;) {
    if (path.size() >= kMaxDepth) return Error::corrupt(this->path(), "the index is too deep");
    for (const Step& s : path)
      if (s.page == at)
        return Error::corrupt(this->path(), "page " + offset_text(at) + " is reached twice");
    auto p = page(at);
    if (!p) return std::move(p).error();
    Node node(layout, (*p)->bytes.data());
    int lo = 0;
    int hi = node.count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (entry_before(node, mid, key, record)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    path.push_back({at, lo});
    const std::uint32_t c = node.child(lo);
    if (c == 0) return {};
    at = c;
  }
}

// ---------------------------------------------------------------------------------------
// Changes.

Result<bool> NtxIndex::insert(std::string_view key, std::uint32_t record) {
  VORTEL_TRY(check_writable());
  if (key.size() != static_cast<std::size_t>(key_size_))
    return Error::invalid(path(), "a key of " + std::to_string(key.size()) +
                                      " bytes for an index of " + std::to_string(key_size_));
  if (record == 0) return Error::invalid(path(), "record number 0");
  Result<bool> r = insert_pair(key, record);
  Status trimmed = end_operation();
  if (!r) return r;
  if (!trimmed) return std::move(trimmed).error();
  return r;
}

// Climbs past pages whose keys are all before the target, leaving path.back() on the
// first entry not before it. False when there is none.
Result<bool> NtxIndex::find_first(std::vector<Step>& path) {
  const Layout layout = layout_of(*this);
  while (!path.empty()) {
    auto p = page(path.back().page);
    if (!p) return std::move(p).error();
    if (path.back().pos < Node(layout, (*p)->bytes.data()).count()) return true;
    path.pop_back();
  }
  return false;
}

Result<bool> NtxIndex::insert_pair(std::string_view key, std::uint32_t record) {
  const Layout layout = layout_of(*this);
  std::vector<Step> path;
  if (unique_) {
    VORTEL_TRY(descend(key, std::nullopt, path));
    auto found = find_first(path);
    if (!found) return found;
    if (*found) {
      auto p = page(path.back().page);
      if (!p) return std::move(p).error();
      if (Node(layout, (*p)->bytes.data()).key(path.back().pos) == key) return false;
    }
  }
  VORTEL_TRY(descend(key, record, path));
  {
    std::vector<Step> probe = path;
    auto found = find_first(probe);
    if (!found) return found;
    if (*found) {
      auto p = page(probe.back().page);
      if (!p) return std::move(p).error();
      Node node(layout, (*p)->bytes.data());
      if (node.record(probe.back().pos) == record && node.key(probe.back().pos) == key)
        return false;
    }
  }
  VORTEL_TRY(put_up(path, key, record, 0, 0));
  changed();
  return true;
}

// Puts (key, record) at the place path.back() names, with `left` as the child before it
// and `right` as the child after it (both 0 in a leaf). A full page splits: the first
// half stays, the middle key moves up with the first half as its child, the last half
// goes to a new page; a root split makes a new root.
Status NtxIndex::put_up(std::vector<Step>& path, std::string_view key, std::uint32_t record,
                        std::uint32_t left, std::uint32_t right) {
  const Layout layout = layout_of(*this);
  std::vector<std::uint8_t> items(static_cast<std::size_t>((max_keys_ + 2) * item_size_));
  std::string carried(key);
  for (;;) {
    const Step step = path.back();
    path.pop_back();
    auto p = writable_page(step.page);
    if (!p) return std::move(p).error();
    Node node(layout, (*p)->bytes.data());
    const bool leaf = node.leaf();
    if ((left == 0) != leaf)
      return Error::corrupt(this->path(), "page " + offset_text(step.page) +
                                              " is at the wrong depth; the index must be rebuilt");
    const int n = node.count();
    if (n < max_keys_) {
      node.insert(step.pos, left, record, carried);
      if (!leaf) node.set_child(step.pos + 1, right);
      return {};
    }
    // Split: gather n + 1 items in order, with the new one in place.
    std::uint32_t rightmost = node.gather(items.data());
    std::uint8_t* at = items.data() + step.pos * item_size_;
    std::memmove(at + item_size_, at, static_cast<std::size_t>((n - step.pos) * item_size_));
    put32(at, left);
    put32(at + 4, record);
    std::memcpy(at + 8, carried.data(), carried.size());
    if (!leaf) {
      if (step.pos + 1 <= n) {
        put32(at + item_size_, right);
      } else {
        rightmost = right;
      }
    }
    const int stay = max_keys_ / 2;
    const int go = n - stay;  // n + 1 items: stay, the middle, go
    const std::uint8_t* middle = items.data() + stay * item_size_;
    auto q = new_page();
    if (!q) return std::move(q).error();
    Node fresh(layout, (*q)->bytes.data());
    fresh.write_fresh(middle + item_size_, go, rightmost);
    node.write_fresh(items.data(), stay, get32(middle));
    record = get32(middle + 4);
    carried.assign(reinterpret_cast<const char*>(middle + 8), static_cast<std::size_t>(key_size_));
    left = step.page;
    right = (*q)->offset;
    if (path.empty()) {
      auto r = new_page();
      if (!r) return std::move(r).error();
      Node top(layout, (*r)->bytes.data());
      top.insert(0, left, record, carried);
      top.set_child(1, right);
      root_ = (*r)->offset;
      header_dirty_ = true;
      return {};
    }
  }
}

Result<bool> NtxIndex::remove(std::string_view key, std::uint32_t record) {
  VORTEL_TRY(check_writable());
  if (key.size() != static_cast<std::size_t>(key_size_))
    return Error::invalid(path(), "a key of " + std::to_string(key.size()) +
                                      " bytes for an index of " + std::to_string(key_size_));
  Result<bool> r = remove_pair(key, record);
  Status trimmed = end_operation();
  if (!r) return r;
  if (!trimmed) return std::move(trimmed).error();
  return r;
}

Result<bool> NtxIndex::remove_pair(std::string_view key, std::uint32_t record) {
  const Layout layout = layout_of(*this);
  std::vector<Step> path;
  VORTEL_TRY(descend(key, record, path));
  auto found = find_first(path);
  if (!found) return found;
  if (!*found) return false;
  auto p = writable_page(path.back().page);
  if (!p) return std::move(p).error();
  Node node(layout, (*p)->bytes.data());
  const int pos = path.back().pos;
  if (node.record(pos) != record || node.key(pos) != key) return false;
  if (node.leaf()) {
    node.erase(pos);
  } else {
    // Replace it by the last entry of the subtree before it, taken from a leaf.
    std::uint32_t at = node.child(pos);
    for (;;) {
      if (path.size() >= kMaxDepth) return Error::corrupt(this->path(), "the index is too deep");
      for (const Step& s : path)
        if (s.page == at)
          return Error::corrupt(this->path(), "page " + offset_text(at) + " is reached twice");
      auto c = writable_page(at);
      if (!c) return std::move(c).error();
      Node down(layout, (*c)->bytes.data());
      path.push_back({at, down.count()});
      if (down.leaf()) break;
      at = down.child(down.count());
    }
    auto leaf_page = page(path.back().page);
    if (!leaf_page) return std::move(leaf_page).error();
    Node leaf(layout, (*leaf_page)->bytes.data());
    if (leaf.count() == 0)
      return Error::corrupt(this->path(), "page " + offset_text(path.back().page) +
                                              " is empty; the index must be rebuilt");
    node.set_entry(pos, leaf.record(leaf.count() - 1), leaf.key(leaf.count() - 1));
    leaf.erase(leaf.count() - 1);
  }
  VORTEL_TRY(rebalance(path));
  changed();
  return true;
}

// Restores "half to max keys" upward from the page at path.back(), which lost a key:
// borrows a key through the parent from a neighbour that can spare one, else merges with
// a neighbour and takes the separating key out of the parent. An emptied branch root
// hands the root over to its only child.
Status NtxIndex::rebalance(std::vector<Step>& path) {
  const Layout layout = layout_of(*this);
  std::vector<std::uint8_t> items(static_cast<std::size_t>((max_keys_ + 2) * item_size_));
  for (std::size_t level = path.size() - 1; level > 0; --level) {
    auto p = writable_page(path[level].page);
    if (!p) return std::move(p).error();
    Node node(layout, (*p)->bytes.data());
    if (node.count() >= half_keys_) break;
    auto up = writable_page(path[level - 1].page);
    if (!up) return std::move(up).error();
    Node parent(layout, (*up)->bytes.data());
    const int j = path[level - 1].pos;  // node is the parent's child j
    std::optional<Node> left_node;
    std::optional<Node> right_node;
    Page* left_page = nullptr;
    Page* right_page = nullptr;
    if (j > 0) {
      auto l = writable_page(parent.child(j - 1));
      if (!l) return std::move(l).error();
      left_page = *l;
      left_node.emplace(layout, left_page->bytes.data());
    }
    if (j < parent.count()) {
      auto r = writable_page(parent.child(j + 1));
      if (!r) return std::move(r).error();
      right_page = *r;
      right_node.emplace(layout, right_page->bytes.data());
    }
    Node* left = left_node ? &*left_node : nullptr;
    Node* right = right_node ? &*right_node : nullptr;
    for (std::size_t k = 0; k <= level; ++k)
      if ((left_page && left_page->offset == path[k].page) ||
          (right_page && right_page->offset == path[k].page))
        return Error::corrupt(this->path(), "page " + offset_text(path[k].page) +
                                                " is reached twice; the index must be rebuilt");
    if ((left == nullptr && right == nullptr) || (left && left->leaf() != node.leaf()) ||
        (right && right->leaf() != node.leaf()) || (left_page && left_page == right_page))
      return Error::corrupt(this->path(), "page " + offset_text(path[level].page) +
                                              " has no sound neighbour; the index must be rebuilt");
    if (left && left->count() > half_keys_) {
      const int ln = left->count();
      node.insert(0, left->child(ln), parent.record(j - 1), parent.key(j - 1));
      parent.set_entry(j - 1, left->record(ln - 1), left->key(ln - 1));
      const std::uint32_t moved = left->child(ln - 1);
      left->erase(ln - 1);
      left->set_child(ln - 1, moved);
      break;
    }
    if (right && right->count() > half_keys_) {
      const int n = node.count();
      node.insert(n, node.child(n), parent.record(j), parent.key(j));
      node.set_child(n + 1, right->child(0));
      parent.set_entry(j, right->record(0), right->key(0));
      right->erase(0);
      break;
    }
    // Merge `first`, the separator at parent position s and `second` into `first`.
    Node& first = left ? *left : node;
    Node& second = left ? node : *right;
    Page* gone = left ? *p : right_page;
    const int s = left ? j - 1 : j;
    const int fn = first.count();
    const int sn = second.count();
    if (fn + 1 + sn > max_keys_)
      return Error::corrupt(this->path(), "page " + offset_text(path[level].page) +
                                              " cannot be merged; the index must be rebuilt");
    const std::uint32_t first_right = first.gather(items.data());
    std::uint8_t* sep = items.data() + fn * item_size_;
    put32(sep, first_right);
    put32(sep + 4, parent.record(s));
    std::memcpy(sep + 8, parent.key(s).data(), static_cast<std::size_t>(key_size_));
    const std::uint32_t second_right = second.gather(sep + item_size_);
    first.write_fresh(items.data(), fn + 1 + sn, second_right);
    const std::uint32_t kept = parent.child(s);
    parent.erase(s);
    parent.set_child(s, kept);
    free_page(gone);
  }
  auto r = page(root_);
  if (!r) return std::move(r).error();
  Node root(layout, (*r)->bytes.data());
  if (root.count() == 0 && !root.leaf()) {
    const std::uint32_t only = root.child(0);
    VORTEL_TRY(writable_page(root_));
    free_page(*r);
    root_ = only;
    header_dirty_ = true;
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Several programs on one index.

Result<bool> NtxIndex::lock(files::LockKind kind) {
  const std::uint64_t at = (signature_ & 0x10) ? kNewLockOffset : kLockOffset;
  auto got = file_->try_lock(at, 1, kind);
  if (got && *got) lock_held_ = kind;
  return got;
}

Status NtxIndex::unlock() {
  if (!lock_held_) return {};
  const std::uint64_t at = (signature_ & 0x10) ? kNewLockOffset : kLockOffset;
  lock_held_.reset();
  return file_->unlock(at, 1);
}

Result<bool> NtxIndex::refresh() {
  std::array<std::uint8_t, 12> head{};
  auto got = file_->read_at(0, head);
  if (!got) return std::move(got).error();
  if (*got == head.size() && get16(&head[2]) == counter_ && get32(&head[4]) == root_ &&
      get32(&head[8]) == free_)
    return false;
  if (header_dirty_ || !cache_->dirty().empty())
    return Error::invalid(path(), "the index changed elsewhere while it had unsaved changes");
  cache_->clear();
  ++generation_;
  VORTEL_TRY(read_header());
  return true;
}

// ---------------------------------------------------------------------------------------
// Cursors.

Status NtxCursor::done(Status s) {
  Status trimmed = index_->end_operation();
  if (!s) {
    state_ = State::kAfterLast;
    path_.clear();
    return s;
  }
  return trimmed;
}

Status NtxCursor::load_entry() {
  auto p = index_->page(path_.back().page);
  if (!p) return std::move(p).error();
  Node node(layout_of(*index_), (*p)->bytes.data());
  key_.assign(node.key(path_.back().pos));
  record_ = node.record(path_.back().pos);
  state_ = State::kEntry;
  return {};
}

// After a descent: the first entry at or after the path's place, or after the last.
Status NtxCursor::settle() {
  auto found = index_->find_first(path_);
  if (!found) return std::move(found).error();
  if (!*found) {
    state_ = State::kAfterLast;
    return {};
  }
  return load_entry();
}

Result<bool> NtxCursor::seek(std::string_view key) {
  key = key.substr(0, static_cast<std::size_t>(index_->key_size()));
  steps_ = 0;
  generation_ = index_->generation_;
  Status s = index_->descend(key, std::nullopt, path_);
  if (s) s = settle();
  VORTEL_TRY(done(std::move(s)));
  return on_entry() && std::string_view(key_).substr(0, key.size()) == key;
}

Result<bool> NtxCursor::seek_entry(std::string_view key, std::uint32_t record) {
  key = key.substr(0, static_cast<std::size_t>(index_->key_size()));
  steps_ = 0;
  generation_ = index_->generation_;
  Status s = index_->descend(key, record, path_);
  if (s) s = settle();
  VORTEL_TRY(done(std::move(s)));
  return on_entry() && key_ == key && record_ == record;
}

Status NtxCursor::leftmost(std::uint32_t at) {
  const Layout layout = layout_of(*index_);
  for (;;) {
    if (path_.size() >= kMaxDepth) return Error::corrupt(index_->path(), "the index is too deep");
    for (const NtxIndex::Step& s : path_)
      if (s.page == at)
        return Error::corrupt(index_->path(), "page " + offset_text(at) + " is reached twice");
    auto p = index_->page(at);
    if (!p) return std::move(p).error();
    Node node(layout, (*p)->bytes.data());
    path_.push_back({at, 0});
    at = node.child(0);
    if (at == 0) return settle();
  }
}

Status NtxCursor::rightmost(std::uint32_t at) {
  const Layout layout = layout_of(*index_);
  for (;;) {
    if (path_.size() >= kMaxDepth) return Error::corrupt(index_->path(), "the index is too deep");
    for (const NtxIndex::Step& s : path_)
      if (s.page == at)
        return Error::corrupt(index_->path(), "page " + offset_text(at) + " is reached twice");
    auto p = index_->page(at);
    if (!p) return std::move(p).error();
    Node node(layout, (*p)->bytes.data());
    const int n = node.count();
    path_.push_back({at, n});
    at = node.child(n);
    if (at == 0) break;
  }
  // On the leaf: its last key, or, when it is empty, the nearest key before it.
  while (!path_.empty() && path_.back().pos == 0) path_.pop_back();
  if (path_.empty()) {
    state_ = State::kBeforeFirst;
    return {};
  }
  --path_.back().pos;
  return load_entry();
}

Result<bool> NtxCursor::first() {
  steps_ = 0;
  generation_ = index_->generation_;
  path_.clear();
  VORTEL_TRY(done(leftmost(index_->root_)));
  return on_entry();
}

Result<bool> NtxCursor::last() {
  steps_ = 0;
  generation_ = index_->generation_;
  path_.clear();
  VORTEL_TRY(done(rightmost(index_->root_)));
  if (before_first()) state_ = State::kAfterLast;  // an empty index
  return on_entry();
}

// Finds the cursor's entry again after the index changed. Leaves the cursor on the first
// entry not before its old (key, record) and returns whether that is the old entry.
Status NtxCursor::relocate() {
  const std::string key = key_;
  const std::uint32_t record = record_;
  generation_ = index_->generation_;
  VORTEL_TRY(index_->descend(key, record, path_));
  VORTEL_TRY(settle());
  relocated_exact_ = on_entry() && key_ == key && record_ == record;
  return {};
}

Status NtxCursor::step(bool forward) {
  const Layout layout = layout_of(*index_);
  const std::uint64_t bound =
      static_cast<std::uint64_t>(index_->page_count_) * (index_->max_keys_ + 1) + 1;
  if (++steps_ > bound)
    return Error::corrupt(index_->path(), "the index pages lead around in a loop");
  if (state_ != State::kEntry) {
    path_.clear();
    if (forward && state_ == State::kBeforeFirst) return leftmost(index_->root_);
    if (!forward && state_ == State::kAfterLast) {
      VORTEL_TRY(rightmost(index_->root_));
      if (before_first()) state_ = State::kAfterLast;
      return {};
    }
    return {};  // already past the end in that direction
  }
  if (generation_ != index_->generation_) {
    VORTEL_TRY(relocate());
    if (!relocated_exact_) {
      // The entry is gone and the cursor sits on what followed it.
      if (forward) return {};
      if (after_last()) {
        path_.clear();
        VORTEL_TRY(rightmost(index_->root_));
        if (before_first()) state_ = State::kAfterLast;
        return {};
      }
    }
  }
  auto p = index_->page(path_.back().page);
  if (!p) return std::move(p).error();
  Node node(layout, (*p)->bytes.data());
  const int i = path_.back().pos;
  if (forward) {
    const std::uint32_t c = node.child(i + 1);
    path_.back().pos = i + 1;
    if (c != 0) return leftmost(c);
    return settle();
  }
  const std::uint32_t c = node.child(i);
  if (c != 0) return rightmost(c);
  while (!path_.empty() && path_.back().pos == 0) path_.pop_back();
  if (path_.empty()) {
    state_ = State::kBeforeFirst;
    return {};
  }
  --path_.back().pos;
  return load_entry();
}

Result<bool> NtxCursor::next() {
  VORTEL_TRY(done(step(true)));
  return on_entry();
}

Result<bool> NtxCursor::prev() {
  VORTEL_TRY(done(step(false)));
  return on_entry();
}

// ---------------------------------------------------------------------------------------
// The structure check.

namespace {

class Problems {
 public:
  explicit Problems(NtxCheckReport& report) : report_(report) {}
  void add(std::string text) {
    if (report_.problems.size() < kMaxProblems) {
      report_.problems.push_back(std::move(text));
    } else {
      ++more_;
    }
  }
  void finish() {
    if (more_ > 0) report_.problems.push_back("and " + std::to_string(more_) + " more problems");
  }

 private:
  NtxCheckReport& report_;
  std::uint64_t more_ = 0;
};

}  // namespace

Result<NtxCheckReport> NtxIndex::check(std::optional<std::uint32_t> record_count) {
  NtxCheckReport report;
  Problems problems(report);
  const Layout layout = layout_of(*this);
  std::vector<bool> seen(page_count_, false);
  // Each record number once, in an ordinary index, when the table is not too large.
  const bool count_records =
      record_count && !unique_ && !(signature_ & 1) && *record_count <= (std::uint32_t{1} << 28);
  std::vector<bool> indexed(count_records ? *record_count + 1 : 0, false);

  struct Frame {
    std::uint32_t offset;
    std::array<std::uint8_t, kPage> bytes;
    int n;
    int pos;
    bool children;   // its child pointers may be followed
    bool descended;  // child(pos) has been walked
  };
  std::vector<Frame> stack;
  std::string previous_key;
  std::uint32_t previous_record = 0;
  bool have_previous = false;
  int leaf_depth = 0;

  auto enter = [&](std::uint32_t offset, std::uint32_t from) -> Status {
    // Named only when a problem is found: the walk passes every page of the index.
    auto where = [offset] { return "page " + offset_text(offset); };
    if (!page_offset_ok(offset, page_count_)) {
      problems.add("page " + offset_text(from) + " points to " + offset_text(offset) +
                   ", which is not a page of the file");
      return {};
    }
    if (seen[offset / kPage]) {
      problems.add(where() + " is reached twice");
      return {};
    }
    seen[offset / kPage] = true;
    if (stack.size() >= kMaxDepth) {
      problems.add(where() + " lies deeper than any index goes");
      return {};
    }
    Frame f;
    f.offset = offset;
    bool read_now = false;
    if (Page* cached = cache_->find(offset)) {
      f.bytes = cached->bytes;
    } else {
      auto got = file_->read_at(offset, f.bytes);
      if (!got) return std::move(got).error();
      if (*got != kPage) {
        problems.add(where() + " cannot be read whole");
        return {};
      }
      read_now = true;
    }
    ++report.pages;
    const PageVerdict v = judge_page(layout, f.bytes.data());
    // The walk has read the page anyway: while the cache has room it keeps it, so the
    // changes that follow an open do not read the tree a second time.
    if (read_now && !cache_->full()) {
      Page* p = cache_->add(offset);
      p->bytes = f.bytes;
      p->readable = v.readable;
      p->sound = v.sound;
      p->used = false;
    }
    if (!v.problem.empty()) problems.add(where() + ": " + v.problem);
    Node node(layout, f.bytes.data());
    f.n = v.readable ? node.count() : 0;
    f.pos = 0;
    f.children = v.readable && v.sound;
    f.descended = false;
    const bool is_root = stack.empty();
    if (v.readable) {
      if (!is_root && f.n < half_keys_)
        problems.add(where() + ": " + std::to_string(f.n) + " keys, fewer than the " +
                     std::to_string(half_keys_) + " every page but the root holds");
      if (is_root && f.n == 0 && node.child(0) != 0)
        problems.add(where() + ": the root holds no key but points to another page");
      const int depth = static_cast<int>(stack.size()) + 1;
      if (v.sound && node.child(0) == 0) {
        if (leaf_depth == 0) {
          leaf_depth = depth;
        } else if (depth != leaf_depth) {
          problems.add(where() + " is a leaf at depth " + std::to_string(depth) +
                       " where the other leaves are at depth " + std::to_string(leaf_depth));
        }
      }
      report.depth = std::max(report.depth, depth);
    }
    stack.push_back(std::move(f));
    return {};
  };

  VORTEL_TRY(enter(root_, 0));
  while (!stack.empty()) {
    Frame& f = stack.back();
    Node node(layout, f.bytes.data());
    if (!f.descended) {
      f.descended = true;
      if (f.children && node.child(f.pos) != 0) {
        const std::uint32_t offset = f.offset;
        VORTEL_TRY(enter(node.child(f.pos), offset));
        continue;
      }
    }
    if (f.pos >= f.n) {
      stack.pop_back();
      continue;
    }
    // The entry at f.pos, in key order.
    const std::string where = "page " + offset_text(f.offset) + ", entry " + std::to_string(f.pos);
    const std::string_view key = node.key(f.pos);
    const std::uint32_t record = node.record(f.pos);
    ++report.entries;
    if (have_previous) {
      const int c = previous_key.compare(key);
      if (c > 0 || (c == 0 && previous_record >= record)) {
        problems.add(where + ": key out of order");
      } else if (c == 0 && unique_) {
        problems.add(where + ": a unique index holds the key twice");
      }
    }
    previous_key.assign(key);
    previous_record = record;
    have_previous = true;
    if (record == 0) {
      problems.add(where + ": record number 0");
    } else if (record_count && record > *record_count) {
      problems.add(where + ": record " + std::to_string(record) + " is beyond the table's " +
                   std::to_string(*record_count) + " records");
    } else if (count_records) {
      if (indexed[record]) problems.add("record " + std::to_string(record) + " is indexed twice");
      indexed[record] = true;
    }
    ++f.pos;
    f.descended = false;
  }

  // Free pages: inside the file, not in the tree, no circle.
  std::uint32_t at = get32(header_.data() + 8);
  if (header_dirty_) at = free_;
  std::uint8_t next[4];
  while (at != 0) {
    if (!page_offset_ok(at, page_count_)) {
      problems.add("the free page chain leads to " + offset_text(at) +
                   ", which is not a page of the file");
      break;
    }
    if (seen[at / kPage]) {
      problems.add("free page " + offset_text(at) + " is also in use or met twice");
      break;
    }
    seen[at / kPage] = true;
    if (Page* cached = cache_->find(at)) {
      at = get32(cached->bytes.data());
      continue;
    }
    auto got = file_->read_at(at, next);
    if (!got) return std::move(got).error();
    if (*got != 4) break;
    at = get32(next);
  }

  if (count_records && report.entries != *record_count)
    problems.add("the index holds " + std::to_string(report.entries) + " entries for " +
                 std::to_string(*record_count) + " records");
  problems.finish();
  VORTEL_TRY(end_operation());
  return report;
}

// ---------------------------------------------------------------------------------------
// Building: the pairs are kept as sort records (key bytes, then the record number high
// byte first, so that one byte comparison orders them), sorted in memory up to the bound,
// beyond it sorted into run files and merged. The sorted stream then fills the tree in one
// pass: each subtree's share of the entries is fixed beforehand so that every page gets
// half to max keys, and pages are written children first, the root last.

namespace {

constexpr std::size_t kMaxMergeRuns = 32;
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
  void sort() override { std::sort(entries_.begin(), entries_.end()); }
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

// The index's page cache: pages found by page number in a table, evicted by the clock
// rule (a page used since the hand last passed it gets another round). A changed page is
// written when it leaves the cache, on flush and on close.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/table/ntx_index.h"
#include "platform/table/ntx_page.h"

namespace vortel::table {

struct NtxIndex::Page {
  std::uint32_t offset = 0;
  bool dirty = false;
  bool readable = false;  // may be read as a node
  bool sound = false;     // may be changed
  bool used = false;      // since the clock hand last passed
  std::size_t ring = 0;   // place in the clock ring
  std::array<std::uint8_t, ntx::kPage> bytes{};
};

class NtxIndex::Cache {
 public:
  explicit Cache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 16)) {}

  Page* find(std::uint32_t offset) {
    const std::size_t at = offset / ntx::kPage;
    if (at >= table_.size() || table_[at] == nullptr) return nullptr;
    Page* p = table_[at];
    p->used = true;
    return p;
  }
  Page* add(std::uint32_t offset) {
    const std::size_t at = offset / ntx::kPage;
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
    table_[p->offset / ntx::kPage] = nullptr;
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

}  // namespace vortel::table

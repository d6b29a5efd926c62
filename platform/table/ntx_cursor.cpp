// .ntx cursors: positions in key order that seek, step and find their entry again after
// the index changed. Cursors keep page offsets, never page pointers, and their moves are
// bounded by the number of entries the file can hold.
#include <cstring>
#include <vector>

#include "platform/table/ntx_cache.h"
#include "platform/table/ntx_index.h"
#include "platform/table/ntx_page.h"

namespace vortel::table {

using namespace ntx;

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

}  // namespace vortel::table

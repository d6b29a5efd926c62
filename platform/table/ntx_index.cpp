// .ntx B-tree indexes: opening and creating, the header, the state that refuses changes,
// and the index semaphore shared with other programs. The other pieces live beside this file:
// ntx_page (page layout and verdicts), ntx_cache (the page cache), ntx_tree (insert,
// remove, rebalance), ntx_cursor (walking in key order), ntx_check (the integrity check)
// and ntx_build (the bulk builder with its external sort).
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
#include <cstring>
#include <utility>

#include "platform/table/little_endian.h"
#include "platform/table/ntx_cache.h"
#include "platform/table/ntx_page.h"

namespace vortel::table {

using namespace ntx;

namespace {

constexpr std::uint64_t kLockOffset = 1000000000;
constexpr std::uint64_t kNewLockOffset = 0xFFFFFFFF;

}  // namespace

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

}  // namespace vortel::table

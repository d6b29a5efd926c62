// The layout of .ntx pages shared by the index's parts: the header page's fields, the
// B-tree node view of every other page, and the verdict on a page as read from the file.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/table/little_endian.h"
#include "platform/table/ntx_index.h"

namespace vortel::table::ntx {

inline constexpr std::uint32_t kPage = kNtxPageSize;
inline constexpr std::uint32_t kMaxPages = 0x400000;  // 32-bit byte offsets reach 4 GiB
inline constexpr std::size_t kMaxDepth = 64;

inline std::string offset_text(std::uint32_t offset) {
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

PageVerdict judge_page(const Layout& l, const std::uint8_t* bytes);

inline bool page_offset_ok(std::uint32_t offset, std::uint32_t page_count) {
  return offset % kPage == 0 && offset >= kPage && offset / kPage < page_count;
}

inline Layout layout_of(const NtxIndex& index) {
  return {index.max_keys(), index.key_size() + 8, index.key_size()};
}

// Refuses key descriptions that do not fit the header.
Status check_key_info(const std::string& name, const NtxKeyInfo& info);
// The header page of a new index whose root lies at `root`.
std::array<std::uint8_t, kNtxPageSize> new_header(const NtxKeyInfo& info, std::uint32_t root);

}  // namespace vortel::table::ntx

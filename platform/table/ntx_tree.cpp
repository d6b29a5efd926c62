// .ntx tree changes: descending to a key, insert with splits, remove with borrowing and
// merging. A page is changed only when it was read as sound, and every descent is bounded
// by the depth limit and by refusing a page met twice.
#include <cstring>
#include <optional>
#include <vector>

#include "platform/table/ntx_cache.h"
#include "platform/table/ntx_index.h"
#include "platform/table/ntx_page.h"

namespace vortel::table {

using namespace ntx;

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

}  // namespace vortel::table

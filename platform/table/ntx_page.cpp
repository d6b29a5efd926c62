// .ntx page layout: the verdict on a page read from the file, the page shape of new
// indexes and the header page they start with.
#include "platform/table/ntx_page.h"

namespace vortel::table {
namespace ntx {

// A bad count or an in-use offset outside the page clears both readable and sound; a broken
// permutation or mixed children clear only sound. The first problem found ends the judging.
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
    // The range test must come first, because bitset::test throws on an index past its size. Spare
    // slots get here even when outside, and cost only soundness.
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
  // Runs to n inclusive, as the right-most slot holds a child but no key.
  for (int i = 1; i <= n; ++i) {
    if ((node.child(i) == 0) != leaf) {
      v.sound = false;
      v.problem = "it mixes leaf and branch entries";
      return v;
    }
  }
  return v;
}

Status check_key_info(const std::string& name, const NtxKeyInfo& info) {
  if (info.key_size < 1 || info.key_size > kNtxMaxKeySize)
    return Error::invalid(
        name, "key size " + std::to_string(info.key_size) + " is out of range (1 to 256)");
  // A NUL is refused because read_header() takes the text only up to the first one.
  if (info.expression.size() > kNtxMaxExpression || info.expression.find('\0') != std::string::npos)
    return Error::invalid(name, "the key expression is longer than 255 characters");
  if (info.decimals < 0 || info.decimals >= info.key_size)
    return Error::invalid(name, "key decimals do not fit the key size");
  return {};
}

// Expects info that passed check_key_info(): 255 expression bytes end at byte 276, leaving 277 as
// the terminating zero before the unique flag.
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

}  // namespace ntx

NtxPageShape ntx_page_shape(int key_size) {
  // An item costs its key, 8 bytes and a 2-byte offset, and one is set aside for the right-most
  // slot. Key size 10 gives 51 items, half 25 and max 50; size 256 gives 3, 1 and 2, the smallest
  // shape read_header() accepts.
  const int half = (1020 / (key_size + 10) - 1) / 2;
  return {2 * half, half};
}

}  // namespace vortel::table

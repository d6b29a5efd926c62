// The .ntx integrity check: walks the whole tree and reports every inconsistency in
// words (damaged pages, keys out of order, uneven depth, records out of range or missing).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/table/ntx_cache.h"
#include "platform/table/ntx_index.h"
#include "platform/table/ntx_page.h"

namespace vortel::table {

using namespace ntx;

namespace {

constexpr std::size_t kMaxProblems = 100;

}  // namespace

// ---------------------------------------------------------------------------------------
// The structure check.

namespace {

// Caps the report's list: with 103 problems it holds the first 100 texts and then "and 3 more
// problems". finish must follow the last add, or the count in that line falls short.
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

// Walks the tree in key order with its own stack instead of recursion. Inconsistencies go into the
// report and the walk carries on past them; a failing read ends the check with an error. The
// visitor, if given, gets each entry as it is reached, including entries that are then reported as
// wrong.
Result<NtxCheckReport> NtxIndex::check(std::optional<std::uint32_t> record_count,
                                       const EntryVisitor& each) {
  NtxCheckReport report;
  Problems problems(report);
  const Layout layout = layout_of(*this);
  // Shared by the tree walk and the free chain walk, so a page that belongs to both is noticed.
  std::vector<bool> seen(page_count_, false);
  // Each record number once, in an ordinary index, when the table is not too large.
  const bool count_records =
      record_count && !unique_ && !(signature_ & 1) && *record_count <= (std::uint32_t{1} << 28);
  // Record numbers start at 1, hence the extra slot: for 3 records there are 4 flags and slot 0
  // stays unused.
  std::vector<bool> indexed(count_records ? *record_count + 1 : 0, false);

  // Each frame owns a copy of its page, so the walk does not depend on what the cache holds.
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

  // Pushes a frame for the page. When the page cannot be entered, it notes the problem and returns
  // success without pushing, so only that subtree is left out.
  auto enter = [&](std::uint32_t offset, std::uint32_t from) -> Status {
    // Named only when a problem is found: the walk passes every page of the index.
    auto where = [offset] { return "page " + offset_text(offset); };
    if (!page_offset_ok(offset, page_count_)) {
      problems.add("page " + offset_text(from) + " points to " + offset_text(offset) +
                   ", which is not a page of the file");
      return {};
    }
    // Also what stops the walk if a page points back to one of its ancestors.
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
    // The cached copy comes first because it may hold changes not yet written to the file.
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
    // Judged again even when it came from the cache, since a cached page keeps the two flags but
    // not the problem text.
    const PageVerdict v = judge_page(layout, f.bytes.data());
    // The walk has read the page anyway: while the cache has room it keeps it, so the
    // changes that follow an open do not read the tree a second time.
    if (read_now && !cache_->full()) {
      Page* p = cache_->add(offset);
      p->bytes = f.bytes;
      p->readable = v.readable;
      p->sound = v.sound;
      // Left unmarked, so the clock can evict these pages before ones that operations have used.
      p->used = false;
    }
    if (!v.problem.empty()) problems.add(where() + ": " + v.problem);
    Node node(layout, f.bytes.data());
    // An unreadable page gets a frame with no entries and is popped without being looked into. A
    // readable but unsound page still has its own entries checked, but its children are not
    // followed.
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
      // The frame is not pushed yet, so the root gets depth 1.
      const int depth = static_cast<int>(stack.size()) + 1;
      if (v.sound && node.child(0) == 0) {
        // The first leaf reached sets the depth that the other leaves are compared with.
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
  // A page with two entries is taken as child 0, entry 0, child 1, entry 1, child 2, and then
  // popped.
  while (!stack.empty()) {
    Frame& f = stack.back();
    Node node(layout, f.bytes.data());
    if (!f.descended) {
      // Set before the descent: if enter pushes nothing, the next round moves on to the entry
      // instead of trying the same child again.
      f.descended = true;
      if (f.children && node.child(f.pos) != 0) {
        const std::uint32_t offset = f.offset;
        // The push may move the stack's storage, so f and node must not be used after this; the
        // loop fetches the top frame anew.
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
    if (each) each(key, record);
    if (have_previous) {
      const int c = previous_key.compare(key);
      // Equal keys must have rising record numbers: record 9 then 12 under one key is in order, 9
      // then 4 or 9 then 9 is not.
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
      // The range checks above keep record between 1 and *record_count, so it is a valid index
      // here.
      if (indexed[record]) problems.add("record " + std::to_string(record) + " is indexed twice");
      indexed[record] = true;
    }
    ++f.pos;
    f.descended = false;
  }

  // Free pages: inside the file, not in the tree, no circle.
  std::uint32_t at = get32(header_.data() + 8);
  // While the header has unwritten changes, free_ is the current head of the chain.
  if (header_dirty_) at = free_;
  std::uint8_t next[4];
  while (at != 0) {
    if (!page_offset_ok(at, page_count_)) {
      problems.add("the free page chain leads to " + offset_text(at) +
                   ", which is not a page of the file");
      break;
    }
    // Each round marks a new page or stops, so a circular chain ends here too.
    if (seen[at / kPage]) {
      problems.add("free page " + offset_text(at) + " is also in use or met twice");
      break;
    }
    seen[at / kPage] = true;
    // free_page puts the link in the cached page first, so the file may still hold older bytes.
    if (Page* cached = cache_->find(at)) {
      at = get32(cached->bytes.data());
      continue;
    }
    auto got = file_->read_at(at, next);
    if (!got) return std::move(got).error();
    if (*got != 4) break;
    at = get32(next);
  }

  // Finds missing records by the total alone. With 10 records, one indexed twice and one missing
  // still give 10 entries, but the repeat has been reported by then.
  if (count_records && report.entries != *record_count)
    problems.add("the index holds " + std::to_string(report.entries) + " entries for " +
                 std::to_string(*record_count) + " records");
  problems.finish();
  VORTEL_TRY(end_operation());
  return report;
}

}  // namespace vortel::table

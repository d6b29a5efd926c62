// .ntx pages between the file and the tree: reading and judging pages through the cache,
// new pages from the free chain or the end of the file, freeing, trimming the cache after
// each operation, and writing changed pages out on flush.
#include "platform/table/ntx_cache.h"

#include <cstring>
#include <vector>

#include "platform/table/ntx_index.h"
#include "platform/table/ntx_page.h"

namespace vortel::table {

using namespace ntx;

namespace {

constexpr std::size_t kFlushRunPages = 256;  // pages joined into one write on flush

}  // namespace

// The verdict is stored with the page, so a damaged page stays cached and later calls refuse it
// without another read. Nothing is evicted here, even beyond capacity; pages returned earlier stay
// valid until end_operation.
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

// A page can be readable but not sound; searches may still use it, but changes are refused. It is
// marked dirty before the caller has changed a byte.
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
    // A free page's first four bytes hold the offset of the next one, 0 at the end. A link that
    // leaves the file or points to itself ends the chain here, so the pages behind it are not
    // handed out.
    free_ = page_offset_ok(next, page_count_) && next != offset ? next : 0;
  } else {
    // Checked before the multiplication, which must fit in 32 bits. With page_count_ at 5, the new
    // page lies at 5 * kPage and the count becomes 6.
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

// Pushes the page on the front of the free chain, so the last page freed is the first reused. If
// free_ is 3 * kPage and page 7 is freed, page 7 stores 3 * kPage and free_ becomes 7 * kPage.
// With readable cleared, page() refuses it while it stays cached.
void NtxIndex::free_page(Page* p) {
  p->bytes.fill(0);
  put32(p->bytes.data(), free_);
  free_ = p->offset;
  p->readable = p->sound = false;
  p->dirty = true;
  header_dirty_ = true;
}

// Page pointers must not be kept across this call: a dropped page's buffer is reused by the next
// add.
Status NtxIndex::end_operation() {
  while (cache_->over()) {
    Page* p = cache_->victim();
    if (p->dirty && !failed_) {
      auto s = file_->write_at(p->offset, p->bytes);
      if (!s) {
        // From here on evicted pages are dropped unwritten, and flush reports the failure instead
        // of writing.
        failed_ = true;
        cache_->drop(p);
        return s;
      }
    }
    cache_->drop(p);
  }
  return {};
}

Status NtxIndex::flush() {
  if (failed_) return Error{ErrorCode::kIoError, 0, path(), "an earlier write to the index failed"};
  // Changed pages go out in offset order, neighbours joined into one write.
  const std::vector<Page*> dirty = cache_->dirty();
  std::vector<std::uint8_t> run;
  for (std::size_t first = 0; first < dirty.size();) {
    std::size_t end = first + 1;
    // Dirty pages 3, 4, 5 and 9 give two writes: 3 to 5 joined, then 9 straight from its own
    // buffer.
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
    // Cleared only once the write has succeeded, so a failed run stays marked as changed.
    for (std::size_t i = first; i < end; ++i) dirty[i]->dirty = false;
    first = end;
  }
  // The header goes last; a failed page write returns before it is touched.
  if (header_dirty_) VORTEL_TRY(write_header());
  return {};
}

Status NtxIndex::sync() {
  VORTEL_TRY(flush());
  return file_->sync();
}

// Only the first call flushes and can report an error; later calls return success.
Status NtxIndex::close() {
  if (closed_) return {};
  Status s = read_only_ ? Status{} : flush();
  closed_ = true;
  return s;
}

}  // namespace vortel::table

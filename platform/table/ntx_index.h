// Single-key .ntx B-tree indexes: open and validate an index file, create an empty one,
// build one from (key, record) pairs, seek and walk it in key order, keep it up to date as
// records are added or their keys change, and check its structure. Keys are the encoded
// bytes of ntx_key.h; evaluating the key expression is the table's business.
//
// File layout (1,024-byte pages, little-endian; every page reference is a byte offset):
//
//   Header, page 0
//     0   2  signature: 6 (3 for the older version) read/write; flag bits +1 conditional,
//            +8 temporary, +0x10 lock at 0xFFFFFFFF: such files open read-only
//     2   2  update counter: 1 after a build, raised on every change, wraps at 16 bits
//     4   4  root page offset
//     8   4  first free page (0 = none); a free page holds the next one in bytes 0-3
//     12  2  item size = key size + 8
//     14  2  key size (1..256)
//     16  2  key decimals (numeric keys)
//     18  2  max keys per page         half = (floor(1020 / (key size + 10)) - 1) / 2
//     20  2  half = max / 2            max  = 2 * half
//     22  256 key expression text, NUL-terminated, zero-filled
//     278 1  unique flag
//     279    zeros to the end of the page
//
//   Every other page
//     0   2  n = keys in the page
//     2   2*(max+1) offsets[0..max]: where each item slot lies in the page, in key order;
//            offsets[n] is the right-most slot (only its child is used), the rest are free
//     ... (max+1) item slots: child page (keys before this one; 0 in a leaf), record
//            number (0 in the right-most slot), key bytes
//
// It is a true B-tree: each (key, record) pair sits once, in a leaf or an interior page;
// keys compare as unsigned bytes, equal keys by record number; every page but the root
// holds half to max keys and all leaves lie at one depth.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::table {

inline constexpr std::size_t kNtxPageSize = 1024;
inline constexpr int kNtxMaxKeySize = 256;
inline constexpr std::size_t kNtxMaxExpression = 255;

// What an index is built on; written into its header.
struct NtxKeyInfo {
  std::string expression;  // key expression text, at most 255 bytes
  int key_size = 0;        // 1..256
  int decimals = 0;        // numeric keys only
  bool unique = false;     // keep only the first record of each key
};

// Keys per page for a key size, as this desk lays out new indexes.
struct NtxPageShape {
  int max_keys = 0;
  int half_keys = 0;
};
NtxPageShape ntx_page_shape(int key_size);

struct NtxOptions {
  // Pages kept in memory between operations; changed pages stay there until flush().
  std::size_t cache_bytes = std::size_t{64} << 20;
  // The file was opened for reading only: changes are refused as for a flagged file.
  bool read_only = false;
};

// The result of walking the whole tree.
struct NtxCheckReport {
  std::vector<std::string> problems;  // each inconsistency in words; empty when sound
  std::uint64_t entries = 0;          // (key, record) pairs reached
  std::uint32_t pages = 0;            // pages reached from the root
  int depth = 0;                      // levels, 1 for a lone root
  bool ok() const { return problems.empty(); }
};

class NtxCursor;

class NtxIndex {
 public:
  // Opens an existing index and validates its header. A file whose signature carries
  // flag bits opens read-only; a file that is not a sound index gives kCorrupt.
  static Result<std::unique_ptr<NtxIndex>> open(std::unique_ptr<files::File> file,
                                                NtxOptions options = {});
  // Writes an empty index (header and an empty root page, 2,048 bytes) into `file`,
  // which is emptied first.
  static Result<std::unique_ptr<NtxIndex>> create(std::unique_ptr<files::File> file,
                                                  const NtxKeyInfo& info, NtxOptions options = {});

  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;
  // Writes pending changes, ignoring errors: call close() to see them.
  ~NtxIndex();

  const std::string& path() const;
  files::File& file() { return *file_; }
  const std::string& expression() const { return expression_; }
  int key_size() const { return key_size_; }
  int decimals() const { return decimals_; }
  bool unique() const { return unique_; }
  int max_keys() const { return max_keys_; }
  int half_keys() const { return half_keys_; }
  std::uint16_t signature() const { return signature_; }
  std::uint16_t update_counter() const { return counter_; }
  bool read_only() const { return read_only_; }

  // Adds the pair; `key` must be key_size() bytes. False, with nothing changed, when the
  // pair is there already or the index is unique and already holds the key.
  Result<bool> insert(std::string_view key, std::uint32_t record);
  // Removes the pair; false when it is not in the index.
  Result<bool> remove(std::string_view key, std::uint32_t record);

  // Writes every changed page (whole pages only) and the header.
  Status flush();
  // flush(), then makes the file durable.
  Status sync();
  // flush(); the index takes no further changes.
  Status close();

  // Walks the whole tree and reports every inconsistency. With a record count, record
  // numbers above it are reported, and an ordinary index must hold each record once.
  // `each`, when given, sees every entry reached, in key order.
  using EntryVisitor = std::function<void(std::string_view key, std::uint32_t record)>;
  Result<NtxCheckReport> check(std::optional<std::uint32_t> record_count = {},
                               const EntryVisitor& each = nullptr);

  // The index semaphore of other .ntx programs on shared drives (1,000,000,000, or
  // 0xFFFFFFFF for files flagged so): shared to read, exclusive to update. False when
  // another holder has it. After taking it, refresh() notices another writer's changes.
  Result<bool> lock(files::LockKind kind);
  Status unlock();
  // Re-reads the header; when another program changed the index, drops the cached pages
  // and returns true (cursors re-find their place on their next move).
  Result<bool> refresh();

 private:
  friend class NtxCursor;
  friend class NtxBuilder;
  struct Page;
  class Cache;
  // A place in the tree: a page and a position in it (0..n).
  struct Step {
    std::uint32_t page;
    int pos;
  };

  NtxIndex(std::unique_ptr<files::File> file, NtxOptions options);
  Status read_header();
  Status check_free_list();
  Status write_header();
  Result<Page*> page(std::uint32_t offset);
  Result<Page*> writable_page(std::uint32_t offset);
  Result<Page*> new_page();
  void free_page(Page* page);
  Status end_operation();
  Status check_writable();
  void changed();
  Status descend(std::string_view key, std::optional<std::uint32_t> record,
                 std::vector<Step>& path);
  Result<bool> find_first(std::vector<Step>& path);
  Result<bool> insert_pair(std::string_view key, std::uint32_t record);
  Result<bool> remove_pair(std::string_view key, std::uint32_t record);
  Status put_up(std::vector<Step>& path, std::string_view key, std::uint32_t record,
                std::uint32_t left, std::uint32_t right);
  Status rebalance(std::vector<Step>& path);

  std::unique_ptr<files::File> file_;
  std::unique_ptr<Cache> cache_;
  std::array<std::uint8_t, kNtxPageSize> header_{};
  std::string expression_;
  int key_size_ = 0;
  int item_size_ = 0;
  int decimals_ = 0;
  int max_keys_ = 0;
  int half_keys_ = 0;
  bool unique_ = false;
  bool read_only_ = false;
  bool opened_read_only_ = false;
  bool failed_ = false;  // a write failed: no further changes, nothing more is written
  bool closed_ = false;
  bool header_dirty_ = false;
  std::uint16_t signature_ = 6;
  std::uint16_t counter_ = 0;
  std::uint32_t root_ = 0;
  std::uint32_t free_ = 0;
  std::uint32_t page_count_ = 0;  // pages of the file, the header included
  std::uint64_t generation_ = 0;  // raised on every change this process sees
  std::optional<files::LockKind> lock_held_;
};

// A position in an index, in key order. It may sit on an entry, before the first or
// after the last. After the index changed, the next move first finds the cursor's entry
// again by its key and record (or the place where it was, when it was removed). The index
// must outlive its cursors.
class NtxCursor {
 public:
  explicit NtxCursor(NtxIndex& index) : index_(&index) {}

  // Goes to the first entry whose leading key.size() bytes (at most key_size()) are not
  // below `key`: a shorter key matches every key that begins with it. True when that
  // entry begins with `key`; when no entry qualifies the cursor is after the last.
  Result<bool> seek(std::string_view key);
  // Goes to the first entry not below the pair (key, record); true when it is that pair.
  Result<bool> seek_entry(std::string_view key, std::uint32_t record);
  // These return true when the cursor lands on an entry.
  Result<bool> first();
  Result<bool> last();
  Result<bool> next();  // from before the first: the first entry
  Result<bool> prev();  // from after the last: the last entry

  bool on_entry() const { return state_ == State::kEntry; }
  bool before_first() const { return state_ == State::kBeforeFirst; }
  bool after_last() const { return state_ == State::kAfterLast; }
  // The entry's key bytes and record number; only while on_entry().
  std::string_view key() const { return key_; }
  std::uint32_t record() const { return record_; }

 private:
  enum class State { kBeforeFirst, kEntry, kAfterLast };
  Status settle();
  Status load_entry();
  Status relocate();
  Status step(bool forward);
  Status leftmost(std::uint32_t page);
  Status rightmost(std::uint32_t page);
  Status done(Status s);

  NtxIndex* index_;
  std::vector<NtxIndex::Step> path_;
  State state_ = State::kAfterLast;
  std::string key_;
  std::uint32_t record_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t steps_ = 0;  // moves since the last positioning, to stop on looping pages
  bool relocated_exact_ = false;
};

struct NtxBuildOptions {
  // Memory for sorting. Beyond it sorted runs are written to temporary files beside the
  // index ("<index path>.s1", ...) and merged at the end; they are removed when done.
  std::size_t sort_bytes = std::size_t{64} << 20;
  NtxOptions index;
};

// Builds a new index from (key, record) pairs in any order: sorts them, then fills the
// pages bottom-up. A unique index keeps the lowest record of each key.
class NtxBuilder {
 public:
  // `file` receives the index (emptied first); `env` holds the temporary run files.
  NtxBuilder(files::Env& env, std::unique_ptr<files::File> file, NtxKeyInfo info,
             NtxBuildOptions options = {});
  NtxBuilder(const NtxBuilder&) = delete;
  NtxBuilder& operator=(const NtxBuilder&) = delete;
  ~NtxBuilder();

  // `key` must be key_size bytes.
  Status add(std::string_view key, std::uint32_t record);
  // Writes the index and opens it. The builder is spent afterwards.
  Result<std::unique_ptr<NtxIndex>> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vortel::table

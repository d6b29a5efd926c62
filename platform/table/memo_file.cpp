/*
 * Reads memo texts by block number and adds new ones behind everything the file holds. open()
 * derives the next block from the file's size, and append() then moves next_free_ and size_ on
 * together. Existing texts are not written over; a change to a memo is a new append, and only the
 * next free block in the header is rewritten. Damage met while reading is reported through the
 * flags of MemoRead, while failed file calls come back as errors.
 */
#include "platform/table/memo_file.h"

#include <algorithm>
#include <cstring>

#include "platform/table/little_endian.h"

namespace vortel::table {

namespace {

std::uint64_t blocks_in(std::uint64_t size) {
  // Rounds up: 512 bytes are 1 block, 513 are 2.
  return (size + kMemoBlock - 1) / kMemoBlock;
}

}  // namespace

Result<std::unique_ptr<MemoFile>> MemoFile::open(std::unique_ptr<files::File> owned,
                                                 files::File* file, bool dbase4, bool writable,
                                                 std::string path) {
  // The raw pointer is taken before `owned` is moved away; it stays valid because only the
  // ownership moves.
  if (owned) file = owned.get();
  std::unique_ptr<MemoFile> memo(new MemoFile(std::move(owned), file, dbase4, writable));
  memo->path_ = path.empty() ? file->path() : std::move(path);
  auto size = file->size();
  if (!size) return std::move(size).error();
  memo->size_ = *size;
  std::uint8_t head[4] = {0, 0, 0, 0};
  if (memo->size_ >= 4) {
    auto got = file->read_at(0, head);
    if (!got) return std::move(got).error();
  }
  memo->header_next_free_ = get32(head);
  if (dbase4 && memo->size_ >= 22) {
    std::uint8_t size_bytes[2];
    auto got = file->read_at(20, size_bytes);
    if (!got) return std::move(got).error();
    const std::uint32_t block = size_bytes[0] | (size_bytes[1] << 8);
    // A block size below 32 is ignored and the 512-byte default stays.
    if (block >= 32) memo->block_size_ = block;
  }
  // Appending starts past everything the file holds: a header value below that is stale,
  // one beyond it would leave a hole.
  const std::uint64_t end_block = std::max<std::uint64_t>(blocks_in(memo->size_), 1);
  // Block numbers are 32 bits wide. A file of 1300 bytes holds 3 blocks, so the next memo starts
  // at block 3, byte 1536; an empty file still gives block 1, which keeps block 0 for the header.
  if (end_block > 0xFFFFFFFFu) return Error::corrupt(file->path(), "memo file too large");
  memo->next_free_ = static_cast<std::uint32_t>(end_block);
  return memo;
}

Status MemoFile::write_empty(files::File& file) {
  std::uint8_t block[kMemoBlock] = {};
  put32(block, 1);
  block[16] = 0x03;
  // Old contents are cut off first, or blocks behind the new header would survive.
  VORTEL_TRY(file.truncate(0));
  return file.write_at(0, block);
}

Result<MemoRead> MemoFile::read(std::uint32_t block) {
  MemoRead out;
  if (block == 0) return out;
  // Widened to 64 bits before multiplying, since the byte offset can exceed 32 bits.
  const std::uint64_t start = std::uint64_t{block} * block_size_;
  if (start >= size_) {
    out.past_end = true;
    return out;
  }
  std::uint64_t at = start;
  // The extra byte leaves room for the terminator of a text of exactly kMemoLimit bytes. If that
  // many bytes hold no 0x1A, the text is over the limit.
  std::uint64_t limit = std::min<std::uint64_t>(size_, start + kMemoLimit + 1);
  if (dbase4_) {
    std::uint8_t head[8];
    auto got = file_->read_at(start, head);
    if (!got) return std::move(got).error();
    // Without this marker a dBASE IV memo is read like a dBASE III one, up to the first 0x1A.
    if (*got == 8 && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00) {
      std::uint32_t length = get32(head + 4);
      // The stored length includes the 8 bytes of the head: 108 means 100 bytes of text. Less than
      // 8 reads as an empty memo.
      if (length < 8) return out;
      if (length - 8 > kMemoLimit) {
        out.too_long = true;
        return out;
      }
      at = start + 8;
      std::uint64_t end = at + (length - 8);
      // A length reaching past the end of the file yields the text that is there, flagged as
      // unterminated.
      if (end > size_) {
        out.unterminated = true;
        end = size_;
      }
      out.text.resize(static_cast<std::size_t>(end - at));
      auto read = file_->read_at(
          at, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.text.data()),
                                      out.text.size()));
      if (!read) return std::move(read).error();
      out.text.resize(*read);
      return out;
    }
  }
  std::uint8_t chunk[8 * kMemoBlock];
  while (at < limit) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - at));
    auto got = file_->read_at(at, std::span<std::uint8_t>(chunk, want));
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(chunk, 0x1A, *got));
    if (end != nullptr) {
      out.text.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(end - chunk));
      if (out.text.size() > kMemoLimit) break;
      return out;
    }
    out.text.append(reinterpret_cast<const char*>(chunk), *got);
    at += *got;
  }
  if (out.text.size() > kMemoLimit) {
    out.text.clear();
    out.text.shrink_to_fit();
    out.too_long = true;
    return out;
  }
  out.unterminated = true;
  return out;
}

Result<std::uint32_t> MemoFile::append(std::string_view text) {
  if (!writable_ || dbase4_)
    return Error{ErrorCode::kReadOnly, 5, path(), "the memo file is read only"};
  std::string body;
  body.reserve(text.size() + 2);
  for (char c : text)
    if (c != 0x1A) body.push_back(c);
  // Also reached when the text held nothing but 0x1A bytes; nothing is written then.
  if (body.empty()) return 0u;
  if (body.size() > kMemoLimit) return Error::invalid(path(), "memo text longer than 16 MiB");
  body.append("\x1a\x1a");
  // The two end bytes count: 510 bytes of text fill one block, 511 take two. Zeros pad the last
  // block, so the file grows by whole blocks.
  const std::uint64_t used = blocks_in(body.size());
  body.resize(static_cast<std::size_t>(used * kMemoBlock), '\0');
  const std::uint32_t start = next_free_;
  if (std::uint64_t{start} + used > 0xFFFFFFFFu) return Error::invalid(path(), "memo file full");
  // Set before the first write, so that sync() also flushes after an append that failed halfway.
  unsynced_ = true;
  // The text first, then the header; the record points at it last (the caller).
  VORTEL_TRY(file_->write_at(std::uint64_t{start} * kMemoBlock,
                             std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>(body.data()), body.size())));
  // Moves on before the header is written. Should the header write fail, the next append still
  // starts behind this text, and header_next_free_ keeps the old value for
  // settle_interrupted_append() to notice.
  next_free_ = static_cast<std::uint32_t>(start + used);
  size_ = std::max<std::uint64_t>(size_, std::uint64_t{next_free_} * kMemoBlock);
  std::uint8_t head[4];
  put32(head, next_free_);
  VORTEL_TRY(file_->write_at(0, head));
  header_next_free_ = next_free_;
  return start;
}

Status MemoFile::settle_interrupted_append() {
  // Only a header that lags behind the end is rewritten; one that points further on is left alone,
  // as is a file too short to hold a full header.
  if (!writable_ || dbase4_ || size_ < kMemoBlock || header_next_free_ >= next_free_) return {};
  std::uint8_t head[4];
  put32(head, next_free_);
  VORTEL_TRY(file_->write_at(0, head));
  unsynced_ = true;
  header_next_free_ = next_free_;
  return {};
}

std::vector<std::string> MemoFile::header_problems() const {
  std::vector<std::string> out;
  if (size_ < kMemoBlock) out.push_back("memo file shorter than its 512-byte header");
  // With 3 blocks in the file, a header value of 2 is reported, while 3 or more is not.
  if (!dbase4_ && header_next_free_ < blocks_in(size_))
    out.push_back("memo file: next free block " + std::to_string(header_next_free_) +
                  " but the file holds " + std::to_string(blocks_in(size_)) + " blocks");
  return out;
}

}  // namespace vortel::table

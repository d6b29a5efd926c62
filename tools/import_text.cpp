// The text of the file an import reads: mapped, its pages let go as the reading passes
// them, and a page another program cuts off read as zeros.
#include "tools/import_text.h"

#include <cstdint>

#include "tools/commands.h"

namespace vortel::tools {

namespace {

constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 30;

}  // namespace

ImportText::ImportText(files::Env& env, const std::string& path) {
  auto file = env.open(path, files::OpenMode::kRead);
  if (!file) throw Failure(path + ": " + file.error().message);
  file_ = std::move(*file);
  auto size = file_->size();
  if (!size) throw Failure(path + ": " + size.error().message);
  if (*size > kLargestFile) throw Failure(path + ": larger than 1 GiB, not read");
  size_ = *size;
  auto time = file_->modified();
  if (!time) throw Failure(path + ": " + time.error().message);
  time_ = *time;
  // A page another program cuts off reads as zeros (the file layer watches its mappings)
  // and the mapping says so.
  if (auto mapped = file_->map(0, size_); mapped) {
    mapping_ = std::move(*mapped);
    return;
  }
  held_.assign(static_cast<std::size_t>(size_), '\0');
  auto got = file_->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(held_.data()), held_.size()));
  if (!got) throw Failure(path + ": " + got.error().message);
  held_.resize(*got);
}

ImportText::~ImportText() { release(); }

std::string_view ImportText::text() const {
  if (!mapping_) return held_;
  const std::span<const std::uint8_t> bytes = mapping_->bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void ImportText::hold(std::string text) {
  changed_before_ = changed();
  release();
  held_ = std::move(text);
}

void ImportText::let_go() const {
  if (mapping_) mapping_->let_go();
}

bool ImportText::changed() const {
  // A text held in memory is what the file said when it was read.
  if (!mapping_) return changed_before_;
  if (mapping_->torn()) return true;
  auto size = file_->size();
  auto time = file_->modified();
  return !size || *size != size_ || !time || *time != time_;
}

void ImportText::release() {
  mapping_.reset();
  std::string().swap(held_);
}

}  // namespace vortel::tools

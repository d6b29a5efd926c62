// The text of the file an import reads: mapped, its pages let go as the reading passes
// them, and a page another program cuts off read as zeros.
#include "tools/import_text.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "tools/commands.h"

namespace vortel::tools {

namespace {

constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 30;

// The mapping whose cut-off pages read as zeros (one at a time), and what a bus error
// elsewhere does. A page of a shared mapping past the end of its file, which another
// program made shorter, gives the process a bus error when it is read.
std::atomic<std::uintptr_t> guarded_from{0}, guarded_to{0};
std::atomic<bool> guard_taken{false};
volatile sig_atomic_t page_cut = 0;
std::uintptr_t page_size = 4096;
struct sigaction before_guard;

void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (at >= guarded_from.load() && at < guarded_to.load()) {
    void* page = reinterpret_cast<void*>(at - at % page_size);
    if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      page_cut = 1;
      return;  // the read is made again, of the page of zeros
    }
  }
  // Not ours: the read is made again and the bus error goes where it went before.
  sigaction(SIGBUS, &before_guard, nullptr);
}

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
  // Only one text at a time is guarded; another is read into memory.
  if (!guard_taken.exchange(true)) {
    if (auto mapped = file_->map(0, size_); mapped) {
      mapping_ = std::move(*mapped);
      const std::span<const std::uint8_t> bytes = mapping_->bytes();
      page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
      struct sigaction guard {};
      guard.sa_sigaction = on_bus_error;
      guard.sa_flags = SA_SIGINFO;
      sigemptyset(&guard.sa_mask);
      guarded_from = reinterpret_cast<std::uintptr_t>(bytes.data());
      guarded_to = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
      page_cut = 0;
      sigaction(SIGBUS, &guard, &before_guard);
      guarded_ = true;
      return;
    }
    guard_taken = false;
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
  if (guarded_ && page_cut != 0) return true;
  auto size = file_->size();
  auto time = file_->modified();
  return !size || *size != size_ || !time || *time != time_;
}

void ImportText::release() {
  if (guarded_) {
    sigaction(SIGBUS, &before_guard, nullptr);
    guarded_from = 0;
    guarded_to = 0;
    guarded_ = false;
    guard_taken = false;
  }
  mapping_.reset();
  std::string().swap(held_);
}

}  // namespace vortel::tools

// The SIGBUS handler and the registry of watched mappings (map_guard.h). The registry is a
// fixed table of slots, read by the handler on any thread without a lock: each slot's range
// is written under a sequence count (odd while it changes), so the handler never acts on a
// range half written. A fault inside a watched range gets an anonymous page of zeros mapped
// over the faulting page, with a plain system call, and the read goes on over it; no jump
// leaves the handler.
#include "platform/files/map_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vortel::files {

namespace {

constexpr int kSlots = 512;

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::uint64_t> sequence{0};  // odd while begin/end change
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // 0: nothing watched
  std::atomic<bool> torn{false};
};

// The handler reads them: no lock may hide behind an atomic.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

Slot slots[kSlots];
std::uintptr_t page_size = 4096;
struct sigaction previous;

void set_range(Slot& s, std::uintptr_t begin, std::uintptr_t end) {
  s.sequence.fetch_add(1);
  s.begin.store(begin);
  s.end.store(end);
  s.sequence.fetch_add(1);
}

// The slot whose watched range holds `addr`, or null.
Slot* slot_holding(std::uintptr_t addr) {
  for (Slot& s : slots) {
    const std::uint64_t before = s.sequence.load();
    if (before % 2 != 0) continue;
    const std::uintptr_t begin = s.begin.load();
    const std::uintptr_t end = s.end.load();
    if (s.sequence.load() != before) continue;
    if (end != 0 && addr >= begin && addr < end) return &s;
  }
  return nullptr;
}

// A fault that is not ours: to the handler there was before, or the default action.
void pass_on(int sig, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  // The default action: taken once this handler returns (the signal is held until then;
  // a fault would come again anyway).
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void on_sigbus(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (info != nullptr && info->si_code == BUS_ADRERR) {
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (Slot* s = slot_holding(addr)) {
      const std::uintptr_t page = addr - addr % page_size;
      const long done = ::syscall(SYS_mmap, page, page_size, PROT_READ,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (done != -1) {
        s->torn.store(true);
        errno = saved_errno;
        return;
      }
    }
  }
  errno = saved_errno;
  pass_on(sig, info, context);
}

bool install() {
  page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_sigbus;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  return ::sigaction(SIGBUS, &sa, &previous) == 0;
}

}  // namespace

int watch_mapping(const void* begin, std::size_t length) {
  static const bool installed = install();
  if (!installed || begin == nullptr || length == 0) return -1;
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t to = from + (length + page_size - 1) / page_size * page_size;
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    slots[i].torn.store(false);
    set_range(slots[i], from, to);
    return i;
  }
  return -1;
}

void unwatch_mapping(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  set_range(slots[slot], 0, 0);
  slots[slot].taken.store(false);
}

bool mapping_torn(int slot) {
  return slot >= 0 && slot < kSlots && slots[slot].torn.load(std::memory_order_acquire);
}

}  // namespace vortel::files

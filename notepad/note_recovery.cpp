// The copy written on an ending signal is prepared beforehand in plain storage: two slots,
// one being filled while the handler may read the other, and the handler uses only calls
// that are safe there (open, write, fsync, rename, sigaction, raise).
#include "notepad/note_recovery.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iterator>
#include <vector>

#include "notepad/note_files.h"
#include "notepad/note_internal.h"
#include "platform/files/dos_files.h"
#include "platform/files/keep_file.h"
#include "platform/files/work_files.h"

namespace vortel::notepad {
namespace {

constexpr std::string_view kRestoreQuestion = "Recovered text found, restore it (Y/N)";
// How far the recovery file may fall behind the text while keys keep coming, in seconds.
constexpr double kRecoveryLag = 2.0;
constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT};
// The claim of the stations editing files of one directory (".NOTEPAD.LCK", hidden as
// the copies are).
constexpr std::string_view kStations = ".NOTEPAD";

struct CopySlot {
  std::string text;
  std::string path;  // the recovery file
  std::string temp;  // written first, then renamed over it
  std::string dir;
};

CopySlot g_slots[2];
volatile sig_atomic_t g_slot = -1;  // the slot a signal writes, or -1 for none
struct sigaction g_previous[std::size(kEndingSignals)];

bool write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void write_slot(const CopySlot& slot) {
  const int fd =
      ::open(slot.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write_all(fd, slot.text.data(), slot.text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(slot.temp.c_str(), slot.path.c_str()) != 0) {
    ::unlink(slot.temp.c_str());
    return;
  }
  const int dir = ::open(slot.dir.empty() ? "." : slot.dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  const int slot = g_slot;
  if (slot >= 0) write_slot(g_slots[slot]);
  g_slot = -1;
  // Handed on to whoever had the signal before (the terminal's own handler gives the
  // terminal back and ends the program); when that ignores it, the desk goes on.
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] != sig) continue;
    struct sigaction ours {};
    sigaction(sig, &g_previous[i], &ours);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    sigaction(sig, &ours, nullptr);
  }
  errno = saved_errno;
}

bool real_files(Runtime& rt) {
  return &rt.env() == &files::Env::posix();
}

// The slot a signal would write, filled with the text now.
void prepare_signal_copy(Runtime& rt, const NoteState& st) {
  if (!st.filechange) {
    g_slot = -1;
    return;
  }
  const int next = g_slot == 0 ? 1 : 0;
  CopySlot& slot = g_slots[next];
  slot.text = st.live;
  slot.path = recovery_path(rt, st);
  slot.temp = slot.path + ".signal";
  slot.dir = files::dir_part(slot.path);
  g_slot = next;
}

int own_slot(const NoteState& st) { return st.station ? st.station->slot() : 1; }

std::string recovery_name(std::string_view file, int slot) {
  std::string name = "." + std::string(file);
  if (slot > 1) name += "." + std::to_string(slot);
  return name + ".recover";
}

// The slot whose recovery file `name` is, for the notepad file `file`; 0 for none.
int slot_of(std::string_view name, std::string_view file) {
  const std::string first = recovery_name(file, 1);
  if (name == first) return 1;
  const std::string head = "." + std::string(file) + ".";
  constexpr std::string_view kTail = ".recover";
  if (name.size() <= head.size() + kTail.size() || !name.starts_with(head) ||
      !name.ends_with(kTail))
    return 0;
  const std::string_view digits =
      name.substr(head.size(), name.size() - head.size() - kTail.size());
  if (digits.size() > 3 || digits.front() == '0') return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 2 && n <= files::kWorkSlots ? n : 0;
}

// Holds a slot among the stations editing files of `dir`, keeping the one held there.
void claim_station(Runtime& rt, NoteState& st, const std::string& dir) {
  if (st.station && st.station_dir == dir) return;
  st.station.reset();
  st.station_dir = dir;
  auto claimed = files::WorkName::claim(rt.env(), dir, kStations);
  // A directory that takes no claim (read-only, every slot held): the first slot's name,
  // as for a station alone.
  if (claimed) st.station = std::make_unique<files::WorkName>(std::move(*claimed));
}

// The recovery files of the file at `path` that no other station is keeping: this
// station's own first (it is not editing that file yet), then what stopped desks left.
std::vector<std::string> left_recoveries(Runtime& rt, const NoteState& st,
                                         const std::string& path) {
  files::Env& env = rt.env();
  const std::string dir = files::dir_part(path);
  const std::string file = files::base_part(path);
  std::vector<std::string> found;
  const std::string own = files::join_path(dir, recovery_name(file, own_slot(st)));
  if (env.exists(own)) found.push_back(own);
  auto entries = env.list(dir.empty() ? std::string(".") : dir);
  if (!entries) return found;
  for (const files::DirEntry& e : *entries) {
    const int slot = slot_of(e.name, file);
    if (slot == 0 || slot == own_slot(st)) continue;
    // One that cannot be told free is left alone: it may be another station's live copy.
    auto held = files::slot_held(env, dir, kStations, slot);
    if (held && !*held) found.push_back(files::join_path(dir, e.name));
  }
  return found;
}

bool write_recovery(Runtime& rt, NoteState& st) {
  if (!files::write_private_file(rt.env(), recovery_path(rt, st), st.live)) return false;
  st.recovered = st.live;
  st.recovery_kept = true;
  return true;
}

}  // namespace

std::string recovery_path(Runtime& rt, const NoteState& st) {
  const std::string path = resolve_path(rt, st.filename);
  return files::join_path(files::dir_part(path),
                          recovery_name(files::base_part(path), own_slot(st)));
}

void note_text(NoteState& st, const std::string& text) {
  st.live = text;
  if (st.take_baseline) {
    st.baseline = text;
    st.take_baseline = false;
  }
  st.filechange = !st.baseline || text != *st.baseline;
}

void keep_recovery(Runtime& rt, NoteState& st) {
  prepare_signal_copy(rt, st);
  if (!st.filechange) {
    drop_recovery(rt, st);
    return;
  }
  if (st.recovery_kept && st.recovered == st.live) {
    st.behind_since.reset();
    return;
  }
  // While keys wait (a paste, keys typed ahead) the copy waits for them, but never more
  // than a few seconds: a long paste is not one synced write a key.
  const double now = rt.clock().elapsed();
  if (!st.behind_since) st.behind_since = now;
  if (rt.key_waiting() && now - *st.behind_since < kRecoveryLag) return;
  // A copy that cannot be written (a full disk) is tried again at the next change.
  if (write_recovery(rt, st)) st.behind_since.reset();
}

void drop_recovery(Runtime& rt, NoteState& st) {
  if (!st.recovery_kept) return;
  files::Env& env = rt.env();
  const std::string path = recovery_path(rt, st);
  if (env.exists(path) && env.remove(path)) env.sync_dir(files::dir_part(path)).ignore();
  st.recovery_kept = false;
  st.recovered.clear();
  g_slot = -1;
}

void offer_recovery(Runtime& rt, NoteState& st) {
  st.take_baseline = true;
  st.baseline.reset();
  st.recovery_kept = false;
  files::Env& env = rt.env();
  const std::string file = resolve_path(rt, st.filename);
  claim_station(rt, st, files::dir_part(file));
  const std::string own = recovery_path(rt, st);
  for (const std::string& path : left_recoveries(rt, st, file)) {
    files::DosFiles dos(env);
    auto text = dos.read_all(path);
    if (!text) continue;
    if (GETVAR(rt, kRestoreQuestion, "L").as_bool()) {
      // Changed until saved, even where it equals the file.
      st.temptext = std::move(*text);
      st.take_baseline = false;
      st.live = st.temptext;
      st.filechange = true;
      st.recovered = st.temptext;
      st.recovery_kept = path == own;
      // A stopped desk's copy becomes this station's own before it goes.
      if (path != own && write_recovery(rt, st) && env.remove(path))
        env.sync_dir(files::dir_part(path)).ignore();
      return;
    }
    if (env.remove(path)) env.sync_dir(files::dir_part(path)).ignore();
  }
}

RecoveryGuard::RecoveryGuard(Runtime& rt, NoteState& st)
    : rt_(rt), st_(st), unwinding_(std::uncaught_exceptions()), signals_(real_files(rt)) {
  if (!signals_) return;
  g_slot = -1;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &action, &g_previous[i]);
}

RecoveryGuard::~RecoveryGuard() {
  if (signals_) {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    g_slot = -1;
  }
  if (std::uncaught_exceptions() <= unwinding_) return;
  try {
    if (st_.filechange && !(st_.recovery_kept && st_.recovered == st_.live))
      write_recovery(rt_, st_);
  } catch (...) {
    // Nothing more can be kept on the way out.
  }
}

}  // namespace vortel::notepad

// Two stations: real processes on one directory. A table held by one is refused to the
// other at once (NETERR), opens once the holder closes or dies, stays held when the holder
// opens and closes the same file elsewhere, and is free once closed although a child the
// holder started lives on. Two stations making a missing table at once leave one whole
// table; record locks are seen by the other; and two stations taking turns to append lose
// and double no record, on the disk's file system and on tmpfs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/core/text.h"
#include "platform/table/dbf_header.h"
#include "platform/table/table_error.h"
#include "tests/reliability/fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vortel::reliability {
namespace {

using table::Table;
using table::Workspace;
using testing::TempDir;

// A station: a child process running `body` with a pipe each way. The parent tells it to
// go on with tell() and waits for its word with hear().
class Station {
 public:
  explicit Station(std::function<void(Station&)> body) {
    if (::pipe(to_child_) != 0 || ::pipe(to_parent_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(to_child_[1]);
      ::close(to_parent_[0]);
      child_ = true;
      try {
        body(*this);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(to_child_[0]);
    ::close(to_parent_[1]);
  }
  ~Station() {
    if (pid_ > 0 && !child_) {
      ::close(to_child_[1]);
      ::close(to_parent_[0]);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Both sides: one byte to the other, and waiting for one.
  void tell(char c = '.') {
    const int fd = child_ ? to_parent_[1] : to_child_[1];
    if (::write(fd, &c, 1) != 1 && child_) ::_exit(4);
  }
  char hear() {
    char c = 0;
    const int fd = child_ ? to_child_[0] : to_parent_[0];
    if (::read(fd, &c, 1) != 1) {
      if (child_) ::_exit(0);
      return 0;
    }
    return c;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  int to_child_[2]{-1, -1}, to_parent_[2]{-1, -1};
  pid_t pid_ = -1;
  bool child_ = false;
};

struct Desk {
  table::TableSettings settings;
  Workspace ws;
  explicit Desk(const std::string& dir) : ws(files::Env::posix(), settings) {
    ws.set_directory(dir);
  }
};

// The directories to run on: the disk's (under /tmp) and tmpfs where the machine has one.
std::vector<std::string> file_systems() {
  std::vector<std::string> out{"disk"};
  if (std::filesystem::is_directory("/dev/shm")) out.push_back("tmpfs");
  return out;
}

class ShmDir {
 public:
  ShmDir() {
    char name[] = "/dev/shm/vortel-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~ShmDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(TwoStations, AHeldTableIsRefusedAtOnceAndFreedByCloseOrDeath) {
  TempDir dir;
  make_table(files::Env::posix(), dir.path(), false, false, {"a", "b"});
  auto holder = [&dir](Station& s) {
    Desk d(dir.path());
    if (!d.ws.use("t")) ::_exit(5);
    // Open and close the same file another way: the hold must stay (the reason for open
    // file description locks).
    ::close(::open((dir.path() + "/t.dbf").c_str(), O_RDONLY));
    s.tell();
    s.hear();  // told to close
    d.ws.close_all();
    s.tell();
    s.hear();
  };
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "the holder is killed" : "the holder closes");
    Station other(holder);
    ASSERT_EQ(other.hear(), '.');
    Desk d(dir.path());
    EXPECT_FALSE(d.ws.use("t"));
    EXPECT_TRUE(d.ws.neterr());
    if (dies) {
      other.kill();
    } else {
      other.tell();
      ASSERT_EQ(other.hear(), '.');
    }
    EXPECT_TRUE(d.ws.use("t"));
    EXPECT_FALSE(d.ws.neterr());
    ASSERT_NE(d.ws.current(), nullptr);
    EXPECT_EQ(d.ws.current()->reccount(), 2u);
  }
  tally("two-station cycles", 2);
}

TEST(TwoStations, AChildOfTheHolderKeepsNoLockOnceTheTableIsClosed) {
  TempDir dir;
  make_table(files::Env::posix(), dir.path(), false, false, {"a"});
  Station holder([&dir](Station& s) {
    Desk d(dir.path());
    if (!d.ws.use("t")) ::_exit(5);
    // A print command started while the table is open, still running after it closes.
    pid_t printer = 0;
    char sleep_word[] = "sleep", seconds[] = "30";
    char* argv[] = {sleep_word, seconds, nullptr};
    if (::posix_spawnp(&printer, "sleep", nullptr, nullptr, argv, environ) != 0) ::_exit(6);
    d.ws.close_all();
    s.tell();
    s.hear();
    ::kill(printer, SIGKILL);
    ::waitpid(printer, nullptr, 0);
  });
  ASSERT_EQ(holder.hear(), '.');
  Desk d(dir.path());
  EXPECT_TRUE(d.ws.use("t")) << "the print command kept the table";
  holder.tell();
  tally("two-station cycles", 1);
}

TEST(TwoStations, ARecordLockIsSeenByTheOtherStation) {
  TempDir dir;
  make_table(files::Env::posix(), dir.path(), false, false, {"a", "b", "c"});
  Station holder([&dir](Station& s) {
    Desk d(dir.path());
    if (!d.ws.use("t")) ::_exit(5);
    d.ws.current()->go_to(2);
    if (!d.ws.current()->rlock()) ::_exit(6);
    s.tell();
    s.hear();
    d.ws.current()->unlock();
    s.tell();
    s.hear();
  });
  ASSERT_EQ(holder.hear(), '.');
  auto file = files::Env::posix().open(dir.file("t.dbf"), files::OpenMode::kReadWrite);
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(*(*file)->try_lock(table::kLockBase + 2, 1, files::LockKind::kExclusive));
  EXPECT_TRUE(*(*file)->try_lock(table::kLockBase + 3, 1, files::LockKind::kExclusive));
  (*file)->unlock(table::kLockBase + 3, 1).ignore();
  holder.tell();
  ASSERT_EQ(holder.hear(), '.');
  EXPECT_TRUE(*(*file)->try_lock(table::kLockBase + 2, 1, files::LockKind::kExclusive));
  holder.tell();
  tally("two-station cycles", 1);
}

TEST(TwoStations, TwoStationsMakingAMissingTableAtOnceLeaveOneWholeTable) {
  const int rounds = 40;
  int violations = 0;
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    std::vector<std::unique_ptr<Station>> stations;
    for (int n = 0; n < 2; ++n)
      stations.push_back(std::make_unique<Station>([&dir](Station& s) {
        s.hear();  // both start together
        Desk d(dir.path());
        if (!std::filesystem::exists(dir.file("t.dbf"))) {
          const std::vector<table::FieldSpec> f = fields(true);
          try {
            d.ws.create("t", f);  // false, with NETERR(), when the other holds it
          } catch (const table::TableError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ::_exit(7);
          }
        }
      }));
    for (auto& s : stations) s->tell();
    bool bad = false;
    for (auto& s : stations) {
      const int status = s->wait();
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "a station failed: status " << status;
        bad = true;
      }
    }
    const Reopened r = reopen(files::Env::posix(), dir.path(), false);
    if (!r.opened || !r.rows.empty() || !r.problems.empty()) {
      ADD_FAILURE() << "round " << round << ": " << r.error
                    << (r.problems.empty() ? "" : r.problems.front());
      bad = true;
    }
    const std::vector<std::string> left = work_files(files::Env::posix(), dir.path());
    if (!left.empty()) {
      ADD_FAILURE() << "round " << round << ": left " << left.front();
      bad = true;
    }
    if (bad) ++violations;
  }
  tally("two-station cycles", rounds);
  tally("two-station violations", violations);
}

// Each station: open, append one record, close, 500 times, waiting its turn when refused.
void take_turns(const std::string& dir) {
  make_table(files::Env::posix(), dir, false, false, {});
  constexpr int kCycles = 500;
  std::vector<std::unique_ptr<Station>> stations;
  for (int n = 0; n < 2; ++n)
    stations.push_back(std::make_unique<Station>([&dir, n](Station& s) {
      s.hear();
      Desk d(dir);
      for (int i = 0; i < kCycles; ++i) {
        while (!d.ws.use("t")) ::usleep(200);
        Table& t = *d.ws.current();
        if (!t.append_blank()) ::_exit(8);
        if (!t.put("NAME", Value::character(std::to_string(n) + "-" + std::to_string(i))).ok())
          ::_exit(9);
        d.ws.close_all();
      }
    }));
  for (auto& s : stations) s->tell();
  for (auto& s : stations) {
    const int status = s->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const Reopened r = reopen(files::Env::posix(), dir, false);
  ASSERT_TRUE(r.opened) << r.error;
  std::set<std::string> names(r.rows.begin(), r.rows.end());
  const int lost = 2 * kCycles - static_cast<int>(names.size());
  const int doubled = static_cast<int>(r.rows.size() - names.size());
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  tally("two-station cycles", 2 * kCycles);
  tally("two-station violations", (lost != 0) + (doubled != 0));
}

TEST(TwoStations, TakingTurnsToAppendLosesAndDoublesNothing) {
  for (const std::string& fs : file_systems()) {
    SCOPED_TRACE(fs);
    if (fs == "disk") {
      TempDir dir;
      take_turns(dir.path());
    } else {
      ShmDir dir;
      take_turns(dir.path());
    }
  }
}

}  // namespace
}  // namespace vortel::reliability

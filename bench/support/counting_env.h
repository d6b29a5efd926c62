// A file system layer that passes everything to another one and counts what reaches the
// disk: syncs of files and of directories, writes, files opened and created, renames,
// removals and lock calls. Benchmarks read the counts before and after a piece of work.
// It can also make each sync cost a given time, as on a disk slower than this one.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/env.h"

namespace vortel::bench {

struct FileCounts {
  long syncs = 0, dir_syncs = 0, writes = 0, opens = 0, creations = 0, renames = 0, removes = 0,
       locks = 0;

  // What was done between `before` and these counts.
  FileCounts since(const FileCounts& before) const {
    FileCounts d = *this;
    d.syncs -= before.syncs, d.dir_syncs -= before.dir_syncs, d.writes -= before.writes;
    d.opens -= before.opens, d.creations -= before.creations, d.renames -= before.renames;
    d.removes -= before.removes, d.locks -= before.locks;
    return d;
  }
};

// The time each sync is made to cost, on top of its own.
inline void slow_sync(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class CountingFile final : public files::File {
 public:
  CountingFile(std::unique_ptr<files::File> f, FileCounts& c, const double& sync_seconds)
      : f_(std::move(f)), c_(c), sync_seconds_(sync_seconds) {}
  const std::string& path() const override { return f_->path(); }
  Result<std::size_t> read_at(std::uint64_t o, std::span<std::uint8_t> out) override {
    return f_->read_at(o, out);
  }
  Status write_at(std::uint64_t o, std::span<const std::uint8_t> d) override {
    ++c_.writes;
    return f_->write_at(o, d);
  }
  Result<std::uint64_t> size() override { return f_->size(); }
  Status truncate(std::uint64_t s) override { return f_->truncate(s); }
  Status sync() override {
    ++c_.syncs;
    slow_sync(sync_seconds_);
    return f_->sync();
  }
  Result<bool> try_lock(std::uint64_t s, std::uint64_t l, files::LockKind k) override {
    ++c_.locks;
    return f_->try_lock(s, l, k);
  }
  Status unlock(std::uint64_t s, std::uint64_t l) override {
    ++c_.locks;
    return f_->unlock(s, l);
  }
  Result<std::unique_ptr<files::Mapping>> map(std::uint64_t o, std::uint64_t l) override {
    return f_->map(o, l);
  }
  Result<std::int64_t> modified() override { return f_->modified(); }
  Status set_modified(std::int64_t ns) override { return f_->set_modified(ns); }

 private:
  std::unique_ptr<files::File> f_;
  FileCounts& c_;
  const double& sync_seconds_;
};

class CountingEnv final : public files::Env {
 public:
  explicit CountingEnv(files::Env& base) : base_(base) {}
  FileCounts counts;
  double sync_seconds = 0;  // added to every sync of a file or a directory

  Result<std::unique_ptr<files::File>> open(const std::string& p, files::OpenMode m) override {
    ++counts.opens;
    if (m == files::OpenMode::kCreateExclusive || m == files::OpenMode::kCreateTruncate)
      ++counts.creations;
    auto f = base_.open(p, m);
    if (!f) return f;
    return std::unique_ptr<files::File>(new CountingFile(std::move(*f), counts, sync_seconds));
  }
  Status rename(const std::string& a, const std::string& b) override {
    ++counts.renames;
    return base_.rename(a, b);
  }
  Status remove(const std::string& p) override {
    ++counts.removes;
    return base_.remove(p);
  }
  Status sync_dir(const std::string& d) override {
    ++counts.dir_syncs;
    slow_sync(sync_seconds);
    return base_.sync_dir(d);
  }
  bool exists(const std::string& p) override { return base_.exists(p); }
  bool is_symlink(const std::string& p) override { return base_.is_symlink(p); }
  Result<std::vector<files::DirEntry>> list(const std::string& d) override { return base_.list(d); }
  Result<std::string> current_dir() override { return base_.current_dir(); }

 private:
  files::Env& base_;
};

}  // namespace vortel::bench

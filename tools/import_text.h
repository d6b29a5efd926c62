// The text of the file an import reads. An import reads its file twice (a check of every
// row, then the writing), and a large file's text would stay in the process's memory for
// as long as the import runs. It is mapped instead: its pages come from the system's
// cache of the file as the reading meets them and go back as the reading passes them
// (let_go), so that what the import holds is what it has read lately.
//
// Another program may change the file meanwhile. A page it cuts off reads as zeros
// instead of ending the process, and changed() says so: the import then refuses the file
// rather than import what two readings of different texts gave.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/env.h"

namespace vortel::tools {

class ImportText {
 public:
  // The text of the file at `path`. Throws Failure when the file cannot be opened or
  // read, or is larger than 1 GiB.
  ImportText(files::Env& env, const std::string& path);
  ~ImportText();
  ImportText(const ImportText&) = delete;
  ImportText& operator=(const ImportText&) = delete;

  std::string_view text() const;
  // The text is this one from now on, held in memory (the file's text converted).
  void hold(std::string text);
  // The pages read so far may go back to the system; a later read brings them in again.
  void let_go() const;
  // Whether another program changed the file since it was opened: its size or time
  // moved, or a page of it was cut off.
  bool changed() const;
  // Read for the last time: the text is no longer held.
  void release();

 private:
  std::unique_ptr<files::File> file_;
  std::unique_ptr<files::Mapping> mapping_;
  std::string held_;      // the text, where it is not mapped
  bool changed_before_ = false;  // the file changed while it was mapped, before held_
  std::uint64_t size_ = 0;
  std::int64_t time_ = 0;
};

}  // namespace vortel::tools

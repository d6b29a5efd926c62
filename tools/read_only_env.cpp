/*
 * Passes reads on to the wrapped environment and answers changes with a kReadOnly error that names
 * the path.
 */
#include "tools/read_only_env.h"

namespace vortel::tools {

namespace {

Error refused(const std::string& path) {
  return Error{ErrorCode::kReadOnly, 5, path, "opened for reading only"};
}

}  // namespace

Result<std::unique_ptr<files::File>> ReadOnlyEnv::open(const std::string& path,
                                                       files::OpenMode mode) {
  if (mode != files::OpenMode::kRead) return refused(path);
  return base_.open(path, mode);
}

Status ReadOnlyEnv::rename(const std::string& from, const std::string&) {
  return refused(from);
}

Status ReadOnlyEnv::remove(const std::string& path) {
  return refused(path);
}

// Succeeds without touching the disk: renames and removals are refused here, so they leave nothing
// to make durable.
Status ReadOnlyEnv::sync_dir(const std::string&) {
  return {};
}

}  // namespace vortel::tools

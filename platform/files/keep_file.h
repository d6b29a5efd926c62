// Rewriting a file the user keeps, as editors do: what makes the file that file survives
// the new contents. A symbolic link is followed and its target rewritten (the link stays
// a link); the target keeps its mode and, where the desk may set it, its owner and group;
// a file with several hard links is written in place, after a synced backup copy, so
// every link still names it. A file of one name only is replaced crash-safely, so a
// failed or interrupted rewrite leaves the old contents.
//
// These rules need the real file system; through any other Env the file is replaced
// whole as write_file_atomically() does.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::files {

// Writes `bytes` as the new contents of `path` keeping the file as described above.
Status rewrite_keeping_file(Env& env, const std::string& path, std::string_view bytes);

// Writes a whole file crash-safely, readable and writable by its owner alone (a copy of
// text the user has not saved yet).
Status write_private_file(Env& env, const std::string& path, std::string_view bytes);

// Where rewrite_keeping_file() keeps the backup copy of `path` while it writes in place
// (".<name>.backup" beside it); left there only when the rewrite failed.
std::string backup_path_for(const std::string& path);

// The file a chain of symbolic links at `path` ends at (the path itself when it is none);
// a relative link is read from the link's own directory. Through another Env than the real
// file system, `path` itself.
std::string final_target(Env& env, const std::string& path);

}  // namespace vortel::files

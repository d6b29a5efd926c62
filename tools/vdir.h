// A vdir: the folder of one contact or calendar collection that vdirsyncer, khard, khal and
// the other clients of CardDAV and CalDAV servers share. Each item is one file (.vcf or
// .ics) named freely and holding one UID; a file is written whole under a ".tmp" name and
// renamed into place, so a reader never sees half an item. Files ending in ".tmp", names
// starting with a dot, files without the collection's extension and metadata files such as
// "displayname" and "color" are not items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::tools::vdir {

// What a listing tells of an item without reading it: enough to see it unchanged.
struct ItemStat {
  std::string name;  // the file's name in the folder
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // time of last change, nanoseconds since the epoch
};

// The items of the collection in `dir` whose names end in `extension` (".vcf", any case),
// sorted by name. A folder that is not there is an error (kNotFound).
Result<std::vector<ItemStat>> list(files::Env& env, const std::string& dir,
                                   std::string_view extension);

// The whole text of item `name`, with the stat it was read under.
struct Item {
  ItemStat stat;
  std::string text;
};
Result<Item> read(files::Env& env, const std::string& dir, const std::string& name);

// Writes item `name` whole: "<name>.tmp" written and synced, then renamed over the item.
// Returns the stat of the item as written. The rename is durable once the folder is
// synced (sync_folder), once for any number of items.
Result<ItemStat> write(files::Env& env, const std::string& dir, const std::string& name,
                       std::string_view text);

// Removes item `name`; an item already gone is no error. Durable once the folder is synced.
Status remove(files::Env& env, const std::string& dir, const std::string& name);

// Makes the writes and removals made in the folder durable.
Status sync_folder(files::Env& env, const std::string& dir);

// A file name for a new item with this UID: the UID itself when it is made of letters,
// digits and "-_.@" only (and is not empty, too long or a dot name), else "item-" and the
// 16 hexadecimal digits of a hash of it; always with `extension`.
std::string name_for_uid(std::string_view uid, std::string_view extension);

// True when `name` is an item name of the collection: it ends in `extension` (any case), is
// not a dot name and not a ".tmp" file.
bool is_item_name(std::string_view name, std::string_view extension);

}  // namespace vortel::tools::vdir

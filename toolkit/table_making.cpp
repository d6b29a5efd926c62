#include "toolkit/table_making.h"

#include <optional>
#include <string>

#include "platform/core/value.h"
#include "platform/files/dos_files.h"
#include "platform/table/workspace.h"

namespace vortel::toolkit {
namespace {

// Stores a definition value; a refusal means the definition table is not what the engine
// made, which the desk cannot go on from.
void put(runtime::Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

// The directory the work table `base` goes in, and its name without the directory.
std::string work_dir(runtime::Runtime& rt, std::string_view base) {
  return files::dir_part(rt.tables().file_path(base, ".dbf"));
}

// What a directory that takes no new file means to the user, first words first (row 0 shows
// only the start): a read-only file system, or no right to write there (DOS's access
// denied). Nothing for any other error.
std::optional<std::string> refusal_of(runtime::Runtime& rt, const std::string& dir,
                                      const Error& e) {
  std::string why;
  if (e.code == ErrorCode::kReadOnly)
    why = "read-only ";
  else if (e.dos_error == 5)
    why = "unwritable ";
  else
    return std::nullopt;
  const bool data = dir.empty() || dir == rt.tables().directory();
  std::string shown = dir;
  if (dir.empty()) {
    auto cwd = rt.env().current_dir();
    shown = cwd ? *cwd : std::string(".");
  }
  return why + (data ? "data directory " : "directory ") + shown + " (" + e.describe() + ")";
}

}  // namespace

WorkTable::WorkTable(runtime::Runtime& rt, std::string_view base, std::string_view making) {
  const std::string dos = files::dos_path(base);
  const std::string prefix = dos.substr(0, dos.size() - files::base_part(dos).size());
  const std::string dir = work_dir(rt, base);
  auto claimed = files::WorkName::claim(rt.env(), dir, files::base_part(dos));
  if (!claimed) {
    if (claimed.error().code == ErrorCode::kLocked)
      rt.fail(files::base_part(dos) + " is in use by another station");
    if (auto refused = refusal_of(rt, dir, claimed.error())) {
      const std::string what =
          making.empty() ? "work file " + files::base_part(dos) : std::string(making);
      rt.fail(what + " cannot be made: " + *refused);
    }
    rt.fail(claimed.error().describe());
  }
  claim_.emplace(std::move(*claimed));
  name_ = prefix + claim_->name();
}

void remove_leftovers(runtime::Runtime& rt, std::string_view base) {
  const std::string dos = files::dos_path(base);
  // What cannot go now (a directory the desk may not change) stays for a later station.
  files::remove_leftover_work_files(rt.env(), work_dir(rt, base), files::base_part(dos)).ignore();
}

void create_through_definitions(runtime::Runtime& rt, std::string_view definitions_base,
                                std::string_view name, std::span<const table::FieldSpec> fields) {
  table::Workspace& ws = rt.tables();
  const int selected = ws.selected();
  const std::string in_use = " is in use by another station";
  // Made already (by another station, since the caller looked): nothing to do.
  if (rt.env().exists(ws.file_path(name, ".dbf"))) return;
  const WorkTable held(rt, definitions_base, files::base_part(ws.file_path(name, ".dbf")));
  const std::string_view definitions = held.name();
  rt.guarded([&] {
    if (!ws.create_definition_table(definitions)) rt.fail(std::string(definitions_base) + in_use);
    ws.select(0);
  });
  const int work = ws.selected();
  // A failure half way lets the work table go before its name does.
  struct Closing {
    table::Workspace& ws;
    const int area;
    std::string_view definitions;
    ~Closing() {
      try {
        if (ws.area_of(definitions) == area) ws.close(area);
      } catch (...) {
      }
      // Gone on every way out; one that cannot go is removed by the next holder of the name.
      ws.env().remove(ws.file_path(definitions, ".dbf")).ignore();
    }
  } closing{ws, work, definitions};
  if (!rt.use(definitions, {}, work)) rt.fail(std::string(definitions_base) + in_use);
  rt.guarded([&] {
    table::Table& rows = rt.current_table();
    for (const table::FieldSpec& field : fields) {
      if (!rows.append_blank()) rt.fail("Cannot add a field to " + std::string(definitions_base));
      put(rt, rows, "FIELD_NAME", Value::character(field.name));
      put(rt, rows, "FIELD_TYPE", Value::character(std::string(1, field.type)));
      put(rt, rows, "FIELD_LEN", Value::number(field.length));
      put(rt, rows, "FIELD_DEC", Value::number(field.decimals));
    }
    ws.close(work);
    ws.select(work);
    // Refused only while another station is making it: that station's table is the one
    // the caller opens (or is told is in use).
    ws.create_from_if_missing(name, definitions);
    ws.close(work);
    Status erased = rt.env().remove(ws.file_path(definitions, ".dbf"));
    if (!erased.ok()) rt.fail(erased.error().describe());
    ws.select(selected);
  });
}

}  // namespace vortel::toolkit

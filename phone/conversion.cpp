#include "phone/conversion.h"

#include <vector>

#include "platform/core/text.h"
#include "platform/files/replace.h"
#include "platform/table/layouts.h"
#include "platform/table/table.h"
#include "platform/table/workspace.h"
#include "toolkit/dialogs.h"
#include "toolkit/table_making.h"

namespace vortel::phone {
namespace {

using runtime::Runtime;

constexpr std::string_view kDefinitions = "GFPHONE";
constexpr std::string_view kConverted = "NEWPHONE";
constexpr std::string_view kNumberField = "PHONE_NO";
constexpr int kNumberWidth = table::kPhoneNumberWidth;
constexpr int kOtherOldNames = 99;

void check(Runtime& rt, const Status& s) {
  if (!s.ok()) rt.fail(s.error().describe());
}

// The whole of a file, read through the desk's file layer.
std::string read_whole(Runtime& rt, const std::string& path) {
  auto file = rt.env().open(path, files::OpenMode::kRead);
  if (!file) rt.fail(file.error().describe(), runtime::FailureKind::kFileOpen);
  auto size = (*file)->size();
  if (!size) rt.fail(size.error().describe());
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto got = (*file)->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  if (!got) rt.fail(got.error().describe());
  bytes.resize(*got);
  return bytes;
}

void erase(Runtime& rt, const std::string& path) {
  if (!rt.env().exists(path)) return;
  check(rt, rt.env().remove(path));
}

// The field definitions of the phone table with PHONE_NO at its new width, in GFPHONE.
// False when the table has no PHONE_NO.
bool widened_definitions(Runtime& rt, const std::string& definitions) {
  table::Workspace& ws = rt.tables();
  if (!ws.copy_structure_extended(definitions)) return false;
  ws.select(0);
  const int area = ws.selected();
  if (!rt.use(definitions, {}, area)) return false;
  bool found = false;
  rt.guarded([&] {
    table::Table& defs = rt.current_table();
    for (defs.go_top(); !defs.eof(); defs.skip()) {
      if (trim(defs.get("FIELD_NAME").text()) != kNumberField) continue;
      check(rt, defs.put("FIELD_LEN", Value::number(kNumberWidth)));
      found = true;
      break;
    }
    ws.close(area);
  });
  return found;
}

}  // namespace

std::optional<std::string> free_old_name(Runtime& rt, const Directory& d) {
  table::Workspace& ws = rt.tables();
  for (int i = 0; i <= kOtherOldNames; ++i) {
    std::string ext = ".old";
    if (i > 0)
      ext = std::string(".o") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10);
    const std::string path = ws.file_path(d.table, ext);
    if (!rt.env().exists(path) && !rt.env().is_symlink(path)) return path;
  }
  return std::nullopt;
}

Conversion convert_earlier_layout(Runtime& rt, const Directory& d) {
  table::Workspace& ws = rt.tables();
  const int phone_area = ws.selected();
  const std::string phone_dbf = rt.current_table().path();
  // The work tables under this station's own names.
  const toolkit::WorkTable definitions_name(rt, d.prefix + std::string(kDefinitions));
  const toolkit::WorkTable converted_name(rt, d.prefix + std::string(kConverted));
  const std::string& definitions = definitions_name.name();
  const std::string& converted = converted_name.name();

  toolkit::WAITON(rt, kModifying);
  struct CloseWaitBox {
    Runtime& rt;
    ~CloseWaitBox() { toolkit::WAITOFF(rt); }
  } close_wait_box{rt};

  const std::optional<std::string> old_name = free_old_name(rt, d);
  if (!old_name) {
    toolkit::ERR_MSG(rt, kNoRoomForOld);
    return Conversion::kNoOldName;
  }

  // The converted table, complete beside the old one.
  bool has_number = false;
  bool refused = false;
  rt.guarded([&] {
    has_number = widened_definitions(rt, definitions);
    refused = ws.neterr();
  });
  if (refused) {
    ws.select(phone_area);
    return Conversion::kInUse;
  }
  if (!has_number) {
    rt.guarded([&] { erase(rt, ws.file_path(definitions, ".dbf")); });
    ws.select(phone_area);
    toolkit::ERR_MSG(rt, kStructureError);
    return Conversion::kStructureError;
  }
  rt.guarded([&] {
    ws.select(0);
    const int work = ws.selected();
    if (!ws.create_from(converted, definitions)) {
      refused = true;
      return;
    }
    table::Table& t = rt.current_table();
    ws.append_from(d.table);
    // Every number moves one place right, so the three-digit area code stands behind the
    // blank of the number picture.
    const int field = t.field_index(kNumberField);
    for (std::uint32_t r = 1; r <= t.reccount(); ++r) {
      t.go_to(r);
      check(rt, t.put(field, Value::character(" " + t.get(field).text())));
    }
    t.commit();
    ws.close(work);
    erase(rt, ws.file_path(definitions, ".dbf"));
  });
  if (refused) {
    ws.select(phone_area);
    return Conversion::kInUse;
  }

  // One step: the old table copied to its new name, the converted one into the table's
  // place, the old index gone. Until the marker is down nothing has changed; after it, the
  // next open of a table here finishes the step.
  const std::string old_bytes = read_whole(rt, phone_dbf);
  const std::string converted_dbf = ws.file_path(converted, ".dbf");
  const std::string phone_ntx = ws.file_path(d.table, ".ntx");
  ws.close(phone_area);
  {
    files::Replacement step(rt.env());
    auto copy = step.add(*old_name);
    if (!copy) rt.fail(copy.error().describe());
    check(rt, (*copy)->write_at(0, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(old_bytes.data()),
                                       old_bytes.size())));
    step.add_move(converted_dbf, phone_dbf);
    step.add_remove(phone_ntx);
    check(rt, step.commit(phone_dbf + ".intent"));
  }

  ws.select(phone_area);
  if (!rt.use(d.table, {}, phone_area)) return Conversion::kInUse;
  rt.guarded([&] {
    table::Table& t = rt.current_table();
    t.index_on("lname+fname", d.table);
    t.go_top();
  });
  return Conversion::kDone;
}

}  // namespace vortel::phone

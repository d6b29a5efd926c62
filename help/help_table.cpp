/*
 * Creates the help table and its index when either is missing, and builds the key and colour
 * strings used with help records. Preparation checks for the .dbf first and the .ntx second; both
 * routes to a new index end in the same builder, which closes the table again, so the caller opens
 * it itself.
 */
#include "help/help_table.h"

#include <string>

#include "platform/core/text.h"
#include "platform/table/layouts.h"
#include "toolkit/dialogs.h"
#include "toolkit/table_making.h"

namespace vortel::help {
namespace {

constexpr std::string_view kInitializing = "Initializing help database... please wait";

// Foreground letters in three-character entries, background letters in two-character ones.
constexpr std::string_view kForegrounds = "n  b  g  bg r  rb gr w  n+ b+ g+ bg+r+ rb+gr+w+ ";
constexpr std::string_view kBackgrounds = "n b g bgr rbgrw ";

bool table_file_exists(Runtime& rt, std::string_view extension) {
  return rt.env().exists(rt.tables().file_path(kHelpTable, extension));
}

// Opens help.dbf alone in a free work area and builds help.ntx there; the area is closed
// again and the caller's area selected.
bool build_index(Runtime& rt) {
  table::Workspace& ws = rt.tables();
  // Noted before select(0) moves the selection, so that it can be put back whether or not the
  // table opened.
  const int selected = ws.selected();
  int area = 0;
  rt.guarded([&] {
    ws.select(0);
    area = ws.selected();
  });
  bool built = false;
  if (rt.use(kHelpTable, {}, area)) {
    rt.guarded([&] {
      rt.current_table().index_on(kHelpKey, kHelpIndex);
      ws.close(area);
    });
    built = true;
  }
  ws.select(selected);
  return built;
}

}  // namespace

std::vector<table::FieldSpec> help_fields() {
  return table::unpack_fields(table::kHelpLayout);
}

bool prepare_help_table(Runtime& rt) {
  if (!table_file_exists(rt, ".dbf")) {
    toolkit::WAITON(rt, kInitializing);
    const std::vector<table::FieldSpec> fields = help_fields();
    toolkit::create_through_definitions(rt, kHelpDefinitions, kHelpTable, fields);
    // The result is held until the wait box is down, so a failed build does not leave it showing.
    const bool built = build_index(rt);
    toolkit::WAITOFF(rt);
    return built;
  }
  if (!rt.env().exists(rt.tables().file_path(kHelpIndex, ".ntx"))) return build_index(rt);
  return true;
}

std::string help_key(std::string_view operation, std::string_view variable) {
  // Fixed widths keep pairs apart: unpadded, "AB" with "C" and "A" with "BC" would give the same
  // key.
  return pad_right(operation, kNameWidth) + pad_right(variable, kNameWidth);
}

std::string GETCOLOR(Runtime&, int colour) {
  // The remainder of a negative number is negative in C++, hence the added 128: -1 becomes 127.
  // For 30, foreground entry 14 is "gr+" and background entry 1 is "b", giving "gr+/b".
  const int k = ((colour % 128) + 128) % 128;
  const std::string_view fg =
      trim_right(kForegrounds.substr(static_cast<std::size_t>(k % 16) * 3, 3));
  const std::string_view bg =
      trim_right(kBackgrounds.substr(static_cast<std::size_t>(k / 16) * 2, 2));
  return std::string(fg) + "/" + std::string(bg);
}

}  // namespace vortel::help

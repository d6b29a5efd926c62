#include "phone/directory.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "phone/conversion.h"
#include "phone/state.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/table/field.h"
#include "platform/table/layouts.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/pop_up.h"
#include "toolkit/record_browser.h"
#include "toolkit/table_making.h"

namespace vortel::phone {
namespace {

using runtime::Operation;
using runtime::OperationRef;

constexpr std::string_view kDefinitions = "TEMPHONE";
constexpr std::string_view kIndexKey = "lname+fname";
constexpr std::string_view kOperationName = "POPPHONE";
constexpr std::string_view kForm = "phonemaint";
constexpr std::string_view kExtraKeys = "addresses";
constexpr std::string_view kIdle = "phoneidle";
constexpr std::string_view kNumberField = "PHONE_NO";
constexpr int kEarlierNumberWidth = 12;

// The browse's box and the rows of the list.
constexpr int kBoxTop = 5, kBoxLeft = 1, kBoxBottom = 20, kBoxRight = 77;
constexpr int kKeyRow = 22;

bool exists(Runtime& rt, const Directory& d, std::string_view ext) {
  return rt.env().exists(rt.tables().file_path(d.table, ext));
}

// Opens phone.dbf with its index in the selected area, making the index first when it is
// missing. False, with NETERR(), when another station holds the table.
bool open_directory(Runtime& rt, const Directory& d) {
  const int area = rt.tables().selected();
  if (!exists(rt, d, ".ntx")) {
    if (!rt.use(d.table, {}, area)) return false;
    rt.guarded([&] { rt.current_table().index_on(kIndexKey, d.table); });
  }
  const std::string index[] = {d.table};
  if (!rt.use(d.table, index, area)) return false;
  rt.guarded([&] { rt.current_table().go_top(); });
  return true;
}

// The earlier layout's number field is 12 wide.
bool earlier_layout(Runtime& rt) {
  const table::Table& t = rt.current_table();
  const int i = t.field_index(kNumberField);
  return i >= 0 && t.fields()[static_cast<std::size_t>(i)].length == kEarlierNumberWidth;
}

void draw_directory(Runtime& rt, const Directory& d) {
  screen::Screen& s = rt.screen();
  s.erase_to_end_of_screen(kKeyRow, 0);
  s.say(kKeyRow, 9, kFunctionKeyWords);
  const std::string before = s.set_colours(d.list_colour);
  toolkit::EXBOX(rt, 0, 31, 2, 45, 6, 0, " ", true);
  s.say(1, 32, kTitle);
  s.set_colours("I");
  s.say(kKeyRow, 6, "F2");
  s.say(kKeyRow, 27, "F3");
  s.say(kKeyRow, 48, "F4");
  s.say(kKeyRow, 68, "F5");
  s.set_colours(before);
}

// The context of a directory this one opened over, put back when this one closes.
class OuterDirectory {
 public:
  explicit OuterDirectory(Runtime& rt) : rt_(rt), context_(directory(rt)) {}
  ~OuterDirectory() { directory(rt_) = context_; }
  OuterDirectory(const OuterDirectory&) = delete;
  OuterDirectory& operator=(const OuterDirectory&) = delete;

 private:
  Runtime& rt_;
  Directory context_;
};

// The directory's table: closed when the directory closes, and on any other way out (a
// platform failure, when the desk closes every file anyway and errors are lost).
class TableOpen {
 public:
  explicit TableOpen(Runtime& rt) : rt_(rt) {}
  ~TableOpen() {
    if (area_ == 0) return;
    try {
      rt_.tables().close(area_);
    } catch (...) {
    }
  }
  void opened() { area_ = rt_.tables().selected(); }
  void close() {
    const int area = std::exchange(area_, 0);
    if (area != 0) rt_.guarded([&] { rt_.tables().close(area); });
  }
  TableOpen(const TableOpen&) = delete;
  TableOpen& operator=(const TableOpen&) = delete;

 private:
  Runtime& rt_;
  int area_ = 0;
};

// Whether the directory is open.
struct Running {
  bool on = false;
};

Directory context_for(Runtime& rt) {
  runtime::Vars& v = rt.vars();
  const bool colour = rt.screen().colour_display();
  Directory d;
  d.comm_port = v.get_or(vars::COMM_PORT, kDefaultCommPort);
  if (v.exists(vars::PHONEDIR)) d.prefix = v.get(vars::PHONEDIR) + "\\";
  d.table = d.prefix + "phone";
  d.list_colour = colour ? "+w/r" : "+w/n";
  d.field_colour = colour ? "+w/n" : "i";
  d.entry_colour = rt.screen().colour_text();
  return d;
}

void create_table(Runtime& rt, const Directory& d) {
  toolkit::WAITON(rt, kInitializing);
  const std::vector<table::FieldSpec> fields = table::unpack_fields(table::kPhoneLayout);
  toolkit::create_through_definitions(rt, kDefinitions, d.table, fields);
  toolkit::WAITOFF(rt);
}

}  // namespace

void POPPHONE(Runtime& rt, bool from_hot_key) {
  Operation op(rt, "POPPHONE");
  // Opened from the main menu the directory keeps its hot key bound; pressed inside it,
  // the key does nothing, as it does when the directory came up by that key.
  bool& running = rt.module_state<Running>().on;
  if (running) return;
  running = true;
  struct NotRunning {
    bool& running;
    ~NotRunning() { running = false; }
  } not_running{running};
  const int phone_key = rt.vars().get_or(vars::PHONEKEY, kDefaultPhoneKey);
  // The directory's forms are its own, so fields queued by the interrupted screen stay
  // with that screen.
  toolkit::PopUp underneath(rt);
  if (from_hot_key) {
    underneath.take_key(phone_key);
    underneath.take_key(key::kF4);
  }
  OuterDirectory outer(rt);
  const Directory d = context_for(rt);
  directory(rt) = d;

  if (!exists(rt, d, ".dbf")) create_table(rt, d);
  TableOpen table(rt);
  rt.guarded([&] { rt.tables().select(0); });
  if (!open_directory(rt, d)) {
    toolkit::ERR_MSG(rt, kTableInUse);
    return;
  }
  table.opened();
  if (rt.current_table().field_index(kNumberField) < 0) {
    toolkit::ERR_MSG(rt, kStructureError);
    return;
  }
  if (earlier_layout(rt)) {
    switch (convert_earlier_layout(rt, d)) {
      case Conversion::kDone:
        break;
      case Conversion::kInUse:
        toolkit::ERR_MSG(rt, kTableInUse);
        return;
      case Conversion::kStructureError:
      case Conversion::kNoOldName:
        return;
    }
  }

  draw_directory(rt, d);
  runtime::Vars& v = rt.vars();
  v.set_private(toolkit::vars::NOSAVE, Value::logical(true));
  v.set_private(toolkit::vars::ADDCASE, std::string(kExtraKeys));
  v.set_private(toolkit::vars::SPECBROW, std::string(kIdle));
  rt.screen().set_colours(d.entry_colour);
  toolkit::BrowseFields columns{{std::string(kListColumn)}, {std::string(kListHeading)}};
  toolkit::BROW(rt, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, d.list_colour, "I", kForm, 1,
                columns);
  table.close();
}

void PHONEMAINT(Runtime& rt) {
  Operation op(rt, "PHONEMAINT");
  const Directory& d = directory(rt);
  runtime::Vars& v = rt.vars();
  screen::Screen& s = rt.screen();
  table::Table& t = rt.current_table();
  const bool adding = v.get(toolkit::vars::MODE) == "A";
  // Nothing is highlighted in an empty list: there is no record to edit.
  if (!adding && t.eof()) return;
  const int row = v.get(toolkit::vars::CUR_ROW);

  Value first = Value::character(std::string(15, ' '));
  Value last = Value::character(std::string(15, ' '));
  Value company = Value::character(std::string(20, ' '));
  Value number = Value::character(std::string(13, ' '));
  Value ext = Value::character(std::string(4, ' '));
  Value mail = Value::logical(true);
  if (!adding) {
    rt.guarded([&] {
      first = t.get("FNAME");
      last = t.get("LNAME");
      company = t.get("COMPANY");
      number = t.get("PHONE_NO");
      ext = t.get("EXT");
      mail = t.get("SELECTED");
    });
  }

  s.set_colours(d.entry_colour);
  s.say(kKeyRow, 5, std::string(71, ' '));
  s.set_colours(d.list_colour + "," + d.field_colour);
  toolkit::EXBOX(rt, row - 1, 1, row + 1, 77, 4, 0, " ", true);
  s.say(row - 1, 2, "(first)");
  s.say(row - 1, 18, "(last)");

  ui::Form form(rt);
  form.add(ui::FieldSpec(row, 2, ui::Target::value("FNAME", first), "!XXXXXXXXXXXXXX"));
  form.add(ui::FieldSpec(row, 18, ui::Target::value("LNAME", last), "!XXXXXXXXXXXXXX"));
  form.add(ui::FieldSpec(row, 34, ui::Target::value("COMPANY", company), "XXXXXXXXXXXXXXXXXXXX"));
  form.add(ui::FieldSpec(row, 55, ui::Target::value("PHONE_NO", number), "XXXX-XXX-XXXX"));
  form.add(ui::FieldSpec(row, 69, ui::Target::value("EXT", ext), "XXXX"));
  form.add(ui::FieldSpec(row, 75, ui::Target::value("SELECTED", mail), "Y"));
  ui::ReadEnd end;
  do {
    s.set_cursor_shape(screen::kUnderlineCursor);
    end = form.read().end;
    s.set_cursor_shape(screen::kHiddenCursor);
  } while (end != ui::ReadEnd::kSave && end != ui::ReadEnd::kEscape &&
           end != ui::ReadEnd::kCleared);

  if (end == ui::ReadEnd::kSave) {
    rt.guarded([&] {
      const bool ready = adding ? t.append_blank() : t.rlock();
      if (!ready) {
        toolkit::ERR_MSG(rt, adding ? kCannotAdd : kCannotEdit);
        return;
      }
      const std::pair<std::string_view, const Value*> stores[] = {
          {"FNAME", &first}, {"LNAME", &last},      {"PHONE_NO", &number},
          {"EXT", &ext},     {"COMPANY", &company}, {"SELECTED", &mail}};
      for (const auto& [field, value] : stores) {
        Status stored = t.put(field, *value);
        if (!stored.ok()) rt.fail(stored.error().describe());
      }
      t.commit();
      t.unlock();
      // The stored contact takes its place in the name order, and the one it was drawn
      // over is still in the list: the whole list is read again.
      v.assign(toolkit::vars::RETKEY, 2);
    });
  }
  s.set_colours(v.get(toolkit::vars::SAYCOLOR) + "," + v.get(toolkit::vars::GETCOLOR));
}

}  // namespace vortel::phone

/*
 * Builds a query from conditions the user picks in boxes, and stores it in the catalogue. NEWQUERY
 * owns the Builder on its stack and publishes a pointer to it in the module state, through which
 * ADDFILT and SHOWFILT reach it, since they can also be called by name with no arguments. Each
 * round shows the words so far, picks a field and lets ADDFILT ask for operator, value and
 * connector. When the rounds end, the catalogue becomes the current table and store_query asks for
 * the description and appends the record.
 */
#include "datafiles/query_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/filter_text.h"
#include "datafiles/session.h"
#include "platform/core/text.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "platform/ui/memo_editor.h"
#include "platform/ui/picker.h"
#include "shell/state.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::datafiles {
namespace {

using runtime::Operation;

constexpr std::string_view kCriteriaTitle = " Selection Criteria ";
constexpr std::string_view kBuilderTitle = " QUERY BUILDER ";
constexpr std::string_view kDescribe =
    "Please enter a description for this query (50 characters max)";
constexpr std::string_view kArrows = "\x18\x19";
constexpr std::string_view kEnterSymbol = "\x11\xC4\xD9";
constexpr ui::Rect kWordsArea{4, 1, 17, 37};
// The value box ends here; its entry ends at column 69.
constexpr int kValueBoxRight = 72;
constexpr int kWidestValueBox = 67;  // the box then starts at column 1

// The state of the builder while NEWQUERY runs.
struct Builder {
  std::vector<table::Field> fields;  // FLDS: the data table's fields by name
  int chosen = 0;                    // A_NUM: position in `fields`, from 1
  // Written by ADDFILT and read by NEWQUERY, which must know whether the last condition was
  // discarded.
  int last_connector = 0;            // MBOOL
  QueryTexts texts;                  // MFILTER, MEFILTER and OPENPAREN of the builder
  std::string plain;                 // MPLAIN
  std::string enhanced;              // MENHANCED
};

// Points at the Builder of the NEWQUERY now running and does not own it; null when none runs.
struct RunningBuilder {
  Builder* current = nullptr;
};

// Stops with a failure when an operation that needs a builder is called outside NEWQUERY.
Builder& running_builder(Runtime& rt) {
  Builder* b = rt.module_state<RunningBuilder>().current;
  if (b == nullptr) rt.fail("No query is being built");
  return *b;
}

std::string_view colour_or_mono(Runtime& rt, std::string_view colour, std::string_view mono) {
  return rt.screen().colour_display() ? colour : mono;
}

// The box grows with the table: 5 fields end it on row 9, 19 fields on row 23, and larger tables
// stay at 23 to remain on the screen.
int fields_box_bottom(std::size_t field_count) {
  return field_count > 19 ? 23 : 4 + static_cast<int>(field_count);
}

// Keeps the order of the fields, so that a position picked among the names is also the position in
// the field list.
std::vector<std::string> names_of(const std::vector<table::Field>& fields) {
  std::vector<std::string> names;
  for (const table::Field& f : fields) names.push_back(f.name);
  return names;
}

// The operator box: repeated until an operator is chosen. It is a place of its own for
// help, apart from the connector box.
int choose_operator(Runtime& rt, const table::Field& field) {
  Operation place(rt, "OPERATORS");
  screen::Screen& s = rt.screen();
  s.set_colours(colour_or_mono(rt, "+W/BG", "W/N"));
  // Character fields get a box two rows taller. The frame ends one row above this bottom and at
  // column 72; the rest of the saved area is for the shadow.
  const int bottom = field.type == 'C' ? 12 : 10;
  const std::string under = s.save(2, 47, bottom, 74);
  toolkit::EXBOX(rt, 2, 47, bottom - 1, 72, 3, 0, "", true);
  const std::string name(trim_right(field.name));
  // Centred on column 59: a name of 8 characters starts at column 55.
  s.say(2, 59 - static_cast<int>(name.size()) / 2, name);
  std::vector<std::string> labels;
  std::array<bool, kOperatorLabels.size()> offered{};
  for (std::size_t i = 0; i < kOperatorLabels.size(); ++i) {
    labels.emplace_back(kOperatorLabels[i]);
    // Operators are numbered from 1. Labels that do not suit the field type stay in the list
    // unselectable, so the position picked is the operator number itself.
    offered[i] = operator_offered(static_cast<int>(i) + 1, field.type);
  }
  ui::PickerOptions options;
  options.selectable = offered;
  int op = 0;
  while (op == 0) op = ui::pick(rt, {3, 48, bottom - 2, 71}, labels, options);
  s.restore(2, 47, bottom, 74, under);
  return op;
}

// The value box: the field name and the operator, then the entry. Esc leaves the value
// as it was set up.
void enter_value(Runtime& rt, const table::Field& field, int op, int value_width, Value& value) {
  screen::Screen& s = rt.screen();
  const std::string label = field.name + words_operator(op);
  std::string picture = entry_picture(field);
  int width = static_cast<int>(label.size()) + value_width;
  // A character entry that is too wide is narrowed to what the label leaves. With a label of 20
  // and a field of 60, 80 exceeds 67, so 47 columns show with the picture "@KS47" and the width
  // becomes 67. A very long label still leaves one column.
  if (width > kWidestValueBox && field.type == 'C') {
    const int shown = std::max(kWidestValueBox - static_cast<int>(label.size()), 1);
    picture = "@KS" + std::to_string(shown);
    width = static_cast<int>(label.size()) + shown;
  }
  // Holds for the other types too, and for a label that alone fills the box: the left edge, 68 -
  // width, must not fall below column 1.
  width = std::min(width, kWidestValueBox);
  s.set_colours(colour_or_mono(rt, "W/RB", "W/N"));
  toolkit::EXBOX(rt, 5, 68 - width, 7, kValueBoxRight, 4, 0, "", true);
  s.set_colours(colour_or_mono(rt, "+W/RB", "+W/N"));
  s.say(6, 70 - width, label);
  ui::FieldSpec desc;
  desc.row = 6;
  // The entry follows the label directly. A label of 10 and a value of 8 give width 18: box from
  // column 50, label at 52, entry from 62 to 69.
  desc.col = 70 - width + static_cast<int>(label.size());
  // The entry works on the caller's value, which ADDFILT checks afterwards.
  desc.target = ui::Target::value(field.name, value);
  desc.picture = picture;
  toolkit::NEWCURS(rt, 6, 7);
  ui::read_field(rt, std::move(desc));
  toolkit::hide_cursor(rt);
}

// The connector box: repeated until a connector is chosen; the closing ones are offered
// only while a parenthesis is open. A place of its own for help.
int choose_connector(Runtime& rt, const Builder& b) {
  Operation place(rt, "BOOLEANS");
  screen::Screen& s = rt.screen();
  s.set_colours(colour_or_mono(rt, "W/R", "W/N"));
  // Nothing is saved here: the box lies within the area that ADDFILT saves and restores.
  toolkit::EXBOX(rt, 10, 56, 19, 65, 3, 0, "", true);
  // The connectors that cannot be chosen now show without the bright foreground.
  s.set_colours(colour_or_mono(rt, "+W/R,,,,W/R", "+W/N,,,,W/N"));
  std::vector<std::string> texts;
  std::array<bool, kConnectors.size()> offered{};
  for (std::size_t i = 0; i < kConnectors.size(); ++i) {
    texts.emplace_back(kConnectors[i]);
    // Connectors are numbered from 1 as well, and the unavailable ones keep their places in the
    // list.
    offered[i] = b.texts.offered(static_cast<int>(i) + 1);
  }
  ui::PickerOptions options;
  options.selectable = offered;
  int connector = 0;
  while (connector == 0) connector = ui::pick(rt, {11, 57, 18, 64}, texts, options);
  return connector;
}

// The value a condition starts from, and the width of its entry.
std::pair<Value, int> initial_value(const table::Field& field) {
  // The starting value fixes the type the entry works with. A character field starts as blanks of
  // its full length, so a length of 30 gives a 30-column entry; a number starts at 0 with the
  // field's own length and decimals.
  switch (field.type) {
    case 'D':
      return {Value::date(Date::empty()), 10};  // room for a four-digit year
    case 'L':
      return {Value::logical(false), 1};
    case 'N':
      return {Value::number(Number::field(0, field.length, field.decimals)),
              static_cast<int>(entry_picture(field).size())};
    default:
      return {Value::character(std::string(static_cast<std::size_t>(field.length), ' ')),
              field.length};
  }
}

// Draws the parts that stay for the whole run; the words in the criteria box are redrawn by
// SHOWFILT on each round.
void draw_builder(Runtime& rt, const Builder& b, int fields_bottom) {
  screen::Screen& s = rt.screen();
  s.set_colours("W/N");
  s.clear();
  s.set_colours(b.plain);
  toolkit::EXBOX(rt, 3, 0, 18, 38, 1, 0);
  s.say(3, 9, kCriteriaTitle);
  s.set_colours(b.enhanced);
  s.say(4, 1, b.texts.words());
  s.say(0, 33, kBuilderTitle);
  s.set_colours(b.plain);
  toolkit::EXBOX(rt, 20, 0, 24, 25, 2, 0);
  s.say(21, 5, "Move Highlight Bar");
  s.say(22, 6, "To Select An Item");
  s.say(23, 6, "To End Selection");
  toolkit::EXBOX(rt, 1, 55, fields_bottom, 66, 4, 0);
  s.say(1, 58, "Fields");
  s.set_colours("I");
  s.say(21, 2, kArrows);
  s.say(22, 2, kEnterSymbol);
  s.say(23, 2, "Esc");
}

// The description, and the query stored with it.
void store_query(Runtime& rt, const Builder& b, table::Table& catalogue) {
  screen::Screen& s = rt.screen();
  s.set_colours(colour_or_mono(rt, "+W/BR", "+W/N"));
  toolkit::EXBOX(rt, 11, 8, 14, 71, 2, 0, "", true);
  s.say(12, 10, kDescribe);
  Value description = Value::character(std::string(kDescripWidth, ' '));
  ui::FieldSpec desc;
  desc.row = 13;
  desc.col = 15;
  desc.target = ui::Target::value("DESCRIP", description);
  toolkit::NEWCURS(rt, 6, 7);
  ui::read_field(rt, std::move(desc));
  toolkit::hide_cursor(rt);
  // ADD_REC is given no table, so NEWQUERY must have selected the catalogue before. If no record
  // could be added, the query is not stored.
  if (!toolkit::ADD_REC(rt)) return;
  Query query;
  query.description = description.is_character() ? description.text() : std::string();
  query.filter = b.texts.filter();
  query.words = b.texts.words();
  // The query list compares this name with CURFILE before it applies a query.
  query.file_name = rt.vars().get(shell::vars::CURFILE);
  write_query(rt, catalogue, query);
}

}  // namespace

void NEWQUERY(Runtime& rt) {
  Operation op(rt, "NEWQUERY");
  screen::Screen& s = rt.screen();
  QuerySession& session = query_session(rt);
  rt.guarded([&] { rt.tables().select(session.data_area); });
  Builder b;
  b.fields = rt.current_table().fields();
  // Sorted here so that the picker's names and this list share one order; b.chosen indexes it.
  std::stable_sort(b.fields.begin(), b.fields.end(),
                   [](const table::Field& x, const table::Field& y) { return x.name < y.name; });
  b.plain = colour_or_mono(rt, "w/b, i", "w/n, i");
  b.enhanced = "+" + b.plain;
  const screen::ColourSetting entry_colours = s.colours();

  RunningBuilder& running = rt.module_state<RunningBuilder>();
  // Puts the previous pointer back on every way out, so that it never outlives the local Builder
  // and an outer builder, if there is one, is current again.
  struct Restore {
    RunningBuilder& running;
    Builder* outer;
    ~Restore() { running.current = outer; }
  } restore{running, running.current};
  running.current = &b;

  const int fields_bottom = fields_box_bottom(b.fields.size());
  draw_builder(rt, b, fields_bottom);
  const std::vector<std::string> names = names_of(b.fields);
  // True until a condition has been kept. While it holds, Esc in the field list ends the rounds;
  // later Esc is ignored and only the connector that ends the query does.
  bool first_loop = true;
  for (;;) {
    SHOWFILT(rt);
    s.set_colours(b.plain);
    const int chosen = ui::pick(rt, {2, 56, fields_bottom - 1, 65}, names);
    if (chosen == 0) {
      if (first_loop) break;
      continue;
    }
    // Memo fields cannot be queried; the pick is simply repeated.
    if (b.fields[static_cast<std::size_t>(chosen - 1)].type == 'M') continue;
    b.chosen = chosen;
    if (!ADDFILT(rt)) break;
    // A discarded condition leaves the query as if none had been entered, so Esc may still end it.
    if (b.last_connector != kDiscard) first_loop = false;
  }
  SHOWFILT(rt);

  table::Table* catalogue = rt.tables().area(session.catalogue_area);
  if (catalogue == nullptr) rt.fail("The query file is not open");
  rt.guarded([&] { rt.tables().select(session.catalogue_area); });
  store_query(rt, b, *catalogue);
  s.set_colours(entry_colours);
}

// Saves the work area, runs the operator, value and connector boxes in turn, and adds the result
// to the builder's texts. The field comes from b.chosen, which NEWQUERY sets before the call.
bool ADDFILT(Runtime& rt) {
  Operation op(rt, "ADDFILT");
  Builder& b = running_builder(rt);
  // The position is 0 until a field has been picked, and a call by name could come before that.
  if (b.chosen < 1 || b.chosen > static_cast<int>(b.fields.size()))
    rt.fail("No field chosen for the query");
  screen::Screen& s = rt.screen();
  // One area large enough for all three boxes and their shadows, restored in a single step at the
  // end.
  const std::string under = s.save(2, 1, 20, 74);
  const table::Field& field = b.fields[static_cast<std::size_t>(b.chosen - 1)];
  // Set up once, outside the loop, so that after an error message the user corrects the value
  // typed instead of starting again.
  auto [value, value_width] = initial_value(field);

  // A logical field has no operator to choose and takes number 1.
  int op_number = 1;
  if (field.type != 'L') op_number = choose_operator(rt, field);
  std::optional<Condition> condition;
  for (;;) {
    enter_value(rt, field, op_number, value_width, value);
    // No condition comes back when the value cannot be used; the reason is shown and the entry
    // repeated.
    condition = make_condition(field, op_number, value);
    if (condition) break;
    toolkit::ERR_MSG(rt, value_problem(field, op_number, value).value_or(kValueNotWritable));
  }

  const int connector = choose_connector(rt, b);
  b.last_connector = connector;
  b.texts.add(*condition, connector);
  // Once a condition is kept and more are to follow, Esc no longer ends the selection, so its line
  // in the key box is blanked. Row 23 lies below the saved area, so the restore does not bring it
  // back.
  if (connector != kDiscard && connector != kDone) {
    s.set_colours(b.plain);
    s.say(23, 2, std::string(23, ' '));
  }
  // This also brings back the old words in the criteria box; NEWQUERY shows the new ones next.
  s.restore(2, 1, 20, 74, under);
  return connector != kDone;
}

std::string PICTEMP(Runtime& rt, std::string_view field) {
  const table::Table& t = rt.current_table();
  const int i = t.field_index(field);
  // A negative index means that the current table has no such field.
  if (i < 0) rt.fail("Field does not exist: " + std::string(field));
  return entry_picture(t.fields()[static_cast<std::size_t>(i)]);
}

std::string SHOWFILT(Runtime& rt) {
  Builder& b = running_builder(rt);
  screen::Screen& s = rt.screen();
  s.set_colours(b.enhanced);
  ui::MemoSpec desc;
  desc.window = kWordsArea;
  desc.editable = false;
  ui::edit_memo(rt, b.texts.words(), desc);
  return {};
}

}  // namespace vortel::datafiles

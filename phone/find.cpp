/*
 * Searches the current table for a text and keeps the key's label on the screen. FINDPHONE runs
 * the search: ask() reads the text, the directory's find_text keeps it in capitals from one search
 * to the next, and contact_holds() tests one record after another. The table's position carries
 * the result: it is on the match when 2 is returned, and where it was before when 1 is.
 */
#include "phone/find.h"

#include <cstdint>
#include <optional>
#include <string>

#include "phone/state.h"
#include "platform/core/text.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "toolkit/dialogs.h"

namespace vortel::phone {
namespace {

using runtime::Operation;

constexpr std::string_view kSearchedFields[] = {"LNAME", "FNAME", "COMPANY", "PHONE_NO"};

// Asks for the text on the find row; nothing when the user leaves with Esc.
std::optional<std::string> ask(Runtime& rt) {
  const Directory& d = directory(rt);
  screen::Screen& s = rt.screen();
  const std::string row = s.save(kFindRow, 0, kFindRow, screen::kColumns - 1);
  const std::string colours = s.set_colours(d.entry_colour);
  const screen::CursorShape shape = s.cursor_shape();
  s.erase_to_end_of_line(kFindRow, 0);
  s.say(kFindRow, kFindPromptColumn, kFindPrompt);
  s.set_colours(d.list_colour + "," + d.field_colour);
  Value answer = Value::character(std::string(kFindWidth, ' '));
  s.set_cursor_shape(screen::kUnderlineCursor);
  // One blank after the prompt: 24 + 5 + 1 puts the field at column 30.
  const int column = kFindPromptColumn + static_cast<int>(kFindPrompt.size()) + 1;
  const ui::ReadEnd end =
      ui::read_field(rt, ui::FieldSpec(kFindRow, column, ui::Target::value("FINDTEXT", answer)))
          .end;
  // Cursor, colours and row are put back before the answer is looked at, so that leaving with Esc
  // restores them too.
  s.set_cursor_shape(shape);
  s.set_colours(colours);
  s.restore(kFindRow, 0, kFindRow, screen::kColumns - 1, row);
  if (end == ui::ReadEnd::kEscape || end == ui::ReadEnd::kCleared) return std::nullopt;
  // A field left blank gives an empty text, which is not the same as no answer: FINDPHONE then
  // repeats the last search.
  return std::string(trim_right(answer.text()));
}

}  // namespace

bool contact_holds(Runtime& rt, std::string_view text) {
  const table::Table& t = rt.current_table();
  for (std::string_view field : kSearchedFields) {
    // A table that lacks one of the fields is searched by the others.
    if (t.field_index(field) < 0) continue;
    const Value v = t.get(field);
    if (v.is_character() && upper(v.text()).find(text) != std::string::npos) return true;
  }
  return false;
}

int FINDPHONE(Runtime& rt) {
  Operation op(rt, "FINDPHONE");
  table::Table& t = rt.current_table();
  if (t.eof()) return 1;  // an empty list has nothing to find
  const std::optional<std::string> answer = ask(rt);
  if (!answer) return 1;
  Directory& d = directory(rt);
  if (!answer->empty()) d.find_text = upper(*answer);
  if (d.find_text.empty()) return 1;

  bool found = false;
  rt.guarded([&] {
    // With records 1 to 3 and the highlight on 2, the order is 3, 1, 2. The count of steps ends
    // the walk should it never meet the start again.
    const std::uint32_t start = t.recno();
    // Every contact once, from the one after the highlighted contact round to it again.
    for (std::uint32_t steps = 0; steps <= t.reccount(); ++steps) {
      t.skip(1);
      if (t.eof()) t.go_top();
      if (t.eof()) break;
      if (contact_holds(rt, d.find_text)) {
        found = true;
        // Leaves only the lambda, past go_to(), so the table stays on the match.
        return;
      }
      if (t.recno() == start) break;
    }
    t.go_to(start);
  });
  if (!found) {
    toolkit::ERR_MSG(rt, kNotFound);
    return 1;
  }
  return 2;
}

int PHONEIDLE(Runtime& rt) {
  screen::Screen& s = rt.screen();
  const std::string colours = s.set_colours("I");
  s.say(kFindRow, kFindLabelColumn, std::string(1, static_cast<char>(kFindKey)));
  s.set_colours(directory(rt).entry_colour);
  s.say(kFindRow, kFindLabelColumn + 2, kFindLabel);
  s.set_colours(colours);
  return 1;
}

}  // namespace vortel::phone

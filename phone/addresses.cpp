#include "phone/addresses.h"

#include <array>
#include <string>

#include "phone/find.h"
#include "phone/printing.h"
#include "phone/state.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "toolkit/dialogs.h"

namespace vortel::phone {
namespace {

using runtime::Operation;

std::string text_of(Runtime& rt, std::string_view field) {
  Value v;
  rt.guarded([&] { v = rt.current_table().get(field); });
  return v.is_character() ? v.text() : std::string();
}

// Runs `body` with the screen's rectangle saved, and puts it back afterwards.
template <class Body>
void over(Runtime& rt, int top, int left, int bottom, int right, Body body) {
  const std::string saved = rt.screen().save(top, left, bottom, right);
  body();
  rt.screen().restore(top, left, bottom, right, saved);
}

void dial(Runtime& rt) {
  const Value args[] = {Value::character(text_of(rt, "PHONE_NO")),
                        Value::number(directory(rt).comm_port)};
  rt.invoke(kDialer, args);
}

}  // namespace

int ADDRESSES(Runtime& rt) {
  Operation op(rt, "ADDRESSES");
  screen::Screen& s = rt.screen();
  const std::string colours = s.colour_text();
  // The card and the dialer act on a contact: with an empty list there is none.
  const bool contact = !rt.current_table().eof();
  int result = 1;
  switch (rt.last_key()) {
    case key::kF2:
      if (contact) over(rt, 6, 12, 19, 68, [&] { VIEWADDR(rt); });
      break;
    // The printouts walk the table and leave it on another contact than the highlighted
    // one: the list is read again rather than that contact drawn over the highlighted row.
    case key::kF3:
      PRINTPHONE(rt);
      result = 2;
      break;
    case key::kF4:
      PHONEMAIL(rt);
      result = 2;
      break;
    case key::kF5:
      if (contact) over(rt, 19, 0, 24, 79, [&] { dial(rt); });
      break;
    case kFindKey:
      result = FINDPHONE(rt);
      break;
    default:
      break;
  }
  s.set_colours(colours);
  return result;
}

void VIEWADDR(Runtime& rt) {
  Operation op(rt, "VIEWADDR");
  const Directory& d = directory(rt);
  screen::Screen& s = rt.screen();
  table::Table& t = rt.current_table();
  const std::string footer = s.save(22, 0, 24, 79);
  Value address = Value::character(text_of(rt, "ADDRESS"));
  Value city = Value::character(text_of(rt, "CITY"));
  Value state = Value::character(text_of(rt, "STATE"));
  Value zip = Value::character(text_of(rt, "ZIP"));

  s.set_colours(d.entry_colour);
  s.erase_to_end_of_screen(22, 0);
  s.say(22, 23, "save edits             exit without saving");
  s.set_colours("I");
  s.say(22, 16, "Ctrl-W");
  s.say(22, 42, "Esc");

  s.set_colours(s.colour_display() ? "+w/b" : "+w/n");
  toolkit::EXBOX(rt, 6, 12, 18, 66, 2, 0, " ", true);
  s.say(6, 26, kAddressHeading);
  s.say(8, 15,
        "Name:    " + std::string(trim_right(text_of(rt, "FNAME"))) + " " + text_of(rt, "LNAME"));
  s.say(10, 15, "Company: " + text_of(rt, "COMPANY"));
  s.say(12, 15, "Address:");
  s.say(14, 15, "City:                        St:       Zip:");
  s.say(16, 15, "Phone:   " + text_of(rt, "PHONE_NO") + "        Ext: " + text_of(rt, "EXT"));

  // The fields show in the enhanced colour of the colour in force when the directory
  // opened.
  screen::ColourSetting card = s.colours();
  card.enhanced = card.unselected = screen::parse_colours(d.entry_colour).enhanced;
  s.set_colours(card);
  ui::Form form(rt);
  form.add(
      ui::FieldSpec(12, 24, ui::Target::value("ADDRESS", address), "XXXXXXXXXXXXXXXXXXXXXXXXX"));
  form.add(ui::FieldSpec(14, 24, ui::Target::value("CITY", city), "!XXXXXXXXXXXXXX"));
  form.add(ui::FieldSpec(14, 48, ui::Target::value("STATE", state), "!!"));
  form.add(ui::FieldSpec(14, 59, ui::Target::value("ZIP", zip), "XXXXX"));
  ui::ReadEnd end;
  do {
    s.set_cursor_shape(screen::kUnderlineCursor);
    end = form.read().end;
    s.set_cursor_shape(screen::kHiddenCursor);
  } while (end != ui::ReadEnd::kSave && end != ui::ReadEnd::kEscape &&
           end != ui::ReadEnd::kCleared);

  if (end == ui::ReadEnd::kSave) {
    rt.guarded([&] {
      if (!t.rlock()) {
        toolkit::ERR_MSG(rt, kCannotEditAddress);
        return;
      }
      // The lock stays until the table is closed or another record is locked.
      const std::pair<std::string_view, const Value*> stores[] = {
          {"ADDRESS", &address}, {"CITY", &city}, {"STATE", &state}, {"ZIP", &zip}};
      for (const auto& [field, value] : stores) {
        Status stored = t.put(field, *value);
        if (!stored.ok()) rt.fail(stored.error().describe());
      }
      t.commit();
    });
  }
  s.restore(22, 0, 24, 79, footer);
}

}  // namespace vortel::phone

/*
 * Turns typed text into a date and runs the question that asks for one. ask_go_to saves the row,
 * colours and cursor shape, reads the answer, puts all three back and only then judges the text
 * through read_full_date. Blank or abandoned answers end quietly, while text that is no date also
 * shows an error; the caller gets nothing in each of these cases.
 */
#include "calendar/go_to.h"

#include <cctype>
#include <string>

#include "platform/screen/screen.h"
#include "platform/ui/form.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::calendar {
namespace {

// Room for the ten characters of mm/dd/yyyy and one more, so that the last digit typed
// does not end the entry by itself: Enter does.
constexpr int kAnswerWidth = 11;

bool digits(std::string_view text) {
  // Without this test an empty part, as in "3//2024", would pass as digits because the loop finds
  // nothing to reject.
  if (text.empty()) return false;
  for (char ch : text)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Date> read_full_date(std::string_view text) {
  text = trimmed(text);
  // Eight digits in a row are mmddyyyy.
  if (text.size() == 8 && digits(text)) {
    // "03152024" becomes "03/15/2024" and is read again; with its slashes it is no longer eight
    // digits, so this happens once.
    return read_full_date(std::string(text.substr(0, 2)) + "/" + std::string(text.substr(2, 2)) +
                          "/" + std::string(text.substr(4)));
  }
  const std::size_t first = text.find('/');
  // A missing first slash is carried over as npos, since npos + 1 would wrap to 0 and search from
  // the start.
  const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view month = trimmed(text.substr(0, first));
  const std::string_view day = trimmed(text.substr(first + 1, second - first - 1));
  const std::string_view year = trimmed(text.substr(second + 1));
  // Month and day may have one digit, but "3/5/24" is refused for its short year; a third slash
  // fails as a non-digit in the year.
  if (!digits(month) || !digits(day) || !digits(year) || year.size() != 4) return std::nullopt;
  // Four digits are read as written, whatever the window of two-digit years.
  const Date d = ctod(std::string(month) + "/" + std::string(day) + "/" + std::string(year), 0);
  if (d.is_empty()) return std::nullopt;
  return d;
}

std::optional<Date> ask_go_to(Runtime& rt, const Session& c) {
  screen::Screen& s = rt.screen();
  const std::string row = s.save(kGoToRow, 0, kGoToRow, screen::kColumns - 1);
  const std::string colours = s.set_colours(c.plain + "," + c.enhanced);
  const int before_top = toolkit::CURS_TOP(rt), before_bot = toolkit::CURS_BOT(rt);
  s.erase_to_end_of_line(kGoToRow, 0);
  s.say(kGoToRow, kGoToColumn, kGoToPrompt);
  Value answer = Value::character(std::string(kAnswerWidth, ' '));
  toolkit::NEWCURS(rt, 6, 7);
  // The field starts one blank after the prompt: 7 + 24 + 1 = column 32.
  const int column = kGoToColumn + static_cast<int>(kGoToPrompt.size()) + 1;
  const ui::ReadEnd end =
      ui::read_field(rt, ui::FieldSpec(kGoToRow, column, ui::Target::value("GOTODATE", answer)))
          .end;
  toolkit::NEWCURS(rt, before_top, before_bot);
  s.set_colours(colours);
  s.restore(kGoToRow, 0, kGoToRow, screen::kColumns - 1, row);
  if (end == ui::ReadEnd::kEscape || end == ui::ReadEnd::kCleared) return std::nullopt;
  if (trimmed(answer.text()).empty()) return std::nullopt;
  std::optional<Date> d = read_full_date(answer.text());
  if (!d) toolkit::ERR_MSG(rt, kInvalidDate);
  return d;
}

}  // namespace vortel::calendar

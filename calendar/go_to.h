// Going straight to a day in the month grid: T (or t) goes to today, G (or g) asks for a
// date written month/day/four-digit year (or as eight digits, mmddyyyy) and goes to it. A
// date that does not exist, or whose year is not written with four digits, is refused with
// "Invalid date" and the buzz; a blank answer or Esc goes nowhere.
#pragma once

#include <optional>
#include <string_view>

#include "calendar/session.h"
#include "platform/core/date.h"

namespace vortel::calendar {

// The option line that names both keys in the options box.
inline constexpr int kGoToOptionRow = 20;
inline constexpr std::string_view kGoToKeys = "T/G";
inline constexpr std::string_view kGoToWords = "today / go to date";

// Where the question stands: the row under the grid's box.
inline constexpr int kGoToRow = 23;
inline constexpr int kGoToColumn = 7;
inline constexpr std::string_view kGoToPrompt = "Go to date (mm/dd/yyyy):";
inline constexpr std::string_view kInvalidDate = "Invalid date";

// Reads a date as typed in the question: month/day/year with a year of four digits, or
// the eight digits mmddyyyy.
// Nothing for text that is no such date.
std::optional<Date> read_full_date(std::string_view text);

// Asks for the date to go to; nothing when the user gave none or it was refused (the
// refusal has been shown). The question's row is put back afterwards.
std::optional<Date> ask_go_to(Runtime& rt, const Session& c);

}  // namespace vortel::calendar

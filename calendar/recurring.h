// Recurring appointments: while a new appointment is being entered in the day list, Alt-R
// offers the repetition rules and an ending date, and appends one appointment with the
// entered time and description for every date the rule yields from the selected day up
// to the ending date. The series is a set of independent appointments.
#pragma once

#include <string>
#include <vector>

#include "calendar/session.h"
#include "platform/core/date.h"

namespace vortel::calendar {

inline constexpr std::string_view kRecurringTitle = "Recurring Appointment";
inline constexpr std::string_view kAddingSeries = "Adding recurring appointments... please wait";
inline constexpr std::string_view kNotAddedFor = "Could not add this appointment for ";
inline constexpr std::string_view kInvalidTime = "Invalid time";
inline constexpr std::string_view kEndBeforeStart = "Ending date is before the start";
// A series longer than this asks before it is added.
inline constexpr std::size_t kSeriesAsksAbove = 366;

// The rules. The first four are offered on every day and "Every weekday" from Monday to
// Friday; after them come the yearly rule and the day's place among its month's days on
// that weekday: its week (1st to 4th), and "last" when it is the last such day.
enum class Rule {
  kWeekly = 1,
  kFortnightly,
  kMonthly,
  kDaily,
  kWeekdays,
  kYearly,
  kWeekdayOfMonth,
  kLastWeekdayOfMonth,
};

// The rules offered for `day`, in the list's order.
std::vector<Rule> offered_rules(Date day);
// Their texts, as the list shows them: none is wider than the list.
std::vector<std::string> rule_texts(Date day);
// The dates of a series from `first` up to `last` (the first always among them).
std::vector<Date> series_dates(Date first, Date last, Rule rule);

// Bound to Alt-R by the add form; the arguments of a hot key are not used.
void RECURRING(Runtime& rt);

}  // namespace vortel::calendar

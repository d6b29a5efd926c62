// Reminders of the appointments coming up: while the desk waits for a key, on any screen,
// an appointment of today whose time lies within the lead time is announced once, in a box
// over the screen with the bell ("10:00 Dentist ─ in 10 minutes"); any key puts the screen
// back as it was. Appointments without a time, those marked deleted and those already
// announced in this run are passed over.
//
// The appointment table is read only when it may have changed (its size or time of last
// change moved, or the day did) and never kept open: it is opened, read and closed, in a
// workspace of its own, so the screens' work areas are left alone. A table another screen
// or station holds is passed over quietly until the next look.
//
// The lead time is the platform setting VORTEL_REMIND_MINUTES (10 by default; 0 turns the
// reminders off).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/runtime/runtime.h"

namespace vortel::calendar {

using runtime::Runtime;

inline constexpr std::string_view kRemindSetting = "VORTEL_REMIND_MINUTES";
inline constexpr int kDefaultRemindMinutes = 10;
// How often a wait looks at the table.
inline constexpr double kRemindEverySeconds = 5;
inline constexpr std::string_view kRemindFooter = "Press any key to continue";

// The lead time a setting's text asks for: a whole number of minutes from 0 (off) to a
// day; the default for no text and for text that is no such number.
int remind_minutes(const char* setting);

// The line that announces an appointment: its time, its description and how far off it
// is ("in 10 minutes", "in 1 minute", "now").
std::string reminder_line(std::string_view time, std::string_view brief, int minutes);

// Minutes past midnight of a time text as the appointments store it ("10:00", " 9:30"); nothing
// for a time left blank or one that is no time of day.
std::optional<int> time_of_day(std::string_view time);

class RemindersAhead {
 public:
  explicit RemindersAhead(int lead_minutes) : lead_(lead_minutes) {}
  // Announces what is due now and not announced yet.
  void look(Runtime& rt);

 private:
  struct Timed {
    std::string key;  // what tells this appointment from the others in the run
    std::string time;
    std::string brief;
    int minute = 0;  // of the day
  };
  // Reads today's timed appointments when the table may have changed since the last read.
  void refresh(Runtime& rt, Date today);

  int lead_;
  Date day_;
  std::int64_t size_ = -1, changed_ = -1;
  std::string path_;
  std::vector<Timed> today_;
  std::set<std::string> announced_;
};

// Has the desk announce appointments coming up `lead_minutes` ahead while it waits for
// keys; 0 leaves it without reminders.
void start_reminders_ahead(Runtime& rt, int lead_minutes);
// The same with the lead time of VORTEL_REMIND_MINUTES.
void start_reminders_ahead(Runtime& rt);

}  // namespace vortel::calendar

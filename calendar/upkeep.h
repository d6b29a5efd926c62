// The calendar's function keys that act on the selected day or the whole table: F2 prints
// the day's appointments, F3 deletes them, F4 deletes a range of dates, F5 packs the table;
// and the start-up reminder that tells of today's appointments.
//
// The pack rebuilds the table beside the old one (TEMPAPPT with its memo file and index,
// made from the live appointments and synced) and moves the three files into place as one
// step, which the next open finishes or undoes after a crash: the old appointments or the
// packed ones are always there, whole.
#pragma once

#include "calendar/session.h"

namespace vortel::calendar {

inline constexpr std::string_view kNoAppointments = "No appointments for this date";
inline constexpr std::string_view kFileEmpty = "File is currently empty";
inline constexpr std::string_view kNotAllDeleted =
    "Could not delete all appointments for this date";
inline constexpr std::string_view kNotPacked =
    "Could not lock file... file not packed at this time";
inline constexpr std::string_view kPacking = "Packing Appt.dbf.... please wait";
inline constexpr std::string_view kAskComments = "Do you want to include comments";
inline constexpr std::string_view kContinue = "Do you want to continue";

// F2: prints the selected day's appointments.
void print_day(Runtime& rt);
// Prints the appointments of the selected day from the current record on.
void PRINTAPPTS(Runtime& rt);
// A page heading on the printer; the page number goes up.
void APPT_HEAD(Runtime& rt);
// F3: marks the selected day's appointments deleted, after asking.
void delete_day(Runtime& rt);
// F4: marks the appointments of a date range deleted, after asking.
void delete_range(Runtime& rt);
// F5: drops the deleted appointments from the table. False when the table could not be
// opened again afterwards (the calendar then closes).
bool pack_table(Runtime& rt);
// The start-up reminder; it never creates the table.
void CHECKAPPTS(Runtime& rt);

}  // namespace vortel::calendar

// The appointment table appt.dbf with its memo file appt.dbt and its index appt.ntx on
// "DTOS(DATE)+TIME": its name (in APPTDIR when that setting exists), how it is made when
// missing, and the lookups by day that every screen of the calendar makes. Appointments
// marked deleted count as absent everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/runtime/runtime.h"
#include "platform/table/table.h"

namespace vortel::calendar {

using runtime::Runtime;

inline constexpr std::string_view kIndexKey = "DTOS(DATE)+TIME";
inline constexpr std::string_view kDefinitions = "TEMPAPPT";
inline constexpr std::string_view kInitializing =
    "Initializing appointment database... please wait";
inline constexpr std::string_view kTableInUse =
    "Appointment file in use by another station, try again later";
inline constexpr std::string_view kOpenAlready = "The appointment calendar is open already";

// MFILE: APPTDIR + "\appt" when APPTDIR exists, else "appt".
std::string table_name(Runtime& rt);

// Opens the table with its index in the first free work area, making the table (through
// TEMPAPPT) or its index first when missing. False, after a message, when another station
// holds the table or a calendar further out has it open; the caller's selected area is
// then kept.
bool open_table(Runtime& rt, const std::string& mfile);

// Positions `t` on the first live appointment of `day`; false (and the table at its end)
// when the day holds none.
bool seek_day(table::Table& t, Date day);
// True when `day` holds a live appointment; the table's position is not kept.
bool day_has_appointment(table::Table& t, Date day);
// The date of the current record.
Date date_of(const table::Table& t);
// Moves to the next live record in index order.
void skip_live(table::Table& t);
// The number of live appointments from the current record on while their date lies
// from `from` to `to`; the table is then past them.
int count_while(table::Table& t, Date from, Date to);

}  // namespace vortel::calendar

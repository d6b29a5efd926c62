// Dates as julian day numbers, 0 being the empty date, with the text forms the desk
// shows and stores: mm/dd/yy on screen, YYYYMMDD in tables and index keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortel {

class Date {
 public:
  constexpr Date() = default;
  static constexpr Date from_julian(std::int32_t jd) { return Date(jd); }
  // Nothing when the day does not exist (February 30, month 13, year 0) or lies outside
  // the years 1 to 9999.
  static std::optional<Date> from_ymd(int year, int month, int day);
  static constexpr Date empty() { return Date(); }

  constexpr bool is_empty() const { return jd_ == 0; }
  constexpr std::int32_t julian() const { return jd_; }
  int year() const;   // 0 for the empty date
  int month() const;  // 1-12, 0 for the empty date
  int day() const;    // 1-31, 0 for the empty date
  int dow() const;    // DOW(): 1 Sunday .. 7 Saturday, 0 for the empty date

  // The date n days later (earlier for negative n); the empty date stays empty, and a
  // day outside the years 1 to 9999 gives the empty date.
  Date plus_days(std::int32_t n) const;

  friend constexpr bool operator==(Date a, Date b) { return a.jd_ == b.jd_; }
  friend constexpr auto operator<=>(Date a, Date b) { return a.jd_ <=> b.jd_; }

 private:
  constexpr explicit Date(std::int32_t jd) : jd_(jd) {}
  std::int32_t jd_ = 0;
};

// The number of days in a month (1-12) of the proleptic Gregorian calendar, 0 for a month
// outside 1-12.
int days_in_month(int year, int month);

// DTOS(): "YYYYMMDD", eight blanks for the empty date.
std::string dtos(Date d);
// Reads "YYYYMMDD" as stored in a table; blanks, "00000000", non-digits and impossible
// dates read as the empty date.
Date stod(std::string_view text);

// DTOC(): "mm/dd/yy", or "  /  /  " for the empty date.
std::string dtoc(Date d);

// CTOD(): month/day/year with any non-digit separators; a two- or one-digit year is read
// in the hundred years starting at `epoch` (SET EPOCH: by default this year minus 50), a
// year of three or four digits as written. Text that is not a real date (including
// "  /  /  ") gives the empty date.
Date ctod(std::string_view text, int epoch);

// Full English names; empty text for the empty date.
std::string cmonth(Date d);
std::string cdow(Date d);
std::string month_name(int month);  // 1-12, empty otherwise
std::string weekday_name(int dow);  // 1 Sunday .. 7 Saturday, empty otherwise

// The default epoch for a given year: the window runs from year - 50 to year + 49.
constexpr int default_epoch(int this_year) {
  return this_year - 50;
}

// The epoch of the hundred years centred on `d` (its year - 50 to its year + 49), the window
// a two-digit year typed over that date is read in; `fallback` for the empty date.
int window_around(Date d, int fallback);

// "mm/dd/yyyy", or "  /  /    " for the empty date.
std::string dtoc_full(Date d);

// The date as an entry field shows it: "mm/dd/yy" while those two digits read back as the
// same date in the window of `epoch`, else "mm/dd/yyyy", whose century they would hide.
std::string dtoc_shown(Date d, int epoch);

}  // namespace vortel

#include "platform/core/date.h"

#include <array>

namespace vortel {
namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Counts from a year that begins in March, so the leap day falls at its end and (153 * mm + 2) / 5
// gives the days before each month. January 1, 2000 has a = 1, yy = 6799 and mm = 10, hence 306
// days before the month and day number 2451545.
std::int32_t julian_of(int y, int m, int d) {
  const int a = (14 - m) / 12;
  const int yy = y + 4800 - a;
  const int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

struct Ymd {
  int y = 0, m = 0, d = 0;
};

constexpr std::int32_t kFirstJulian = 1721426;  // January 1 of year 1
constexpr std::int32_t kLastJulian = 5373484;   // December 31, 9999

// Undoes julian_of by peeling off centuries (b), years (d) and March-based months (m). from_julian
// accepts any number, so the range is tested here, and a day outside it gives all zeros.
Ymd ymd_of(std::int32_t jd) {
  if (jd < kFirstJulian || jd > kLastJulian) return {};
  const int a = jd + 32044;
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int d = (4 * c + 3) / 1461;
  const int e = c - 1461 * d / 4;
  const int m = (5 * e + 2) / 153;
  Ymd r;
  r.d = e - (153 * m + 2) / 5 + 1;
  r.m = m + 3 - 12 * (m / 10);
  r.y = 100 * b + d - 4800 + m / 10;
  return r;
}

void put2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::optional<Date> Date::from_ymd(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month))
    return std::nullopt;
  return Date(julian_of(year, month, day));
}

Date Date::plus_days(std::int32_t n) const {
  if (is_empty()) return *this;
  // The sum is taken in 64 bits, so a huge n is caught by the range test instead of overflowing.
  const std::int64_t jd = static_cast<std::int64_t>(jd_) + n;
  if (jd < kFirstJulian || jd > kLastJulian) return Date();
  return Date(static_cast<std::int32_t>(jd));
}

int Date::year() const {
  return ymd_of(jd_).y;
}
int Date::month() const {
  return ymd_of(jd_).m;
}
int Date::day() const {
  return ymd_of(jd_).d;
}
int Date::dow() const {
  // The remainder is 0 on a Sunday: 2451545 + 1 leaves 6, which makes 7, Saturday.
  return ymd_of(jd_).y == 0 ? 0 : (jd_ + 1) % 7 + 1;
}

std::string dtos(Date d) {
  const Ymd v = ymd_of(d.julian());
  if (v.y == 0) return std::string(8, ' ');
  std::string out;
  out.reserve(8);
  put2(out, v.y / 100);
  put2(out, v.y % 100);
  put2(out, v.m);
  put2(out, v.d);
  return out;
}

Date stod(std::string_view text) {
  // Only the first eight characters are read; anything after them is ignored.
  if (text.size() < 8) return Date();
  int n[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return Date();
    n[i] = text[i] - '0';
  }
  const int y = n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3];
  const int m = n[4] * 10 + n[5];
  const int d = n[6] * 10 + n[7];
  return Date::from_ymd(y, m, d).value_or(Date());
}

std::string dtoc(Date d) {
  const Ymd v = ymd_of(d.julian());
  if (v.y == 0) return "  /  /  ";
  std::string out;
  out.reserve(8);
  put2(out, v.m);
  out.push_back('/');
  put2(out, v.d);
  out.push_back('/');
  put2(out, v.y % 100);
  return out;
}

Date ctod(std::string_view text, int epoch) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int n = 0;
  std::size_t i = 0;
  while (i < text.size() && n < 3) {
    if (text[i] >= '0' && text[i] <= '9') {
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // A fifth digit in a run rejects the whole text, which also keeps the numbers small.
        if (digits[n] == 4) return Date();
        part[n] = part[n] * 10 + (text[i] - '0');
        ++digits[n];
        ++i;
      }
      ++n;
    } else {
      ++i;
    }
  }
  if (n < 3) return Date();
  int year = part[2];
  // The count of digits decides, not the value: with epoch 1975, "24" becomes 1924 and then 2024,
  // "80" becomes 1980, but "0024" stays year 24.
  if (digits[2] <= 2) {
    year += epoch / 100 * 100;
    if (year < epoch) year += 100;
  }
  return Date::from_ymd(year, part[0], part[1]).value_or(Date());
}

int window_around(Date d, int fallback) {
  return d.is_empty() ? fallback : d.year() - 50;
}

std::string dtoc_full(Date d) {
  const Ymd v = ymd_of(d.julian());
  if (v.y == 0) return "  /  /    ";
  std::string out = dtoc(d);
  out.resize(6);
  put2(out, v.y / 100);
  put2(out, v.y % 100);
  return out;
}

std::string dtoc_shown(Date d, int epoch) {
  if (d.is_empty()) return dtoc(d);
  const std::string two = dtoc(d);
  return ctod(two, epoch) == d ? two : dtoc_full(d);
}

std::string month_name(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string();
}

std::string weekday_name(int dow) {
  return dow >= 1 && dow <= 7 ? kWeekdays[dow - 1] : std::string();
}

std::string cmonth(Date d) {
  return month_name(d.month());
}
std::string cdow(Date d) {
  return weekday_name(d.dow());
}

}  // namespace vortel

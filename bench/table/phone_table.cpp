/*
 * Generates rows of made-up people from a seed and a row number, and turns a row into table
 * fields, a CSV line or an index key. Each row gets its own generator, so a row can be made alone
 * and in any order with the same result. phone_fields sets the column order and widths that
 * put_row and name_key count on, so these must change together.
 */
#include "bench/table/phone_table.h"

#include <cstdio>
#include <stdexcept>

#include "platform/core/text.h"
#include "platform/core/value.h"

namespace vortel::bench {

namespace {

// splitmix64: a small generator whose output is fixed by the seed on every platform.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The state is both the result and the input of the next draw, so a value depends on how many
// draws came before it. Multiplying the seed by about 1.1e12 keeps the starting points of
// neighbouring seeds apart for row numbers below that. below needs n above zero and gives 0 to n -
// 1.
class Draw {
 public:
  Draw(std::uint64_t seed, std::uint64_t n) : state_(mix(seed * 0x100000001B3ull + n)) {}
  std::uint64_t next() { return state_ = mix(state_); }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

constexpr const char* kFirstNames[] = {
    "ANN",     "ANNA",    "JOANNE",  "DIANNE",  "HANNAH",  "JOHN",    "MARY",    "ROBERT",
    "LINDA",   "MICHAEL", "SUSAN",   "DAVID",   "KAREN",   "JAMES",   "NANCY",   "WILLIAM",
    "BETTY",   "RICHARD", "HELEN",   "JOSEPH",  "SANDRA",  "THOMAS",  "DONNA",   "CHARLES",
    "CAROL",   "DANIEL",  "RUTH",    "MARK",    "SHARON",  "PAUL",    "LAURA",   "STEVEN",
    "SARAH",   "KEVIN",   "DEBORAH", "BRIAN",   "JESSICA", "GEORGE",  "SHIRLEY", "EDWARD",
    "CYNTHIA", "RONALD",  "ANGELA",  "ANTHONY", "MELISSA", "KENNETH", "BRENDA",  "JASON",
    "AMY",     "MATTHEW", "EMMA",    "GARY",    "ANITA",   "LEANNE",  "OLIVIA",  "PETER"};
constexpr const char* kCities[] = {
    "BOSTON",     "AUSTIN",    "CHICAGO",   "DENVER",      "SALEM",   "PORTLAND", "DALLAS",
    "DETROIT",    "HOUSTON",   "PHOENIX",   "SEATTLE",     "ATLANTA", "MIAMI",    "TAMPA",
    "OMAHA",      "TOLEDO",    "TULSA",     "RENO",        "FRESNO",  "MESA",     "RALEIGH",
    "MEMPHIS",    "BALTIMORE", "MILWAUKEE", "ALBANY",      "BUFFALO", "MADISON",  "EUGENE",
    "SPOKANE",    "BOISE",     "LINCOLN",   "DAYTON",      "AKRON",   "HARTFORD", "NEWARK",
    "PROVIDENCE", "BOSTWICK",  "WORCESTER", "SPRINGFIELD", "LOWELL"};
constexpr const char* kSyllables[] = {"AN", "BER", "CO", "DEL", "ED",  "FA", "GI", "HO",
                                      "IN", "JO",  "KA", "LI",  "MOR", "NE", "OR", "PE",
                                      "RA", "SON", "TA", "VI",  "WEL", "YO", "ZI", "QU"};
// Last names that sound like SMITH (S530), about one in a hundred.
constexpr const char* kSmiths[] = {"SMITH", "SMYTH", "SMITT", "SCHMIDT", "SMIDT", "SMOOT"};
constexpr const char* kWords[] = {"called",  "about", "the",   "order", "meeting", "prefers",
                                  "evening", "calls", "moved", "to",    "new",     "address",
                                  "owes",    "dues",  "sent",  "card",  "for",     "renewal"};

template <class T, std::size_t N>
constexpr int count_of(const T (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

std::vector<table::FieldSpec> phone_fields() {
  return {{"FNAME", 'C', 15, 0}, {"LNAME", 'C', 15, 0}, {"CITY", 'C', 15, 0}, {"AGE", 'N', 3, 0},
          {"BORN", 'D', 8, 0},   {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};
}

PhoneRow phone_row(std::uint64_t seed, std::uint64_t n) {
  Draw d(seed, n);
  PhoneRow r;
  // The order of the draws is part of the data: a draw added or moved changes the fields drawn
  // after it.
  r.fname = kFirstNames[d.below(count_of(kFirstNames))];
  if (d.below(100) == 0) {
    r.lname = kSmiths[d.below(count_of(kSmiths))];
  } else {
    // Two to four syllables of at most three letters make 12 letters at most, within the 15 of
    // LNAME.
    for (int i = 0, parts = 2 + d.below(3); i < parts; ++i)
      r.lname += kSyllables[d.below(count_of(kSyllables))];
  }
  r.city = kCities[d.below(count_of(kCities))];
  r.age = 18 + d.below(80);
  // Counted from a fixed year, not the clock, so birth dates stay the same: ages 18 to 97 give
  // 2008 down to 1929.
  r.year = 2026 - r.age;
  r.month = 1 + d.below(12);
  // Stopping at 28 gives a real date in every month, which put_row relies on when it dereferences
  // Date::from_ymd.
  r.day = 1 + d.below(28);
  r.active = d.below(10) < 7;
  // Picked by row number, not by a draw: rows 3, 13, 23 and so on get 8 to 47 words.
  if (n % 10 == 3) {
    for (int i = 0, words = 8 + d.below(40); i < words; ++i) {
      if (i > 0) r.notes += ' ';
      r.notes += kWords[d.below(count_of(kWords))];
    }
  }
  return r;
}

// Field numbers are positions in phone_fields. The first put that fails throws, after the fields
// before it have been put.
void put_row(table::Table& t, const PhoneRow& r, bool with_memo) {
  auto check = [](Status s) {
    if (!s) throw std::runtime_error(s.error().describe());
  };
  check(t.put(0, Value::character(r.fname)));
  check(t.put(1, Value::character(r.lname)));
  check(t.put(2, Value::character(r.city)));
  check(t.put(3, Value::number(r.age)));
  check(t.put(4, Value::date(*Date::from_ymd(r.year, r.month, r.day))));
  check(t.put(5, Value::logical(r.active)));
  if (with_memo && !r.notes.empty()) check(t.put(6, Value::character(r.notes)));
}

// Values are joined without quoting, which works because phone_row builds its texts from letters
// and spaces, with no comma or quote.
std::string csv_line(const PhoneRow& r) {
  char born[16];
  std::snprintf(born, sizeof born, "%04d-%02d-%02d", r.year, r.month, r.day);
  return r.fname + "," + r.lname + "," + r.city + "," + std::to_string(r.age) + "," + born + "," +
         (r.active ? "1" : "0") + "," + r.notes + ",0\n";
}

// Padding makes the first name start at offset 15 whatever the last name: SMITH, ten spaces, then
// ANN.
std::string name_key(const PhoneRow& r) {
  return pad_right(r.lname, 15) + pad_right(r.fname, 15);
}

}  // namespace vortel::bench

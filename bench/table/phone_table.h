// A phone-directory-like table for the table benchmarks, the same for every run: names,
// cities, ages, birth dates, an active flag and a note on one record in ten, drawn from a
// fixed-seed generator. The rows go into a dBASE table through the engine and into CSV
// for loading the same data into sqlite3.
//
//   FNAME C 15, LNAME C 15, CITY C 15, AGE N 3, BORN D, ACTIVE L, NOTES M
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/field.h"
#include "platform/table/table.h"

namespace vortel::bench {

struct PhoneRow {
  std::string fname, lname, city;
  int age = 0;
  int year = 0, month = 0, day = 0;
  bool active = false;
  std::string notes;  // empty on nine records in ten
};

// The fields of the table, in order.
std::vector<table::FieldSpec> phone_fields();

// Row `n` (from 0) of the series with `seed`: the same row for the same pair, every run.
PhoneRow phone_row(std::uint64_t seed, std::uint64_t n);

// Stores the row's values in the table's current record (the memo only when `with_memo`).
void put_row(table::Table& t, const PhoneRow& row, bool with_memo = true);

// The row as a CSV line for sqlite3's .import: fname, lname, city, age, born (YYYY-MM-DD),
// active (0 or 1), notes, deleted (0).
std::string csv_line(const PhoneRow& row);

// The index key "lname+fname" of the row, as the table stores it (both padded to 15).
std::string name_key(const PhoneRow& row);

}  // namespace vortel::bench

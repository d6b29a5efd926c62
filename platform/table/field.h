// One field of a dBASE III table as the engine and its callers see it: name, type letter,
// width, decimals and where its bytes sit in the record.
#pragma once

#include <cstdint>
#include <string>

namespace vortel::table {

struct Field {
  std::string name;          // as stored: upper case, at most 10 characters
  char type = 'C';           // C, N, D, L or M (an F field of later writers reads as N)
  int length = 0;            // width in the record
  int decimals = 0;          // N only
  std::uint32_t offset = 0;  // first byte in the record; byte 0 is the deletion flag
  // The name as the file spells it when another program wrote it in lower or mixed case
  // ("name"): a rewrite of the table (a pack, a copy of its structure) writes it so, for
  // the readers that match names by case. Empty for a name stored in upper case.
  std::string spelled = {};

  // The layout alone: how a name is spelled does not change which field it is.
  friend bool operator==(const Field& a, const Field& b) {
    return a.name == b.name && a.type == b.type && a.length == b.length &&
           a.decimals == b.decimals && a.offset == b.offset;
  }
};

// A field as it is described to be created (one row of a field-definition table).
struct FieldSpec {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

}  // namespace vortel::table

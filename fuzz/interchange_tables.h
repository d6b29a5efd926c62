// The tables the interchange fuzz targets read into, made once in memory: the phone
// directory's, the calendar's and one of every field type.
#pragma once

#include "platform/files/mem_env.h"
#include "platform/table/workspace.h"
#include "tools/interchange.h"

namespace vortel::fuzz {

class Tables {
 public:
  Tables() : ws_(env_, settings_) {
    make(1, "phone", {{"FNAME", 'C', 15, 0},  {"LNAME", 'C', 15, 0},   {"PHONE_NO", 'C', 13, 0},
                      {"EXT", 'C', 4, 0},     {"COMPANY", 'C', 20, 0}, {"ADDRESS", 'C', 25, 0},
                      {"CITY", 'C', 15, 0},   {"STATE", 'C', 2, 0},    {"ZIP", 'C', 5, 0},
                      {"SELECTED", 'L', 1, 0}});
    make(2, "appt",
         {{"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}});
    make(3, "people", {{"NAME", 'C', 10, 0},
                       {"AGE", 'N', 5, 1},
                       {"BORN", 'D', 8, 0},
                       {"OK", 'L', 1, 0},
                       {"NOTE", 'M', 10, 0}});
  }
  const table::Table& phone() const { return *ws_.area(1); }
  const table::Table& appt() const { return *ws_.area(2); }
  const table::Table& people() const { return *ws_.area(3); }

 private:
  void make(int area, const char* name, const std::vector<table::FieldSpec>& fields) {
    ws_.select(area);
    ws_.create(name, fields);
  }
  files::MemEnv env_;
  table::TableSettings settings_;
  table::Workspace ws_;
};

}  // namespace vortel::fuzz

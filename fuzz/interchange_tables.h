// The tables the interchange fuzz targets read into, made once in memory: the phone
// directory's, the calendar's and one of every field type.
#pragma once

#include "platform/files/mem_env.h"
#include "platform/table/layouts.h"
#include "platform/table/workspace.h"
#include "tools/interchange.h"

namespace vortel::fuzz {

class Tables {
 public:
  Tables() : ws_(env_, settings_) {
    make(1, "phone", table::unpack_fields(table::kPhoneLayout));
    make(2, "appt", table::unpack_fields(table::kAppointmentLayout));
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

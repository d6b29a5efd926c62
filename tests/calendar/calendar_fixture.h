// The calendar's scenario tests: the whole desk installed with its start-up state, a
// fixed clock set per test, appointments written straight into appt.dbf, and helpers that
// read back what the table holds and what the grid shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calendar/appointments.h"
#include "calendar/calendar.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/screen/colour.h"
#include "platform/table/workspace.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/scenario.h"

namespace vortel::calendar::test {

struct Appt {
  Appt(Date date, std::string time = "10:00", std::string brief = "Meeting",
       std::string comments = "", bool deleted = false)
      : date(date),
        time(std::move(time)),
        brief(std::move(brief)),
        comments(std::move(comments)),
        deleted(deleted) {}
  Date date;
  std::string time;
  std::string brief;
  std::string comments;
  bool deleted;
};

inline Date ymd(int y, int m, int d) {
  return *Date::from_ymd(y, m, d);
}

inline screen::Attribute colour(std::string_view pair) {
  return screen::parse_pair(pair, 0x07);
}

inline std::string cut(std::string_view s) {
  return std::string(trim_right(s));
}

// What a pack is tried on: two live appointments and two marked deleted around the desk's
// today of 12/22/2026, one with a memo of its own.
inline std::vector<Appt> pack_sample() {
  return {{ymd(2026, 12, 22), "10:00", "Kept", "kept note"},
          {ymd(2026, 12, 22), "11:00", "Gone", "gone note", true},
          {ymd(2026, 12, 1), "08:00", "Also kept", "another note"},
          {ymd(2026, 12, 5), "09:00", "Gone too", "", true}};
}

// The desk with every module installed and its start-up state; F10 takes snapshots.
class CalendarDesk : public testing::Scenario {
 public:
  explicit CalendarDesk(testing::ScenarioOptions options = testing::whole_desk())
      : Scenario(std::move(options)) {
    testing::start_desk(rt());
    snap_on(key::kF10);
  }

  void today(Date d) { clock().set(d, 10 * 3600); }

  // Makes appt.dbf, .dbt and .ntx as the calendar does and appends the appointments.
  void store(const std::vector<Appt>& appts) {
    table::Workspace& ws = rt().tables();
    ASSERT_TRUE(open_table(rt(), table_name(rt())));
    table::Table& t = *ws.current();
    for (const Appt& a : appts) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("DATE", Value::date(a.date)).ok());
      ASSERT_TRUE(t.put("TIME", Value::character(a.time)).ok());
      ASSERT_TRUE(t.put("BRIEF", Value::character(a.brief)).ok());
      if (!a.comments.empty()) {
        ASSERT_TRUE(t.put("COMMENTS", Value::character(a.comments)).ok());
      }
      if (a.deleted) t.delete_record();
    }
    ws.close(ws.selected());
    ws.select(1);
  }

  // The records of appt.dbf in physical order: "mm/dd/yy time brief" with trailing blanks
  // cut, "|comments" when there are any, "*" in front of a deleted one.
  std::vector<std::string> stored() {
    table::Workspace& ws = rt().tables();
    const int area = ws.first_free();
    EXPECT_TRUE(ws.use(table_name(rt()), {}, area));
    table::Table& t = *ws.area(area);
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      std::string line = cut(std::string(t.deleted() ? "*" : "") + dtoc(date_of(t)) + " " +
                             t.get("TIME").text() + " " + t.get("BRIEF").text());
      const std::string memo = t.get("COMMENTS").text();
      if (!memo.empty()) line += "|" + memo;
      out.push_back(line);
    }
    ws.close(area);
    return out;
  }

  // The live appointments in index order, as stored() writes them (without comments).
  std::vector<std::string> in_order() {
    table::Workspace& ws = rt().tables();
    const int area = ws.first_free();
    const std::vector<std::string> index = {table_name(rt())};
    EXPECT_TRUE(ws.use(table_name(rt()), index, area));
    table::Table& t = *ws.area(area);
    std::vector<std::string> out;
    for (t.go_top(); !t.eof(); t.skip(1))
      if (!t.deleted())
        out.push_back(
            cut(dtoc(date_of(t)) + " " + t.get("TIME").text() + " " + t.get("BRIEF").text()));
    ws.close(area);
    return out;
  }

  bool calendar(std::initializer_list<std::string_view> script) {
    keys(script);
    return run([](runtime::Runtime& rt) { POPDATE(rt, false); });
  }

  // The day number shown in a cell of the grid.
  std::string day_at(int r, int c) { return cells(r, c, 2); }
  // The cell shown as the current date (blinking, or marked and current): "row,col day".
  std::string current_cell() {
    for (int r = 8; r <= 20; r += 2)
      for (int c = 9; c <= 33; c += 4)
        if (attr(r, c) == colour("+W*/B") || attr(r, c) == colour("*N/W"))
          return std::to_string(r) + "," + std::to_string(c) + " " + day_at(r, c);
    return "none";
  }
  std::string heading() { return cells(4, 15, 14); }

  // The text of every snapshot taken with F10, one after the other.
  std::string snapped() {
    std::string all;
    for (const screen::Screen& s : snaps())
      for (int r = 0; r < screen::kRows; ++r) all += testing::row_text(s, r) + "\n";
    return all;
  }
};

class CalendarTest : public ::testing::Test, public CalendarDesk {};

}  // namespace vortel::calendar::test

// What the phone directory's tests share: the whole desk installed and started as the
// program starts it, directories of contacts made on disk, and the contacts read back by a
// workspace of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phone/directory.h"
#include "platform/core/text.h"
#include "platform/files/env.h"
#include "platform/table/field.h"
#include "platform/table/table.h"
#include "platform/table/workspace.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/scenario.h"

namespace vortel::phone {

using runtime::Runtime;

// One contact as the tests write and read it.
struct Contact {
  std::string fname{}, lname{}, company{}, phone_no{}, ext{};
  bool selected = true;
  std::string address{}, city{}, state{}, zip{};
  friend bool operator==(const Contact&, const Contact&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Contact& c) {
  return os << c.fname << "|" << c.lname << "|" << c.company << "|" << c.phone_no << "|" << c.ext
            << "|" << (c.selected ? "Y" : "N") << "|" << c.address << "|" << c.city << "|"
            << c.state << "|" << c.zip;
}

inline testing::ScenarioOptions phone_options(files::Env* env = nullptr) {
  testing::ScenarioOptions options = testing::whole_desk();
  options.env = env;
  return options;
}

// The fields of the directory's table; `number_width` 12 for the earlier layout.
inline std::vector<table::FieldSpec> phone_layout(int number_width = 13) {
  return {{"FNAME", 'C', 15, 0},  {"LNAME", 'C', 15, 0},   {"PHONE_NO", 'C', number_width, 0},
          {"EXT", 'C', 4, 0},     {"COMPANY", 'C', 20, 0}, {"ADDRESS", 'C', 25, 0},
          {"CITY", 'C', 15, 0},   {"STATE", 'C', 2, 0},    {"ZIP", 'C', 5, 0},
          {"SELECTED", 'L', 1, 0}};
}

inline void put(table::Table& t, std::string_view field, const Value& v) {
  ASSERT_TRUE(t.put(field, v).ok()) << field;
}

// Writes phone.dbf (no index) in `dir` with these contacts.
inline void write_directory(const std::string& dir, const std::vector<Contact>& contacts,
                            int number_width = 13) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  const std::vector<table::FieldSpec> fields = phone_layout(number_width);
  ASSERT_TRUE(ws.create("phone", fields));
  table::Table& t = *ws.current();
  for (const Contact& c : contacts) {
    ASSERT_TRUE(t.append_blank());
    put(t, "FNAME", Value::character(c.fname));
    put(t, "LNAME", Value::character(c.lname));
    put(t, "COMPANY", Value::character(c.company));
    put(t, "PHONE_NO", Value::character(c.phone_no));
    put(t, "EXT", Value::character(c.ext));
    put(t, "SELECTED", Value::logical(c.selected));
    put(t, "ADDRESS", Value::character(c.address));
    put(t, "CITY", Value::character(c.city));
    put(t, "STATE", Value::character(c.state));
    put(t, "ZIP", Value::character(c.zip));
  }
  ws.close_all();
}

inline std::string text_of(const table::Table& t, std::string_view field) {
  return std::string(trim_right(t.get(field).text()));
}

// The contacts of phone.dbf in record order, those marked deleted left out; the number as
// stored (not trimmed).
inline std::vector<Contact> read_directory(const std::string& dir) {
  table::TableSettings settings;
  settings.deleted = true;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  std::vector<Contact> out;
  EXPECT_TRUE(ws.use("phone"));
  table::Table* t = ws.current();
  if (t == nullptr) return out;
  for (t->go_top(); !t->eof(); t->skip()) {
    out.push_back({text_of(*t, "FNAME"), text_of(*t, "LNAME"), text_of(*t, "COMPANY"),
                   t->get("PHONE_NO").text(), text_of(*t, "EXT"), t->get("SELECTED").as_bool(),
                   text_of(*t, "ADDRESS"), text_of(*t, "CITY"), text_of(*t, "STATE"),
                   text_of(*t, "ZIP")});
  }
  return out;
}

// A directory of the earlier layout (numbers 12 wide) for the one-time conversion, and its
// numbers before and after the conversion.
inline const std::vector<Contact> kEarlierDirectory = {
    {"Zoe", "Young", "Acme", "215-555-1234", "12", true},
    {"Al", "Baker", "", "800-555-0147", "", false},
};
inline const std::vector<std::string> kUnconvertedNumbers = {"215-555-1234", "800-555-0147"};
inline const std::vector<std::string> kConvertedNumbers = {" 215-555-1234", " 800-555-0147"};

class PhoneTest : public testing::ScenarioTest {
 protected:
  explicit PhoneTest(files::Env* env = nullptr) : ScenarioTest(phone_options(env)) {
    testing::start_desk(rt());
    rt().vars().set_public("PHONEHEAD", Value::character("PHONE LISTING"));
  }
  // Opens the directory as the main menu does (no arguments) and plays the keys.
  bool open_from_menu() {
    return run([](Runtime& r) { POPPHONE(r, false); });
  }
  std::string path(std::string_view name) const { return dir().path() + "/" + std::string(name); }
  bool file_exists(std::string_view name) const { return files::Env::posix().exists(path(name)); }
  std::vector<Contact> contacts() { return read_directory(dir().path()); }
  std::vector<std::string> numbers() {
    std::vector<std::string> out;
    for (const Contact& c : contacts()) out.push_back(c.phone_no);
    return out;
  }
  std::string shown() const {
    std::string out;
    for (int r = 0; r < 25; ++r) out += row(r) + "\n";
    return out;
  }
  // Some screen the run showed (through the snapshot key) holds `text`.
  bool snapped(std::string_view text) {
    for (const screen::Screen& s : snaps())
      for (int r = 0; r < 25; ++r)
        if (testing::row_text(s, r).find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace vortel::phone

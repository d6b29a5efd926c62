// The accessories opened by their hot keys over a field being typed: whatever they do with
// insert mode in their own fields, the interrupted field goes on in the mode it had.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/form.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/scenario.h"

namespace vortel {
namespace {

using runtime::OperationRef;
using runtime::Runtime;

struct Accessory {
  const char* name;
  std::vector<std::string_view> keys;  // from its hot key until it is closed again
};

TEST(DeskHotKeys, AnAccessoryGivesTheInterruptedFieldItsInsertModeBack) {
  const Accessory kCases[] = {
      {"phone directory", {"F7", "A", "Ins", "Esc", "Esc"}},
      {"calendar", {"F8", "Enter", "Ins", "Esc", "Esc"}},
      {"notepad", {"F4", "Ins", "Esc", "Y"}},
      {"help", {"F1", "F2", "Ins", "Esc"}},
  };
  for (const Accessory& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::Scenario sc(testing::whole_desk());
    Runtime& rt = sc.rt();
    testing::start_desk(rt);
    rt.hot_keys().bind(key::kF1, OperationRef("HELPDEV"));
    rt.hot_keys().bind(key::kF4, OperationRef("POPNOTE"));
    rt.hot_keys().bind(key::kF7, OperationRef("POPPHONE"));
    rt.hot_keys().bind(key::kF8, OperationRef("POPDATE"));
    rt.set().insert = false;
    rt.vars().set_public("MNAME", Value::character("ABCD    "));
    // The field is left in insert mode, the accessory runs, and a letter typed at the
    // field's start afterwards goes in front of what is there.
    sc.keys({"End", "Ins"});
    for (std::string_view k : c.keys) sc.keys({k});
    sc.keys({"Home", "Y", "Enter"});
    ASSERT_TRUE(sc.run([](Runtime& r) {
      runtime::Operation op(r, "NAMEFORM");
      ui::read_field(r, ui::FieldSpec(10, 10, ui::Target::variable("MNAME")));
    })) << sc.screen_text();
    EXPECT_EQ(rt.vars().find("MNAME")->text(), "YABCD   ");
    EXPECT_TRUE(rt.set().insert);
  }
}

TEST(DeskHotKeys, AnAccessoryGivesBackExactlyTheBindingOfEachKeyItTook) {
  const struct {
    const char* operation;
    int key;
    std::vector<std::string_view> keys;  // to close it again
  } kCases[] = {
      {"POPNOTE", key::kF4, {"Esc", "Y"}}, {"POPCALC", key::kF6, {"Esc"}},
      {"POPPHONE", key::kF7, {"Esc"}},     {"POPDATE", key::kF8, {"Esc"}},
      {"HELPDEV", key::kF1, {"Esc"}},
  };
  static constexpr runtime::OperationEntry kElsewhere[] = {
      {"ELSEWHERE", 0, 3, [](Runtime&, const runtime::Args&) { return Value::nil(); }}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.operation);
    testing::Scenario sc(testing::whole_desk());
    Runtime& rt = sc.rt();
    testing::start_desk(rt);
    rt.registry().add(kElsewhere);
    // Whatever the key was bound to comes back, as does a key that was bound to nothing.
    rt.hot_keys().bind(c.key, OperationRef("ELSEWHERE"));
    rt.hot_keys().unbind(key::kF9);
    rt.vars().set_public("NOTEKEY", Value::number(key::kF4));
    for (std::string_view k : c.keys) sc.keys({k});
    const std::array<Value, 3> by_hot_key{Value::character("NAMEFORM"), Value::number(1),
                                          Value::character("")};
    ASSERT_TRUE(sc.run([&](Runtime& r) { r.invoke(c.operation, by_hot_key); })) << sc.screen_text();
    const OperationRef* bound = rt.hot_keys().find(c.key);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->name(), "ELSEWHERE");
    EXPECT_EQ(rt.hot_keys().find(key::kF9), nullptr);
  }
}

}  // namespace
}  // namespace vortel

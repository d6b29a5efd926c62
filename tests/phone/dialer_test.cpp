// The modem dialer against a scripted Hayes modem: the number prepared for the line (long
// distance and outside-line prefixes, letters as their keypad digits, short numbers),
// numbers refused before the modem is touched, the modem switched off, a busy line, no
// carrier, the dialer's own time-out (only on replies, also across midnight), silence until
// the space bar, and the hang-up sent after every dialling attempt.
#include "phone/dialer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/devices/fake_serial_port.h"
#include "platform/devices/serial_port.h"
#include "platform/input/keys.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/scenario.h"

namespace vortel::phone {
namespace {

using devices::ModemAnswer;
using testing::whole_desk;

TEST(DialNumber, PrefixesLettersAndShortNumbersArePrepared) {
  struct Case {
    std::string_view stored, shown, dial;
  };
  const Case cases[] = {
      {" 555-555-0147", "1-555-555-0147", "15555550147"},
      {"    -555-0147", "555-0147", "5550147"},
      {"9555-555-0147", "9-1-555-555-0147", "9 ~ 15555550147"},
      {"1800-ABC-DEFG", "1800-ABC-DEFG", "18002223334"},
      {"9-555-0147", "9-555-0147", "9 ~ 5550147"},
      {"1800-PRS-TUVW", "1800-PRS-TUVW", "18007778889"},
      {" 212-555-01  ", "212-555-01", "21255501"},  // trimmed: 10 wide, no prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::optional<DialNumber> n = prepare_number(c.stored);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->shown, c.shown);
    EXPECT_EQ(n->dial, c.dial);
  }
  for (std::string_view bad : {"1800-abc-defg", "1800-QRS-1234", " 555-555-01Z7", "(555)555-0147",
                               " 555 555-0147", "", "    -   -    ", "555-\x1B[2J"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(prepare_number(bad).has_value());
  }
}

// A desk with the scripted modem on port 1, answering the dial command as the test says.
class Dial : public testing::Scenario {
 public:
  explicit Dial(double seconds_since_midnight = 10 * 3600)
      : Scenario(options(seconds_since_midnight)) {
    testing::start_desk(rt());
  }

  static testing::ScenarioOptions options(double seconds) {
    testing::ScenarioOptions o = whole_desk();
    o.seconds_since_midnight = seconds;
    return o;
  }

  devices::FakeSerialPort& modem() { return serial(1); }

  // Dials `number`; the keys answer the dialer's wait and its message. True when DIALER
  // returned (its result in `result`), false when the script ended while it waited.
  bool dial(std::string_view number, std::initializer_list<std::string_view> names = {}) {
    keys(names);
    return run([&](Runtime& r) { result = DIALER(r, number, 1); });
  }

  // Dials with keys that answer the message once the wait has ended by itself: pauses
  // for its passes (a pass takes one key, if any there are), then Enter.
  bool dial_acknowledged(std::string_view number) {
    keys(std::vector<int>(200, key::kNone));
    return dial(number, {"Enter"});
  }

  std::string screen() const { return screen_text(); }
  bool shows(std::string_view text) const { return screen_text().find(text) != std::string::npos; }

  std::optional<bool> result;
};

const std::vector<std::string> kDialledAndHungUp = {"ATDT15555550147", "ATH0"};

TEST(Dialer, RepliesEndTheWaitWithTheirMessageAndTheModemIsHungUp) {
  struct Case {
    std::string_view name;
    ModemAnswer answer;
    std::string_view message;
  };
  const Case cases[] = {
      {"busy", {{2, "BUSY"}}, "Number 1-555-555-0147 busy"},
      {"no carrier", {{1, "RINGING"}, {25, "NO CARRIER"}}, "No Answer - Modem Timed Out"},
      {"other replies for 30 seconds",
       {{10, "RINGING"}, {20, "RINGING"}, {29, "RINGING"}, {31, "RINGING"}},
       "No Answer - Dialer Timed Out"},
      {"escape bytes before busy",
       {{1, "\x1B[2J\x1B]0;title\x07"}, {2, "BUSY"}},
       "Number 1-555-555-0147 busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dial d;
    d.modem().answer("ATDT", c.answer);
    EXPECT_FALSE(d.dial(" 555-555-0147"));  // the script ends at the message
    EXPECT_TRUE(d.shows(c.message)) << d.screen();
    EXPECT_EQ(d.screen().find('\x1B'), std::string::npos);
    EXPECT_EQ(d.modem().commands(), kDialledAndHungUp);

    Dial acknowledged;
    acknowledged.modem().answer("ATDT", c.answer);
    acknowledged.rt().screen().set_colours("W/B");
    EXPECT_TRUE(acknowledged.dial_acknowledged(" 555-555-0147"));
    EXPECT_EQ(acknowledged.result, true);
    // The dialer's box stays for the caller to take away.
    EXPECT_EQ(acknowledged.row(20),
              "            │                Dialing 1-555-555-0147                │");
    EXPECT_EQ(acknowledged.row(21).substr(12),
              "│ Wait for ring, then pick up phone and press spacebar │");
    EXPECT_EQ(acknowledged.attr(20, 29), screen::parse_pair("*GR+/N", 0));
    EXPECT_EQ(acknowledged.attr(21, 14), screen::parse_pair("+GR/N", 0));
    EXPECT_EQ(acknowledged.rt().screen().colours(), screen::parse_colours("W/B"));
    EXPECT_EQ(acknowledged.modem().sent(), "ATDT15555550147\rATH0\r");
    EXPECT_EQ(acknowledged.modem().params(), devices::kParams1200_8N1);
  }
}

TEST(Dialer, PreparedNumbersGoOutOnTheLine) {
  struct Case {
    std::string_view stored, command;
  };
  const Case cases[] = {
      {" 555-555-0147", "ATDT15555550147"},
      {"    -555-0147", "ATDT5550147"},
      {"9555-555-0147", "ATDT9 ~ 15555550147"},
      {"1800-ABC-DEFG", "ATDT18002223334"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Dial d;
    d.modem().answer("ATDT", {{3, "BUSY"}});
    EXPECT_TRUE(d.dial_acknowledged(c.stored));
    EXPECT_EQ(d.modem().commands(), (std::vector<std::string>{std::string(c.command), "ATH0"}));
  }
}

TEST(Dialer, SilenceWaitsForTheSpaceBarWithoutATimeOut) {
  Dial d;
  d.modem().answer("ATDT", {});
  std::vector<int> pauses(120, key::kNone);  // a minute of passes with nothing heard
  d.keys(pauses);
  EXPECT_TRUE(d.dial(" 555-555-0147", {"Space"}));
  EXPECT_EQ(d.result, true);
  EXPECT_GE(d.clock().elapsed(), 60);
  EXPECT_EQ(d.modem().commands(), kDialledAndHungUp);
  EXPECT_FALSE(d.shows("Timed Out"));
}

TEST(Dialer, SpaceBarEndsTheWaitAtOnceAndOtherKeysAreDropped) {
  Dial d;
  d.modem().answer("ATDT", {{1, "RINGING"}, {2, "RINGING"}, {3, "BUSY"}});
  EXPECT_TRUE(d.dial(" 555-555-0147", {"a", "Esc", "Space"}));
  EXPECT_EQ(d.result, true);
  EXPECT_EQ(d.modem().commands(), kDialledAndHungUp);
  EXPECT_FALSE(d.shows("busy")) << d.screen();
}

TEST(Dialer, TheThirtySecondsCountAcrossMidnight) {
  Dial d(24 * 3600 - 10);
  d.modem().answer("ATDT", {{10, "RINGING"}, {20, "RINGING"}, {31, "RINGING"}});
  EXPECT_FALSE(d.dial(" 555-555-0147"));
  EXPECT_TRUE(d.shows("No Answer - Dialer Timed Out")) << d.screen();
  EXPECT_GE(d.clock().elapsed(), 31);
  EXPECT_LT(d.clock().elapsed(), 33);
}

TEST(Dialer, AnAnswerCutByAPauseIsStillFound) {
  Dial d;
  d.modem().answer("ATDT", {});
  d.modem().arrive("\r\nBU", 1);
  d.modem().arrive("SY\r\n", 2);
  EXPECT_FALSE(d.dial(" 555-555-0147"));
  EXPECT_TRUE(d.shows("Number 1-555-555-0147 busy")) << d.screen();
}

TEST(Dialer, InvalidNumbersAndAModemThatIsOffNeverTouchTheModem) {
  for (std::string_view bad : {"1800-abc-defg", "1800-QRS-1234", " 555-555-01Z7"}) {
    SCOPED_TRACE(bad);
    Dial d;
    EXPECT_TRUE(d.dial(bad, {"Enter"}));
    EXPECT_EQ(d.result, false);
    Dial shown;
    EXPECT_FALSE(shown.dial(bad));
    EXPECT_TRUE(shown.shows("Invalid phone number")) << shown.screen();
    EXPECT_EQ(d.modem().inits(), 0);
    EXPECT_EQ(d.modem().sent(), "");
  }
  Dial off;
  off.modem().set_dsr(false);
  EXPECT_FALSE(off.dial(" 555-555-0147"));
  EXPECT_TRUE(off.shows("Modem is not on")) << off.screen();
  EXPECT_FALSE(off.shows("Dialing")) << off.screen();
  EXPECT_EQ(off.modem().inits(), 0);
  EXPECT_EQ(off.modem().sent(), "");
}

TEST(Dialer, TheModemIsHungUpWhenTheDialerIsLeftWhileItWaits) {
  Dial d;
  d.modem().answer("ATDT", {{1, "BUSY"}});
  EXPECT_FALSE(d.dial(" 555-555-0147"));  // the script ends at the message
  EXPECT_EQ(d.modem().commands(), kDialledAndHungUp);
}

TEST(Dialer, ACharacterThatCannotBeSentEndsTheCommand) {
  Dial d;
  d.modem().set_cts(false);
  d.keys(std::vector<int>{key::kNone, key::kNone});
  EXPECT_TRUE(d.dial(" 555-555-0147", {"Space"}));
  EXPECT_EQ(d.result, true);
  EXPECT_EQ(d.modem().sent(), "");
  EXPECT_EQ(d.modem().inits(), 2);  // the dial command and the hang-up were both tried
}

TEST(Dialer, SerialOperationsByName) {
  Dial d;
  runtime::Runtime& rt = d.rt();
  d.modem().arrive(std::string(100, 'x'));
  const Value first = rt.invoke("MODEMRCV", std::vector<Value>{Value::number(1)});
  EXPECT_EQ(first.text(), std::string(kReceiveBuffer, 'x'));
  EXPECT_TRUE(first.is_data());
  EXPECT_EQ(rt.invoke("MODEMRCV", std::vector<Value>{Value::number(1)}).text(),
            std::string(36, 'x'));
  EXPECT_EQ(rt.invoke("MODEMRCV", std::vector<Value>{Value::number(1)}).text(), "");
  EXPECT_EQ(rt.invoke("DSR", std::vector<Value>{Value::number(1)}), Value::logical(true));
  rt.invoke("MODEMCMD", std::vector<Value>{Value::character("AT\r"), Value::number(1)});
  EXPECT_EQ(d.modem().commands(), std::vector<std::string>{"AT"});
  d.modem().set_dsr(false);
  EXPECT_EQ(rt.invoke("DSR", std::vector<Value>{Value::number(1)}), Value::logical(false));
}

}  // namespace
}  // namespace vortel::phone

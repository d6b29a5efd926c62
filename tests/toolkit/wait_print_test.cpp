// The wait box and the printer-ready prompt.
#include <gtest/gtest.h>

#include "platform/input/keys.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/dialogs.h"

namespace vortel::toolkit {
namespace {

using devices::Tone;

// --- WAITON and WAITOFF -------------------------------------------------------------------

TEST_F(ToolkitTest, WaitoffBeforeAnyWaitonDoesNothing) {
  // The snapshot holds the colours and cursor position as well as the cells, so one comparison
  // shows that nothing was touched.
  const ScreenSnapshot before = snapshot();
  WAITOFF(rt());
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(tones().empty());
}

TEST_F(ToolkitTest, WaitBoxOpensWithARisingChirpAndClosesWithAFallingOne) {
  // Colours of the caller's own, set before the snapshot, so that the checks after WAITON can tell
  // whether the box put them back.
  scr().set_colours("W/B,N/W");
  const ScreenSnapshot before = snapshot();
  WAITON(rt());
  // "Now printing... please wait" is 27 long: WAIT_LEFT = 23.5, WAIT_RIGHT = 55.5.
  EXPECT_EQ(cells(11, 23, 33), "╔═══════════════════════════════╗");
  // The box is the message plus six columns: a border and two blanks on each side, so 27 + 6 = 33,
  // from column 23 to 55.
  EXPECT_EQ(cells(12, 23, 33), "║  Now printing... please wait  ║");
  EXPECT_EQ(cells(13, 23, 33), "╚═══════════════════════════════╝");
  EXPECT_EQ(attr(11, 23), 0x0E);
  EXPECT_EQ(attr(12, 26), 0x8E);  // blinking
  // The shadow falls one row below the box and two columns to its right. Row 14 is therefore dark
  // from column 25 to 57, and column 24 keeps the fill.
  EXPECT_EQ(attr(12, 56), 0x08);  // shadow
  EXPECT_EQ(attr(14, 57), 0x08);
  EXPECT_EQ(attr(14, 25), 0x08);
  EXPECT_EQ(attr(14, 24), kFilledAttr);
  EXPECT_EQ(tones(), (std::vector<Tone>{{800, 1}, {1600, 1}}));
  // The caller goes on in its own colours and cursor position.
  EXPECT_EQ(scr().colour_text(), before.colours);
  EXPECT_EQ(scr().row(), before.cursor_row);
  EXPECT_EQ(scr().col(), before.cursor_col);

  WAITOFF(rt());
  EXPECT_EQ(snapshot(), before);
  // The log is not cleared between the calls, so the opening pair is still there, followed by the
  // same two tones in reverse order.
  EXPECT_EQ(tones(), (std::vector<Tone>{{800, 1}, {1600, 1}, {1600, 1}, {800, 1}}));
}

TEST_F(ToolkitTest, WaitBoxWithItsOwnMessage) {
  const ScreenSnapshot before = snapshot();
  WAITON(rt(), "Searching");
  // 9 long: WAIT_LEFT = 32.5, the text at column 35.
  EXPECT_EQ(cells(12, 32, 15), "║  Searching  ║");
  // On the terminal at once: the work it waits on shows nothing until it ends.
  EXPECT_TRUE(was_shown(12, 35, "Searching"));
  WAITOFF(rt());
  EXPECT_EQ(snapshot(), before);
}

// --- PRINTOK ----------------------------------------------------------------------------

devices::CapturedPrintDevice& device(runtime::Runtime& rt) {
  // The cast is to a reference, so a printer on another kind of device throws std::bad_cast here
  // instead of giving a null pointer.
  return dynamic_cast<devices::CapturedPrintDevice&>(rt.printer().device());
}

TEST_F(ToolkitTest, PrintokWithTheReadyPrinterRoutesOutput) {
  const ScreenSnapshot before = snapshot();
  EXPECT_TRUE(PRINTOK(rt()));
  EXPECT_TRUE(rt().routed_to_printer());
  EXPECT_FALSE(rt().echoing_to_printer());
  // Undone by hand, so that the next call starts with neither route on and its two checks show
  // what kLines alone switches.
  rt().route_to_printer(false);

  EXPECT_TRUE(PRINTOK(rt(), PrintOutput::kLines));
  EXPECT_FALSE(rt().routed_to_printer());
  EXPECT_TRUE(rt().echoing_to_printer());
  rt().echo_to_printer(false);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(tones().empty());
}

TEST_F(ToolkitTest, PrintokPromptWhileThePrinterIsOff) {
  device(rt()).set_ready(false);
  // No key is queued, so the run ends with the prompt still waiting and gives false. The box is
  // left on the screen for the checks below.
  EXPECT_FALSE(run([](runtime::Runtime& rt) { PRINTOK(rt); }));
  std::string top = "╔";
  for (int i = 0; i < 46; ++i) top += "═";
  // 46 bars and two corners make 48 columns, 16 to 63. The shadow reaches two columns further,
  // hence the check at column 65.
  EXPECT_EQ(cells(10, 16, 48), top + "╗");
  EXPECT_EQ(cells(11, 17, 45), "Please turn your printer on and press any key");
  EXPECT_EQ(cells(12, 18, 43), "Press Esc key to abort this print operation");
  EXPECT_EQ(attr(11, 17), 0x5F);
  EXPECT_EQ(attr(14, 65), 0x08);
  EXPECT_EQ(tones(), (std::vector<Tone>{{660, 1}, {660, 1}}));
}

TEST_F(ToolkitTest, PrintokGivesUpOnEsc) {
  device(rt()).set_ready(false);
  const ScreenSnapshot before = snapshot();
  // The "x" answers the first prompt, but the printer is still off, so PRINTOK asks again. Esc
  // answers the second prompt and ends it.
  keys({"x", "Esc"});
  bool ok = true;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { ok = PRINTOK(rt); }));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(rt().routed_to_printer());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(tones().size(), 4u);  // two tones before each of the two keys
}

TEST_F(ToolkitTest, PrintokAfterEscWithThePrinterOffGivesUpAtOnce) {
  device(rt()).set_ready(false);
  keys({"Esc", "x"});
  // Esc is read here, before PRINTOK is called. PRINTOK then gives up without a prompt or a tone
  // and leaves the queued "x" unread.
  ASSERT_EQ(rt().inkey(0.0), key::kEsc);
  const ScreenSnapshot before = snapshot();
  EXPECT_FALSE(PRINTOK(rt()));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(tones().empty());
  EXPECT_EQ(terminal().keys_left(), 1u);
}

// Has the form of a registered operation so that a hot key can run it. It ignores its arguments
// and has no result to give.
Value switch_printer_on(runtime::Runtime& rt, const runtime::Args&) {
  device(rt).set_ready(true);
  return Value::nil();
}
constexpr runtime::OperationEntry kPrinterOn[] = {{"PRINTERON", 0, 3, switch_printer_on}};

TEST_F(ToolkitTest, PrintokGoesOnOnceThePrinterIsOn) {
  // The user switches the printer on from a hot key while the prompt waits.
  rt().registry().add(kPrinterOn);
  rt().hot_keys().bind(key::kF2, runtime::OperationRef("PRINTERON"));
  device(rt()).set_ready(false);
  const ScreenSnapshot before = snapshot();
  // F2 runs PRINTERON through the hot key while the prompt is up. Enter then answers the prompt,
  // and by that time the device is ready.
  keys({"F2", "Enter"});
  bool ok = false;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { ok = PRINTOK(rt, PrintOutput::kLines); }));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(rt().echoing_to_printer());
  EXPECT_EQ(snapshot(), before);
  rt().echo_to_printer(false);
}

}  // namespace
}  // namespace vortel::toolkit

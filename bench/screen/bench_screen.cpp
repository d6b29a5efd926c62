// Paints frames into a pseudo-terminal through the curses terminal and reports, per frame,
// the bytes the terminal received and the time show() took.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/screen/screen.h"
#include "platform/term/curses/curses_terminal.h"
#include "tests/platform/term/pty.h"

namespace {

using vortel::screen::Screen;

// Averages over all frames of one measure() call. One slow or large frame is spread over the rest
// and does not show by itself.
struct Figures {
  double bytes_per_frame;
  double microseconds_per_frame;
};

// Calls `change` before each of `frames` shows; counts what reached the terminal.
Figures measure(vortel::term::Terminal& terminal, vortel::testing::Pty& pty, Screen& screen,
                int frames, const std::function<void(Screen&, int)>& change) {
  std::size_t bytes = 0;
  std::chrono::steady_clock::duration spent{};
  for (int i = 0; i < frames; ++i) {
    // The change to the screen is made before the clock starts, so the time is that of show()
    // alone.
    change(screen, i);
    auto start = std::chrono::steady_clock::now();
    terminal.show(screen);
    spent += std::chrono::steady_clock::now() - start;
    // Collected after every show and outside the timed span, so that bytes are credited to the run
    // that caused them and do not pile up in the pseudo-terminal.
    bytes += pty.output().size();
  }
  return {static_cast<double>(bytes) / frames,
          std::chrono::duration<double, std::micro>(spent).count() / frames};
}

void report(const char* what, int frames, Figures f) {
  std::printf("%-44s %6d frames %9.0f bytes/frame %9.1f us/frame\n", what, frames,
              f.bytes_per_frame, f.microseconds_per_frame);
}

}  // namespace

int main() {
  vortel::testing::Pty pty(25, 80);
  // The terminal's input and output are both the slave end of this pair. Its type is named here
  // and not taken from the environment, so the byte counts do not depend on where the program is
  // started.
  auto terminal =
      vortel::term::open_curses_terminal({pty.slave(), pty.slave(), "xterm-256color", false});
  Screen screen;
  // The first show and what it sent are taken out before measuring, so the start of the terminal
  // does not count towards the first report.
  terminal->show(screen);
  pty.output();

  constexpr int kWhole = 300;
  report("whole screen, every cell and colour changes", kWhole,
         measure(*terminal, pty, screen, kWhole, [](Screen& s, int frame) {
           // Adding the frame number moves every cell on by one in both character and colour: the
           // top left cell is 33 with colour 0 in frame 0, then 34 with colour 1. Characters stay
           // within 33 to 232 and colours within 0 to 127.
           for (int r = 0; r < vortel::screen::kRows; ++r)
             for (int c = 0; c < vortel::screen::kColumns; ++c)
               s.put(r, c, static_cast<std::uint8_t>(33 + (r + c + frame) % 200),
                     static_cast<std::uint8_t>((r * 7 + c + frame) % 128));
         }));

  constexpr int kText = 300;
  report("whole screen, new text in one colour", kText,
         measure(*terminal, pty, screen, kText, [](Screen& s, int frame) {
           // A row holds one letter 80 times and takes the next letter in each frame, so every
           // cell has new text while the colour stays put.
           s.set_colours("W/B");
           for (int r = 0; r < vortel::screen::kRows; ++r)
             s.say(r, 0, std::string(80, static_cast<char>('A' + (r + frame) % 26)));
         }));

  constexpr int kDialog = 1000;
  // Taken after the text run, so its last frame is what lies under the dialog. The saved area,
  // rows 19 to 23 and columns 10 to 70, reaches one row and two columns beyond the box, and the
  // restore must name the same corners.
  std::string under = screen.save(19, 10, 23, 70);
  report("a dialog box opened and closed (5 x 61)", kDialog,
         measure(*terminal, pty, screen, kDialog, [&](Screen& s, int frame) {
           // Even frames open the box and odd ones put the old text back, so the figure is the
           // average of an opening and a closing, 500 of each.
           if (frame % 2 == 0) {
             s.set_colours("W/RB");
             s.box(19, 10, 22, 68, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 ");
             s.say(20, 20, "Do you want to save the changes? Y/N");
           } else {
             s.restore(19, 10, 23, 70, under);
           }
         }));

  constexpr int kCell = 5000;
  report("one cell changes", kCell,
         measure(*terminal, pty, screen, kCell, [](Screen& s, int frame) {
           // The digit moves on with every frame, 9 going back to 0, so two frames in a row never
           // show the same one.
           s.put(12, 40, static_cast<std::uint8_t>('0' + frame % 10), 0x1E);
         }));

  // What show() costs when the screen is the same as last time, a base to read the other lines
  // against.
  report("nothing changes", kCell, measure(*terminal, pty, screen, kCell, [](Screen&, int) {}));
  return 0;
}

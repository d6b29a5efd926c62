// The desk's entry point: the run-time on the real terminal with every module installed,
// then VORTEL until the user leaves. A failure of the platform ends the program with its
// text on the screen's top row and again on standard error, exit status 1. Every file is
// closed and the terminal is given back on every way out; the curses terminal gives it
// back on fatal signals too.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/modules.h"
#include "calendar/reminders_ahead.h"
#include "platform/core/code_page.h"
#include "platform/core/cp437.h"
#include "platform/runtime/runtime.h"
#include "platform/term/curses/curses_terminal.h"
#include "shell/top_level.h"

namespace {

using vortel::runtime::Runtime;

// Runs the desk on the terminal; the terminal is given back when the run-time goes, before
// this returns. `failure` receives the text to print afterwards.
int run(std::unique_ptr<vortel::term::Terminal> terminal, std::string& failure) {
  vortel::runtime::Platform platform;
  platform.terminal = std::move(terminal);
  Runtime rt(std::move(platform));
  vortel::app::install_all(rt.registry());
  // VORTEL_REMIND_MINUTES: how far ahead appointments of today are announced (0: never).
  vortel::calendar::start_reminders_ahead(rt);
  // VORTEL_ENCODING: the code page of every table's text, whatever its mark says.
  if (const char* encoding = std::getenv("VORTEL_ENCODING"); encoding != nullptr && *encoding) {
    const vortel::CodePage* cp = vortel::CodePage::named(encoding);
    if (cp == nullptr) {
      failure = std::string("vortel: VORTEL_ENCODING names the code page \"") + encoding +
                "\", which is not known (437, 850, 852, 865, 866, 1250 to 1254, UTF-8)";
      return 1;
    }
    rt.set().table.encoding = cp;
  }
  try {
    vortel::shell::DeskEnd end = vortel::shell::run_desk(rt);
    failure = std::move(end.failure);
    return end.exit_status;
  } catch (const std::exception& e) {
    failure = std::string("vortel: ") + e.what();
  } catch (...) {
    failure = "vortel: unexpected failure";
  }
  try {
    rt.tables().close_all();
  } catch (const std::exception& e) {
    failure += std::string("\nvortel: ") + e.what();
  }
  return 1;
}

// The failure's text as the screen shows it (its bytes are the screen's, code page 437):
// every byte through its glyph, so that a name holding control bytes cannot steer the
// terminal; only the line ends stay.
std::string for_standard_error(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    out += vortel::cp437::to_utf8(std::string_view(text).substr(from, nl - from));
    if (nl == std::string::npos) return out;
    out += '\n';
    from = nl + 1;
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  std::string failure;
  int status = 1;
  try {
    status = run(vortel::term::open_curses_terminal(), failure);
  } catch (const std::exception& e) {
    failure = std::string("vortel: ") + e.what();
  }
  if (!failure.empty()) std::fprintf(stderr, "%s\n", for_standard_error(failure).c_str());
  return status;
}

#include "datafiles/record_search.h"

#include <string>

#include "datafiles/listing.h"
#include "datafiles/session.h"
#include "platform/core/text.h"
#include "platform/expr/eval_context.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "shell/headings.h"
#include "shell/record_editor.h"
#include "shell/state.h"
#include "toolkit/dialogs.h"

namespace vortel::datafiles {
namespace {

constexpr std::string_view kListColours = "W/B,I";
constexpr std::string_view kAddTitle = "Update File";
constexpr double kNothingFoundSeconds = 2;

// Puts the query's filter on the table and goes to its first selected record. False when
// the filter cannot be read against this table's fields (a query stored for a table that
// has changed since): the table is then left without a filter.
bool apply_filter(Runtime& rt, table::Table& t, const std::string& filter) {
  bool usable = true;
  rt.guarded([&] {
    try {
      t.set_filter(filter);
      t.go_top();
    } catch (const expr::EvalError&) {
      usable = false;
      t.set_filter("");
      t.go_top();
    }
  });
  return usable;
}

void back_to_catalogue(Runtime& rt) {
  QuerySession& session = query_session(rt);
  rt.guarded([&] {
    rt.tables().select(session.catalogue_area);
    rt.screen().set_colours(kListColours);
    if (table::Table* catalogue = rt.tables().current()) catalogue->go_top();
  });
}

// The record editor for a table without records, titled for adding; the screen and the
// title come back as they were. While the setup forbids changes the editor could add
// nothing, so the user is told how to allow them instead of being offered to add.
void offer_to_add(Runtime& rt) {
  if (!rt.vars().get(shell::vars::UPDATFLG)) {
    shell::ERROR(rt, kAddingSwitchedOff);
    return;
  }
  if (!toolkit::YES_NO(rt, kOfferAdd)) return;
  screen::Screen& s = rt.screen();
  const std::string whole = s.save();
  const std::string title = rt.vars().get(shell::vars::TITLE);
  shell::MEMED(rt, kAddTitle);
  rt.vars().assign(shell::vars::TITLE, title);
  s.restore(whole);
}

}  // namespace

bool search_records(Runtime& rt) {
  QuerySession& session = query_session(rt);
  rt.guarded([&] { rt.tables().select(session.data_area); });
  toolkit::WAITON(rt, kSearching);
  table::Table& t = rt.current_table();
  const std::string filter(trim(rt.vars().get(shell::vars::MFILTER)));
  if (!apply_filter(rt, t, filter)) {
    shell::ERROR(rt, kUnusableQuery);
    toolkit::WAITOFF(rt);
    back_to_catalogue(rt);
    return false;
  }
  if (!t.eof()) return true;

  rt.tone(400, 1);
  rt.tone(400, 1);
  screen::Screen& s = rt.screen();
  s.set_colours("+GR/N");
  s.say(12, 24, kNothingFound);
  rt.guarded([&] { t.set_filter(""); });
  rt.inkey(kNothingFoundSeconds);
  toolkit::WAITOFF(rt);
  if (filter.empty()) offer_to_add(rt);
  back_to_catalogue(rt);
  return false;
}

void print_or_browse(Runtime& rt) {
  rt.screen().blank(6, 0, screen::kRows - 1, screen::kColumns - 1);
  if (toolkit::YES_NO(rt, kAskPrint, "", "", ""))
    print_listing(rt, choose_fields(rt));
  else
    shell::MEMED(rt, rt.vars().get(shell::vars::TITLE));
}

}  // namespace vortel::datafiles

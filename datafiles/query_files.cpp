/*
 * Runs the query option from the list of tables to the records found. QUERYFILES opens the chosen
 * table and calls JSETFILT, which opens the catalogue beside it and lets choose_query browse the
 * stored queries; if one is applied, the records are printed or browsed. During the browse,
 * QUERYBROW is called by name for the keys and reaches the catalogue through the query session,
 * which holds the two work area numbers. CURFILE and MFILTER carry the table name and the filter
 * between the steps, so CURFILE must be set before JSETFILT runs.
 */
#include "datafiles/query_files.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/query_builder.h"
#include "datafiles/record_search.h"
#include "datafiles/session.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/work_files.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/ui/browser.h"
#include "platform/ui/memo_editor.h"
#include "platform/ui/one_key.h"
#include "platform/ui/picker.h"
#include "shell/headings.h"
#include "shell/state.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/pop_up.h"

namespace vortel::datafiles {
namespace {

using runtime::Operation;
using runtime::OperationRef;

constexpr std::string_view kTitle = "Query a File";
constexpr std::string_view kPattern = "*.dbf";
constexpr std::string_view kChooseHint = "Highlight your choice and press <enter>";
constexpr std::string_view kExitHint = "         Press <ESC> to exit";
constexpr ui::Rect kFileList{7, 34, 18, 46};

constexpr std::string_view kInitializing = "Initializing query file... please wait";
constexpr int kHintRow = 22, kHintColumn = 9;
constexpr std::string_view kAskDelete = "Delete this query (Y/N)";
constexpr std::string_view kDeleteHint =
    "To DELETE highlight the DESCRIPTION and press the minus sign";
constexpr std::string_view kListColours = "W/B,I";
// Double sides, single top and bottom, blank fill.
constexpr std::string_view kListBox = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA ";
constexpr ui::Rect kQueryList{8, 15, 19, 64};
constexpr std::string_view kListHeading = "                QUERY DESCRIPTION";
constexpr std::string_view kHeadingSeparator = "\xC4";
constexpr std::string_view kColumnSeparator = "\xB3";
constexpr int kMessageRow = 6;
constexpr int kMessageColumn = 14;

constexpr std::string_view kArrows = "\x18\x19";
constexpr std::string_view kEnterSymbol = "\x11\xC4\xD9";

constexpr std::string_view kCriteriaTitle = "Query Criteria";
constexpr std::string_view kCriteriaExit = "Press Esc to exit";
constexpr ui::Rect kCriteriaWindow{8, 26, 16, 53};

// Clears from the given row to the bottom; callers pass 6 to keep the heading above.
void clear_rows(Runtime& rt, int from) {
  rt.screen().blank(from, 0, screen::kRows - 1, screen::kColumns - 1);
}

// The tables of the data directory, by name.
std::vector<std::string> list_tables(Runtime& rt) {
  files::DosFiles dos(rt.env(), rt.tables().directory());
  auto found = dos.list(kPattern);
  if (!found) rt.fail(found.error().describe());
  std::vector<std::string> names;
  // The work tables (a pack's new table, say, that a stopped desk left) are no tables of
  // the user's.
  for (const files::FileInfo& f : *found)
    if (!files::is_work_table_file(f.name)) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The tables counted when the option started that are still there: the list never grows
// while the option runs, and a table removed meanwhile leaves it.
std::vector<std::string> tables_still_there(Runtime& rt, const std::set<std::string>& counted) {
  std::vector<std::string> names;
  // The directory is read again on each call, and the names keep its sorted order.
  for (std::string& name : list_tables(rt))
    if (counted.count(name) != 0) names.push_back(std::move(name));
  return names;
}

void draw_file_list(Runtime& rt) {
  screen::Screen& s = rt.screen();
  clear_rows(rt, 6);
  // The frame lies one cell outside kFileList, rows 7 to 18 and columns 34 to 46.
  s.frame(6, 33, 19, 47, screen::Frame::kSingle);
  rt.say(21, 22, kChooseHint);
  rt.say(22, 22, kExitHint);
  s.set_cursor_shape(screen::kHiddenCursor);
}

// Leaves the entry colours set, so a caller that goes on with the query list must set kListColours
// again afterwards.
void draw_key_legend(Runtime& rt, const screen::ColourSetting& entry_colours) {
  screen::Screen& s = rt.screen();
  s.set_colours("I");
  s.say(kHintRow, kHintColumn, kDeleteHint);
  s.say(24, 2, kArrows);
  s.say(24, 13, "F9");
  s.say(24, 33, "F10");
  s.say(24, 50, kEnterSymbol);
  s.say(24, 70, "Esc");
  s.set_colours(entry_colours);
  s.say(24, 5, "move");
  s.say(24, 16, "view criteria");
  s.say(24, 37, "new query");
  s.say(24, 54, "select query");
  s.say(24, 74, "exit");
}

// Fails when the session has no open catalogue, as when a callback is called by name outside
// JSETFILT.
table::Table& catalogue_table(Runtime& rt) {
  table::Table* t = rt.tables().area(query_session(rt).catalogue_area);
  if (t == nullptr) rt.fail("The query file is not open");
  return *t;
}

// F9: the highlighted query's criteria in words, read only, until Esc.
void view_criteria(Runtime& rt, table::Table& catalogue) {
  screen::Screen& s = rt.screen();
  // Wider and lower than the box, to take in its shadow.
  const std::string under = s.save(7, 25, 18, 56);
  const screen::ColourSetting colours = s.colours();
  s.set_colours("W/R");
  toolkit::EXBOX(rt, 7, 25, 17, 54, 4, 0, "", true);
  s.say(7, 33, kCriteriaTitle);
  s.say(17, 31, kCriteriaExit);
  // At the end of the table there is no record to read, so an empty list shows an empty window.
  const std::string words = catalogue.eof() ? std::string() : read_query(rt, catalogue).words;
  ui::MemoSpec desc;
  desc.window = kCriteriaWindow;
  desc.editable = false;
  desc.callback = OperationRef("QUERYVIEW");
  ui::edit_memo(rt, words, desc);
  s.set_colours(colours);
  s.restore(7, 25, 18, 56, under);
}

// F10: a new query built for the data table; the list starts again from its top.
void build_query(Runtime& rt, table::Table& catalogue) {
  screen::Screen& s = rt.screen();
  // The builder clears the whole screen, so all of it is saved.
  const std::string whole = s.save();
  rt.guarded([&] { rt.tables().select(query_session(rt).data_area); });
  NEWQUERY(rt);
  s.restore(whole);
  // Keys typed ahead in the builder must not act on the query list.
  rt.clear_keys();
  // NEWQUERY leaves the catalogue current on its new record, and the list is to begin at the top.
  rt.guarded([&] { catalogue.go_top(); });
}

// The query list, until a query is applied (true) or the user leaves it (false).
bool choose_query(Runtime& rt, const screen::ColourSetting& entry_colours) {
  screen::Screen& s = rt.screen();
  ui::BrowseSpec desc;
  desc.rect = kQueryList;
  desc.columns.push_back({std::string(kDescripField), std::string(kListHeading), {}});
  desc.heading_separator = kHeadingSeparator;
  desc.column_separator = kColumnSeparator;
  desc.callback = OperationRef("QUERYBROW");
  for (;;) {
    // Removes the wrong-table message of an earlier round.
    s.erase_to_end_of_line(kMessageRow, 1);
    // QUERYBROW stops the browse for both Esc and Enter; the key returned tells leaving from
    // selecting.
    if (ui::browse(rt, desc) == key::kEsc) return false;
    table::Table& catalogue = catalogue_table(rt);
    if (catalogue.eof()) continue;  // an empty list: there is no query to select
    const Query query = read_query(rt, catalogue);
    // print_listing later takes its filter from this variable.
    rt.vars().assign(shell::vars::MFILTER, query.filter);
    // A query names the fields of the table it was built on, so it is applied only when its stored
    // file name equals CURFILE. Otherwise the message stays until a key is pressed and the list
    // returns.
    if (rt.vars().get(shell::vars::CURFILE) != query.file_name) {
      rt.terminal().bell();
      s.say(kMessageRow, kMessageColumn, kWrongTable);
      rt.wait_key();
      continue;
    }
    if (search_records(rt)) return true;
    // A notice of the search (row 23) takes the key legend's row with it.
    draw_key_legend(rt, entry_colours);
    s.set_colours(kListColours);
  }
}

}  // namespace

void QUERYFILES(Runtime& rt) {
  Operation op(rt, "QUERYFILES");
  // Taken once, before the loop; each later round shows only names from this set.
  const std::vector<std::string> counted = list_tables(rt);
  const std::set<std::string> counted_set(counted.begin(), counted.end());
  for (;;) {
    // Title and heading are set again on every round, because the previous choice may have used
    // the whole screen.
    rt.vars().assign(shell::vars::TITLE, std::string(kTitle));
    shell::SCRHEAD(rt);
    clear_rows(rt, 6);
    const std::vector<std::string> names = tables_still_there(rt, counted_set);
    if (names.empty()) {
      shell::ERROR(rt, kNoTables);
      return;
    }
    draw_file_list(rt);
    const int choice = ui::pick(rt, kFileList, names);
    if (choice == 0) return;
    const std::string& name = names[static_cast<std::size_t>(choice - 1)];
    // Checked before CURFILE is set and before the open tables are closed, so a refused name
    // changes nothing.
    if (name.size() > static_cast<std::size_t>(kFileNameWidth)) {
      shell::ERROR(rt, kNameTooLong);
      continue;
    }
    // Both the query list and the builder read this name: one to match stored queries, the other
    // to store a new one.
    rt.vars().assign(shell::vars::CURFILE, catalogue_name(name));
    rt.guarded([&] { rt.tables().close_all(); });
    // A table that cannot be opened (its memo file missing, no right to read it, "Retry?"
    // answered N) or a failure while it is listed or printed ends only that choice: the
    // list of tables comes back.
    toolkit::run_action(rt, [&] {
      if (!rt.use(name)) {
        shell::ERROR(rt, kTableInUse);
        return;
      }
      // Records another program appended and never counted are kept, unseen: said once.
      if (const std::uint32_t kept = rt.current_table().uncounted())
        shell::ERROR(rt, std::to_string(kept) +
                             " records past the count kept: no adding till recovered");
      if (JSETFILT(rt)) print_or_browse(rt);
    });
    // A separate action, so that the table is closed even when the choice above failed, and a
    // failure in closing also returns to the list.
    toolkit::run_action(rt, [&] { rt.guarded([&] { rt.tables().close(); }); });
  }
}

// Opens the catalogue for one choice of query and puts back colours, cursor, work area and session
// at the end. True only when a query was applied.
bool JSETFILT(Runtime& rt) {
  Operation op(rt, "JSETFILT");
  screen::Screen& s = rt.screen();
  const int cursor_row = s.row();
  const int cursor_col = s.col();
  const int cursor_top = toolkit::CURS_TOP(rt);
  const int cursor_bottom = toolkit::CURS_BOT(rt);
  const screen::ColourSetting entry_colours = s.colours();
  QuerySession& session = query_session(rt);
  // The session is shared by the whole module; the copy lets a call made inside another hand the
  // outer one its areas back.
  const QuerySession outer = session;
  // Taken before the catalogue is opened, while the data table is still the selected area.
  session.data_area = rt.tables().selected();
  session.catalogue_area = 0;

  rt.set().scoreboard = false;
  toolkit::hide_cursor(rt);
  clear_rows(rt, 6);
  toolkit::WAITON(rt, kInitializing);
  bool wait_box_open = true;
  if (!catalogue_exists(rt)) {
    create_catalogue(rt);
    toolkit::WAITOFF(rt);
    wait_box_open = false;
  }

  bool applied = false;
  // The user may have picked the catalogue itself as the table to query. It is then open already,
  // and is refused instead of being opened a second time.
  const bool chosen_is_catalogue = rt.tables().area_of(kCatalogueFile) != 0;
  // Area 0 stands for no catalogue, both here and when the areas are closed below.
  session.catalogue_area = chosen_is_catalogue ? 0 : open_catalogue(rt);
  if (session.catalogue_area == 0) {
    if (wait_box_open) toolkit::WAITOFF(rt);
    shell::ERROR(rt, chosen_is_catalogue ? kCatalogueChosen : kCatalogueInUse);
  } else {
    tidy_catalogue(rt, catalogue_table(rt));
    draw_key_legend(rt, entry_colours);
    // Must follow the key legend, which ends in the entry colours.
    s.set_colours(kListColours);
    // The box lies one cell outside kQueryList, rows 8 to 19 and columns 15 to 64.
    s.box(7, 14, 20, 65, kListBox);
    applied = choose_query(rt, entry_colours);
  }

  s.set_colours(entry_colours);
  // The catalogue is closed first and the data area selected after it, because QUERYFILES goes on
  // with the current table, both to print or browse and to close it.
  if (session.catalogue_area != 0) rt.guarded([&] { rt.tables().close(session.catalogue_area); });
  rt.guarded([&] { rt.tables().select(session.data_area); });
  toolkit::NEWCURS(rt, cursor_top, cursor_bottom);
  s.move_to(cursor_row, cursor_col);
  session = outer;
  return applied;
}

ui::BrowseResult QUERYBROW(Runtime& rt, ui::BrowseState state, int /*column*/) {
  Operation op(rt, "QUERYBROW");
  // Acts on keys only; for the other states the browser carries on by itself.
  if (state != ui::BrowseState::kKey) return ui::BrowseResult::kGoOn;
  table::Table& catalogue = catalogue_table(rt);
  screen::Screen& s = rt.screen();
  switch (rt.last_key()) {
    case '-':
      // The catalogue cannot bring a query back: the user is asked first.
      if (!catalogue.eof() && ui::ask_on_row(rt, kHintRow, kHintColumn, kAskDelete)) {
        rt.guarded([&] {
          catalogue.delete_record();
          catalogue.commit();
        });
        // Blanks the deleted description at the cursor until the repaint.
        s.say(s.row(), s.col(), std::string(kDescripWidth, ' '));
      }
      return ui::BrowseResult::kRepaint;
    case key::kEsc:
    case key::kEnter:
      return ui::BrowseResult::kStop;
    case key::kF9:
      view_criteria(rt, catalogue);
      // The criteria window has covered part of the list.
      return ui::BrowseResult::kRepaint;
    case key::kF10:
      build_query(rt, catalogue);
      // The builder has added to the catalogue and moved to its top, so the rows shown are out of
      // date.
      return ui::BrowseResult::kRepaint;
    default:
      return ui::BrowseResult::kGoOn;
  }
}

// Leaves every key to the editor; it exists so that the criteria window can name a callback.
ui::MemoResult QUERYVIEW(Runtime&, ui::MemoMode, int, int) {
  return ui::MemoResult::kDefault;
}

}  // namespace vortel::datafiles

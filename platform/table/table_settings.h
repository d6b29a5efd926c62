// The SET switches that change how the table engine moves through records. The run-time
// owns them; the workspace reads them on every move.
#pragma once

namespace vortel {
class CodePage;
}

namespace vortel::table {

struct TableSettings {
  // SET DELETED: skips, seeks, locates and counts pass over records marked deleted. The
  // desk switches it on at start-up for the whole run.
  bool deleted = false;
  // SET SOFTSEEK: a seek that finds no equal key stops on the first greater key instead
  // of going to the end of the table.
  bool softseek = false;
  // The code page of every table's text when set, whatever the table's mark or .cpg file
  // say (vortel-db --encoding, the desk's VORTEL_ENCODING).
  const CodePage* encoding = nullptr;
};

// Switches that make the next operations refuse as if another station held the table,
// so that the desk's refusal paths can be tested. Each counts the refusals still to come.
struct Faults {
  int refuse_opens = 0;    // use() and create_from() set NETERR() and open nothing
  int refuse_locks = 0;    // rlock() and flock() answer false
  int refuse_appends = 0;  // append_blank() answers false with NETERR() set
};

}  // namespace vortel::table

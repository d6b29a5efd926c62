// The work areas of the desk: numbered areas 1 to 250, each holding at most one open
// table with its indexes and filter; the selected area; opening by name; NETERR(); the
// structure operations (field-definition tables, create from definitions, copy structure,
// append from) and the crash-safe replacement of one table by another.
//
// Names. A table name takes ".dbf" when it has no extension, "\" separates directories as
// "/" does, and the file is found in its directory in any case ("SETUP" opens setup.dbf).
// The engine never makes a second file that differs from another only in case: creating
// "SETUP" where setup.dbf exists replaces setup.dbf. A new file takes the case of the name
// given, its extension in lower case when the name holds a lower-case letter ("phone" ->
// phone.dbf, phone.dbt), else in upper case ("TMPQUERY" -> TMPQUERY.DBF).
//
// Every open is exclusive and enforced with an OS lock, so a second process, or a second
// Workspace in this one, is refused: use() then returns false with NETERR() set. A table
// is open in one area at a time; opening it again, here or elsewhere, is refused the same
// way (area_of() finds where it is open).
//
// Errors: see table_error.h. Methods throw TableError for files that cannot be read,
// written or created; expected refusals return false.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/expr/eval_context.h"
#include "platform/files/env.h"
#include "platform/table/field.h"
#include "platform/table/table.h"
#include "platform/table/table_error.h"
#include "platform/table/table_settings.h"

namespace vortel::table {

class Workspace {
 public:
  static constexpr int kAreas = 250;

  // `outer` answers for variables, functions, SET switches of expressions and today's date
  // (for header dates); it may be set later, and without it expressions see only fields.
  // `env` and `settings` must outlive the workspace.
  Workspace(files::Env& env, TableSettings& settings, expr::EvalContext* outer = nullptr);
  // Closes every table; errors are lost then, so call close_all() first to see them.
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  void set_outer(expr::EvalContext* outer);
  expr::EvalContext* outer() const;
  files::Env& env() const;
  TableSettings& settings() const;
  // The directory that relative names are found in; empty (the default) for the process's
  // current directory.
  void set_directory(std::string dir);
  const std::string& directory() const;

  // Areas.
  int selected() const;
  // Selects area 1..kAreas; 0 selects the first free area. Throws TableError for any
  // other number and for 0 when every area is in use.
  void select(int area);
  int first_free() const;  // 0 when every area is in use
  Table* current() const;  // nullptr when the selected area holds no table
  Table* area(int n) const;
  int find_area(std::string_view alias) const;  // area whose table has this alias (any case), or 0
  int area_of(std::string_view name) const;     // area where the file `name` is open, or 0

  // Opens the table `name` with its index files in `area` (0: the selected area), closing
  // the table that was there first; the table is then on its first record. False, with
  // NETERR() set, when another station holds the file; throws TableError when it cannot
  // be opened otherwise (missing, damaged, unreadable).
  bool use(std::string_view name, std::span<const std::string> indexes = {}, int area = 0);
  bool neterr() const;
  void close(int area = 0);  // 0: the selected area
  void close_all();
  void unlock_all();
  Faults& faults();

  // Structures. Names follow the rules above; work files with fixed names (TMPQUERY and
  // the like) are made afresh: a stale file of that name is removed, the new one created
  // exclusively and never through a symbolic link. A table opened in this workspace under a
  // name that is being made or replaced is closed first. Each returns false, with NETERR()
  // set, when another station holds a table it must replace.
  //
  // The empty field-definition table: FIELD_NAME C 10, FIELD_TYPE C 1, FIELD_LEN N 3,
  // FIELD_DEC N 3. It is created, not opened.
  bool create_definition_table(std::string_view name);
  // CREATE name FROM definitions: checks every definition (name, type, width, decimals;
  // the first bad one is refused with a TableError naming it, and nothing is created),
  // makes the table (with its memo file when it has a memo field, replacing a table of
  // that name), and opens it in the selected area. The definition table may be open; its
  // records marked deleted are left out. False, with NETERR(), when the table to replace
  // is held by another station.
  bool create_from(std::string_view name, std::string_view definitions);
  // The same from a list of definitions in memory.
  bool create(std::string_view name, std::span<const FieldSpec> fields);
  // The same, but a table of that name is never replaced: when it exists, or another
  // station makes it meanwhile (the check and the making are one step among stations),
  // that table is opened instead (or selected, when open here already). False, with
  // NETERR(), when another station goes on holding it while it is being made.
  bool create_from_if_missing(std::string_view name, std::string_view definitions);
  bool create_if_missing(std::string_view name, std::span<const FieldSpec> fields);
  // COPY STRUCTURE EXTENDED TO: the current table's fields as rows of a new
  // field-definition table `to`.
  bool copy_structure_extended(std::string_view to);
  // COPY STRUCTURE TO: a new empty table `to` with the current table's fields (and an
  // empty memo file when it has memo fields).
  bool copy_structure(std::string_view to);
  // APPEND FROM: every record of the table `from` (those SET DELETED lets through) added
  // to the current table, fields matched by name: values converted to the field's type,
  // character text cut or padded, memo text copied. All or nothing: a value that cannot
  // be stored refuses the whole append with a TableError naming the record and field.
  // Returns the number of records added; the table is then on the last of them (at the
  // end when none was added). The current table's open indexes take the new keys.
  std::uint32_t append_from(std::string_view from);
  // Moves the table `from` (.dbf and its .dbt) into the place of the table `to`, which
  // need not exist: as one step, so that a crash leaves the old table or the new one.
  // Tables open here under either name are closed first. The .dbt of `to` goes when
  // `from` has none. Index files are not moved: build the new table's indexes into their
  // names (before or after); an old index whose entries no longer match the record count
  // is rebuilt when it is next opened. Index files named in `indexes` (each built for the
  // new table under the first name) are moved over the second name in the same step, so
  // the table, its memo file and those indexes change together.
  struct IndexMove {
    std::string_view from;
    std::string_view to;
  };
  bool replace_table(std::string_view from, std::string_view to,
                     std::span<const IndexMove> indexes = {});

  // Expression support for the run-time's EvalContext: fields by alias and name (the
  // selected area's table gives expr::kCurrentSource, another area its area number), the
  // record and memo text of a source, and table facts.
  std::optional<expr::FieldRef> find_field(std::string_view alias, std::string_view name) const;
  const std::uint8_t* record(int source) const;
  std::string memo(const expr::FieldRef& field, const std::uint8_t* record) const;
  Value table_fact(expr::TableFact fact, int source) const;

  // Where the file for `name` with `extension` (".dbf", ".ntx", ...) is or would be made,
  // by the rules above.
  std::string file_path(std::string_view name, std::string_view extension) const;

  struct Impl;

 private:
  bool create_from_impl(std::string_view name, std::string_view definitions, bool if_missing);

  std::unique_ptr<Impl> impl_;
};

// The marker kept beside an index file while changes made to it since the last commit
// point (COMMIT, a close) may not all be in the file; an open that finds one rebuilds the
// index, since the process that left it may have stopped between the table and the index.
std::string index_change_marker(const std::string& ntx_path);

}  // namespace vortel::table

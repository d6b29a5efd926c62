// The small tables the reliability runs work on, and how a run reads one back: every
// record ("name=memo", "*" first when marked deleted), the engine's own check, the notes
// made while opening, and the work files left in the directory.
#pragma once

#include <string>
#include <vector>

#include "platform/files/env.h"
#include "platform/table/workspace.h"

namespace vortel::reliability {

using Contents = std::vector<std::string>;

// NAME C 8 and, with a memo, NOTE M; the index "t" on NAME.
std::vector<table::FieldSpec> fields(bool memo);

// Makes table "t" in `dir` with the rows ("name" or "name=memo"), its index "t" when
// `indexed`.
void make_table(files::Env& env, const std::string& dir, bool memo, bool indexed,
                const std::vector<std::string>& rows);

struct Reopened {
  bool opened = false;
  std::string error;  // why it could not be opened
  Contents rows;
  std::vector<std::string> problems;  // the engine's check and the index walk
  std::vector<std::string> warnings;  // notes made while opening (an index rebuilt ...)
};

// Opens "t" (with its index when `indexed`) and reads it back.
Reopened reopen(files::Env& env, const std::string& dir, bool indexed);

// Work files in `dir`: of a replacement (".new", ".intent") or an index change
// (".changing").
std::vector<std::string> work_files(files::Env& env, const std::string& dir);

// Adds `amount` to a figure of the reliability report: a line "figure<TAB>amount" appended
// to the file VORTEL_RELIABILITY_FIGURES names, when it is set (scripts/reliability-report).
void tally(const std::string& figure, long long amount);

}  // namespace vortel::reliability

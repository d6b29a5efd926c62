// The small tables the reliability runs work on, and how a run reads one back: every
// record ("name=memo", "*" first when marked deleted), the engine's own check, the notes
// made while opening, and the work files left in the directory.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files/env.h"
#include "platform/table/workspace.h"
#include "tests/support/temp_dir.h"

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

// An operation on table "t" as steps, each acknowledged when its commit returns (the last
// by closing the table): what a user was told is done.
using StepFn = std::function<void(table::Workspace&)>;
struct Trace {
  std::string name;
  bool memo = false;
  bool indexed = false;
  std::vector<std::string> rows;  // the table before ("name" or "name=memo")
  std::vector<StepFn> steps;
};

// Opens "t" on `env` and runs the steps, each committed; `acknowledged` is told the number
// of steps done after each commit.
void run_steps(files::Env& env, const std::string& dir, const Trace& trace,
               const std::function<void(int)>& acknowledged);

// The engine's changes on small tables: appends (plain, with memo, with an index kept),
// field and memo replaces, delete marks, pack with memo and index, reindex.
std::vector<Trace> engine_traces();
// Longer runs of the same changes, for sweeps that cost little per point.
std::vector<Trace> long_traces();

// Adds `amount` to a figure of the reliability report: a line "figure<TAB>amount" appended
// to the file VORTEL_RELIABILITY_FIGURES names, when it is set (scripts/reliability-report).
void tally(const std::string& figure, long long amount);

using testing::Files;
using testing::read_dir;
using testing::write_dir;

}  // namespace vortel::reliability

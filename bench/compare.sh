#!/usr/bin/env bash
# vortel-db and the sqlite3 program side by side, each piece of work as a whole process on
# the same rows: one seek, 10,000 seeks with the keys on standard input, three counts with
# filters (on all cores and on one), writing out three fields of every record (vortel-db
# list and the desk's printed listing, on all cores and on one) and building the
# lname+fname index. The two programs
# take turns, run by run; each row checks that both gave the same answer and shows the
# median times and their ratio (ours over sqlite3's, below 1 is faster). Reports, never
# fails on a slow figure.
#
#   bench/compare.sh [--records N] [--reps N] [--build DIR] [--dir DIR] [--keep] [--reuse]
#
# DIR (default: a new folder in $TMPDIR) receives the table from bench_table --prepare;
# --build names the build folder holding vortel-db, bench_table and bench_desk (default
# build-bench, configured as the README shows). --keep leaves the files in DIR; --reuse
# takes those a kept run left there instead of preparing them again, so that two builds
# are measured on the same files (a table just written is laid out in memory as it was
# written, which moves the scans' figures from one preparation to the next). Needs the
# sqlite3 program (Debian package sqlite3).
set -eu

records=1000000
reps=5
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
dir=
keep=
reuse=
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --reuse) reuse=1; keep=1; shift ;;
    *) echo "usage: bench/compare.sh [--records N] [--reps N] [--build DIR] [--dir DIR] [--keep] [--reuse]" >&2
       exit 2 ;;
  esac
done

db=$build/vortel-db
for program in "$db" "$build/bench_table" "$build/bench_desk"; do
  if [ ! -x "$program" ]; then
    echo "compare.sh: $program is missing; build it first:" >&2
    echo "  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORTEL_TESTS=OFF" >&2
    echo "  cmake --build build-bench --target vortel-db bench_table bench_desk" >&2
    exit 2
  fi
done
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "compare.sh: the sqlite3 program is not installed (scripts/bootstrap.sh ci installs it)" >&2
  exit 2
fi

made_dir=
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vortel-compare-XXXXXX")
  made_dir=1
fi
cleanup() {
  if [ -z "$keep" ]; then
    if [ -n "$made_dir" ]; then rm -rf "$dir"; else rm -rf "${dir:?}/$records"; fi
  fi
}
trap cleanup EXIT

work=$dir/$records
if [ -n "$reuse" ] && [ -f "$work/people.dbf" ] && [ -f "$work/people.db" ] && [ -f "$work/names.ntx" ]; then
  echo "Reusing the $records records in $work"
else
  echo "Preparing $records records in $work ..."
  "$build/bench_table" --prepare --records "$records" --dir "$dir" >/dev/null
fi
cd "$work"

# The keys of 10,000 records spread over the table, in the same order for both programs.
stride=$(( records / 10000 > 0 ? records / 10000 : 1 ))
sqlite3 people.db "DROP TABLE IF EXISTS k;
  CREATE TABLE k AS SELECT lname, fname FROM people WHERE (rowid - 1) % $stride = 0 LIMIT 10000;"
sqlite3 people.db "SELECT printf('%-15s%s', lname, fname) FROM k ORDER BY rowid;" >keys.txt
sqlite3 people.db "SELECT printf('SELECT coalesce((SELECT rowid FROM people WHERE lname = %Q AND
    fname = %Q ORDER BY lname, fname, rowid LIMIT 1), 0);', lname, fname) FROM k ORDER BY rowid;" \
  >keys.sql
cp names.ntx built.ntx

cores=$(nproc)
one_core="taskset -c 0"
command -v taskset >/dev/null 2>&1 || one_core=

# run NAME COMMAND...: runs it once (standard input from $input), its standard output in
# NAME.out, and prints the time in ms.
input=/dev/null
run() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  "$@" <"$input" >"$name.out" 2>"$name.err"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", (b - a) * 1000 }'
}

median() {
  tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo ?)
printf '\n%s records on %s cores (load average %s), median of %s runs each, whole processes\n' \
  "$records" "$cores" "$load" "$reps"
printf '%-50s %11s %11s %7s %7s  %s\n' "work" "vortel-db" "sqlite3" "ratio" "goal" "answer"

# row TITLE GOAL OURS-COMMAND -- SQLITE-SQL: GOAL is the ratio to meet ("-" for none).
row() {
  local title=$1 goal=$2
  shift 2
  local ours=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  local sql=$1 script=${2:-} before=${3:-} after=${4:-}
  local ours_ms="" theirs_ms="" answer=same
  [ -n "$compare" ] || answer="own code"
  for _ in $(seq "$reps"); do
    [ -n "$before" ] && eval "$before"
    ours_ms="$ours_ms $(run ours "${ours[@]}")"
    [ -n "$after" ] && eval "$after"
    if [ -n "$script" ]; then
      theirs_ms="$theirs_ms $(input=$script run theirs ${one:-} sqlite3 people.db)"
    else
      theirs_ms="$theirs_ms $(run theirs ${one:-} sqlite3 people.db "$sql")"
    fi
    # The numbers in both answers, in order.
    if [ -n "$compare" ] && ! cmp -s <(grep -o '[0-9]\+' ours.out) <(grep -o '[0-9]\+' theirs.out); then
      answer=DIFFERENT
    fi
  done
  local a b
  a=$(echo "$ours_ms" | median)
  b=$(echo "$theirs_ms" | median)
  local ratio verdict=""
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  if [ "$goal" != "-" ]; then
    verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r <= g ? "met" : "MISSED") }')
    goal="<= $goal"
  fi
  printf '%-50s %8s ms %8s ms %7s %7s  %s %s\n' "$title" "$a" "$b" "$ratio" "$goal" "$answer" "$verdict"
  if [ "$answer" != same ]; then
    echo "  ours: $(head -c 200 ours.out | tr '\n' ' ') $(head -c 200 ours.err)"
    echo "  sqlite3: $(head -c 200 theirs.out | tr '\n' ' ') $(head -c 200 theirs.err)"
  fi
}

# The desk's sound code is its own (a letter equal to the last one taken is passed over,
# vowels between them or not), so sqlite3's soundex() counts other names: those two
# answers are shown, not compared.
compare=1
one=
row "one seek (seek people names SMITH)" 2 "$db" seek people names SMITH -- \
  "SELECT rowid FROM people WHERE lname >= 'SMITH' AND lname < 'SMITI'
   ORDER BY lname, fname, rowid LIMIT 1;"
# Both read their 10,000 keys from standard input: ours one a line, sqlite3's as one
# statement each.
input=keys.txt
row "10,000 seeks (keys on standard input)" 0.3 "$db" seek people names - -- "" keys.sql
input=/dev/null

counts=(
  "CITY = 'BOST' .AND. AGE > 30|substr(city, 1, 4) = 'BOST' AND age > 30|0.15|1"
  "'ANN' \$ FNAME|instr(fname, 'ANN') > 0|0.15|1"
  "SOUNDEX(LNAME) = SOUNDEX('SMITH')|soundex(lname) = soundex('SMITH')|0.3|"
)
for cores_used in all one; do
  for c in "${counts[@]}"; do
    IFS='|' read -r filter sql goal compare <<<"$c"
    if [ $cores_used = one ]; then
      [ -z "$one_core" ] && continue
      one=$one_core
      row "count $filter (1 core)" "$goal" $one_core "$db" count people --where "$filter" -- \
        "SELECT count(*) FROM people WHERE deleted = 0 AND $sql;"
    else
      one=
      row "count $filter" "$goal" "$db" count people --where "$filter" -- \
        "SELECT count(*) FROM people WHERE deleted = 0 AND $sql;"
    fi
  done
done
one=
compare=1

# Every record's three fields written out: vortel-db list, and the desk's listing (Query /
# Update files, printed with the totals, to the printer as a file) against sqlite3 writing
# the same lines and the total. The listing's page heading is the desk's own, so those two
# answers are shown, not compared.
for cores_used in all one; do
  prefix=
  label=
  if [ $cores_used = one ]; then
    [ -z "$one_core" ] && continue
    prefix=$one_core
    label=" (1 core)"
  fi
  one=$prefix
  compare=1
  row "list LNAME,AGE,CITY$label" 0.8 $prefix "$db" list people --fields lname,age,city -- \
    "SELECT rowid, lname, age, city FROM people WHERE deleted = 0;"
  compare=
  row "desk listing LNAME,AGE,CITY with totals$label" 1 $prefix env VORTEL_PRINTER=/dev/stdout \
    "$build/bench_desk" --listing people LNAME,AGE,CITY -- \
    "SELECT printf('%-15s %3d %-15s', lname, age, city) FROM people WHERE deleted = 0;
     SELECT sum(age) FROM people WHERE deleted = 0;"
done
one=
compare=1

# Each build starts with no index of that name; the answer is the number of records.
row "index LNAME+FNAME" 0.3 "$db" index people lname+fname again -- \
  "CREATE INDEX again ON people(lname, fname); SELECT count(*) FROM people;" "" \
  "rm -f again.ntx" "sqlite3 people.db 'DROP INDEX IF EXISTS again;'"

# The calendar's bulk changes at the desk, which have no sqlite3 peer: the range deletion,
# the pack and the daily series typed key by key on 50,000 appointments (bench_desk
# --calendar), each from the confirming key to the screen back, with the syncs and writes
# each made and whether the goals are met.
TMPDIR=$dir "$build/bench_desk" --calendar
echo
echo "Files: $work ($(du -sh people.dbf | cut -f1) table, $(du -sh people.db | cut -f1) sqlite3 database)"

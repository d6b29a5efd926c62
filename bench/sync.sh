#!/usr/bin/env bash
# vortel-db sync of a phone directory of N contacts (default 1,000) and of a calendar of M
# appointments (default 5,000) with a vdir each: a vdir's items into an empty table, the
# table into an empty vdir, a second sync that finds nothing to do, and one item changed.
# Each as a whole process, median of the runs, with its peak memory (the maximum resident
# set, from /usr/bin/time -v). Reports, never fails.
#
#   bench/sync.sh [--contacts N] [--appointments M] [--reps N] [--build DIR]
set -eu

contacts=1000
appointments=5000
reps=5
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
while [ $# -gt 0 ]; do
  case $1 in
    --contacts) contacts=$2; shift 2 ;;
    --appointments) appointments=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: bench/sync.sh [--contacts N] [--appointments M] [--reps N] [--build DIR]" >&2
       exit 2 ;;
  esac
done
db=$build/vortel-db
if [ ! -x "$db" ]; then
  echo "sync.sh: $db is missing; build it first:" >&2
  echo "  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORTEL_TESTS=OFF" >&2
  echo "  cmake --build build-bench --target vortel-db" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "sync.sh: /usr/bin/time (GNU time) is needed for the peak memory" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# N cards as a phone would export them, one file each.
cards() {
  mkdir -p "$1"
  i=0
  while [ $i -lt "$contacts" ]; do
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-%d\r\nFN:First%d Last%d\r\nN:Last%d;First%d;;;\r\nORG:Company %d\r\nTEL;TYPE=WORK:215-555-%04d\r\nEMAIL:p%d@example.com\r\nEND:VCARD\r\n' \
      $i $i $i $i $i $i $((i % 10000)) $i > "$1/c$i.vcf"
    i=$((i + 1))
  done
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() {  # the milliseconds of one run of the command, and its peak memory in KiB
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
}
row() {  # the label, then the runs' milliseconds and peak memories
  local runs=$2
  printf '%-44s %8s ms %8s MiB\n' "$1" "$(echo "$runs" | awk '{print $1}' | median)" \
    "$(echo "$runs" | awk '{print $2}' | median | awk '{printf "%.1f", $1 / 1024}')"
}

make_table() {  # an empty phone directory table at $1.dbf (python3-dbf writes it)
  /usr/bin/python3 -c "import dbf; dbf.Table('$1.dbf', 'FNAME C(15); LNAME C(15); PHONE_NO C(13); EXT C(4); COMPANY C(25); ADDRESS C(35); CITY C(15); STATE C(2); ZIP C(5); SELECTED L', dbf_type='db3').open(dbf.READ_WRITE).close()"
}

# M events, one a day from 2027-01-01, each in its own file.
events() {
  mkdir -p "$1"
  /usr/bin/python3 - "$1" "$appointments" <<'PY'
import datetime, sys
folder, n = sys.argv[1], int(sys.argv[2])
day = datetime.date(2027, 1, 1)
for i in range(n):
    d = (day + datetime.timedelta(days=i)).strftime("%Y%m%d")
    with open(f"{folder}/e{i}.ics", "w", newline="") as f:
        f.write(f"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\nBEGIN:VEVENT\r\n"
                f"UID:bench-{i}\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:{d}T0{i % 10}3000\r\n"
                f"SUMMARY:Appointment {i}\r\nDESCRIPTION:note {i}\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n")
PY
}

make_calendar() {  # an empty appointment table at $1.dbf
  /usr/bin/python3 -c "import dbf; dbf.Table('$1.dbf', 'DATE D; TIME C(5); BRIEF C(50); COMMENTS M', dbf_type='db3').open(dbf.READ_WRITE).close()"
}

# One round: $1 makes the table, $2 the items, $3 the table's name, $4 the item changed
# and its text's old and new line in $5 and $6.
measure() {
  local intos=() firsts=() seconds=() changes=()
  for _ in $(seq "$reps"); do
    rm -rf "$work"/*
    "$2" "$work/server"
    "$1" "$work/$3"
    intos+=("$(ms "$db" sync "$work/$3" "$work/server")")
    mkdir "$work/out"
    rm -f "$work/$3.sync"
    firsts+=("$(ms "$db" sync "$work/$3" "$work/out")")
    seconds+=("$(ms "$db" sync "$work/$3" "$work/out")")
    sed -i "s/^$5\r\$/$6\r/" "$work/out/$4"
    changes+=("$(ms "$db" sync "$work/$3" "$work/out")")
  done
  row "a vdir of $7 into an empty table" "$(printf '%s\n' "${intos[@]}")"
  row "the table into an empty vdir" "$(printf '%s\n' "${firsts[@]}")"
  row "again, nothing to do" "$(printf '%s\n' "${seconds[@]}")"
  row "one item changed" "$(printf '%s\n' "${changes[@]}")"
}

echo "vortel-db sync, median of $reps"
measure make_table cards phone bench-7.vcf "ORG:Company 7" "ORG:Company Seven" "$contacts cards"
measure make_calendar events appt bench-7.ics "SUMMARY:Appointment 7" "SUMMARY:Seven" \
  "$appointments events"

#!/usr/bin/env bash
# vortel-db import of large files, each as a whole process: a calendar
# of N events (default 100,000) with its time zone, a weekly series and changes made to
# dates of the series (with --dry-run, into an empty table, and again into that table,
# each event then updating its records); N cards; a CSV of N rows. Reports the time and
# the peak memory (maximum resident set, from /usr/bin/time -v); reports, never fails.
#
#   bench/imports.sh [--records N] [--build DIR] [--keep DIR]
set -eu

records=100000
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
keep=
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "usage: bench/imports.sh [--records N] [--build DIR] [--keep DIR]" >&2
       exit 2 ;;
  esac
done
db=$build/vortel-db
if [ ! -x "$db" ]; then
  echo "imports.sh: $db is missing; build it first:" >&2
  echo "  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORTEL_TESTS=OFF" >&2
  echo "  cmake --build build-bench --target vortel-db" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "imports.sh: /usr/bin/time (GNU time) is needed for the peak memory" >&2
  exit 2
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

/usr/bin/python3 - "$work" "$records" <<'PY'
import datetime, sys
folder, n = sys.argv[1], int(sys.argv[2])
day = datetime.date(2027, 1, 1)
with open(f"{folder}/events.ics", "w", newline="") as f:
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:bench\r\n"
            "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
            "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
            "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
            "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
            "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
            "END:VTIMEZONE\r\n")
    # A weekly series of 52 dates, one of them moved and one cancelled by components of
    # their own, the others single events.
    f.write("BEGIN:VEVENT\r\nUID:bench-series\r\nDTSTAMP:20270101T000000Z\r\n"
            "DTSTART;TZID=Europe/Berlin:20270104T090000\r\nDURATION:PT1H\r\n"
            "RRULE:FREQ=WEEKLY;COUNT=52\r\nSUMMARY:Weekly meeting\r\nEND:VEVENT\r\n")
    for i in range(n - 3):
        d = (day + datetime.timedelta(days=i % 3000)).strftime("%Y%m%d")
        f.write(f"BEGIN:VEVENT\r\nUID:bench-{i}\r\nDTSTAMP:20270101T000000Z\r\n"
                f"DTSTART;TZID=Europe/Berlin:{d}T{9 + i % 8:02d}3000\r\n"
                f"DTEND;TZID=Europe/Berlin:{d}T{10 + i % 8:02d}0000\r\n"
                f"SUMMARY:Appointment {i}\r\nDESCRIPTION:note {i}\r\nLOCATION:Room {i % 40}\r\n"
                "END:VEVENT\r\n")
    f.write("BEGIN:VEVENT\r\nUID:bench-series\r\nDTSTAMP:20270101T000000Z\r\n"
            "RECURRENCE-ID;TZID=Europe/Berlin:20270111T090000\r\n"
            "DTSTART;TZID=Europe/Berlin:20270111T140000\r\nDURATION:PT1H\r\n"
            "SUMMARY:Weekly meeting, moved\r\nEND:VEVENT\r\n")
    f.write("BEGIN:VEVENT\r\nUID:bench-series\r\nDTSTAMP:20270101T000000Z\r\n"
            "RECURRENCE-ID;TZID=Europe/Berlin:20270118T090000\r\n"
            "DTSTART;TZID=Europe/Berlin:20270118T090000\r\nSTATUS:CANCELLED\r\n"
            "SUMMARY:Weekly meeting\r\nEND:VEVENT\r\n")
    f.write("END:VCALENDAR\r\n")
with open(f"{folder}/cards.vcf", "w", newline="") as f:
    for i in range(n):
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-{i}\r\nFN:First{i} Last{i}\r\n"
                f"N:Last{i};First{i};;;\r\nORG:Company {i}\r\nTEL;TYPE=WORK:215-555-{i % 10000:04d}\r\n"
                f"ADR;TYPE=WORK:;;{i} Main Street;Springfield;PA;{10000 + i % 90000}\r\n"
                f"EMAIL:p{i}@example.com\r\nEND:VCARD\r\n")
with open(f"{folder}/rows.csv", "w", newline="") as f:
    f.write("FNAME,LNAME,PHONE_NO,COMPANY,ADDRESS,CITY,STATE,ZIP\r\n")
    for i in range(n):
        f.write(f"First{i},Last{i},215-555-{i % 10000:04d},Company {i},"
                f"\"{i} Main Street, Suite {i % 100}\",Springfield,PA,{10000 + i % 90000}\r\n")
PY

make_table() {  # an empty phone directory table at $1.dbf (python3-dbf writes it)
  /usr/bin/python3 -c "import dbf; dbf.Table('$1.dbf', 'FNAME C(15); LNAME C(15); PHONE_NO C(13); EXT C(4); COMPANY C(25); ADDRESS C(35); CITY C(15); STATE C(2); ZIP C(5); SELECTED L', dbf_type='db3').open(dbf.READ_WRITE).close()"
}
make_calendar() {  # an empty appointment table at $1.dbf
  /usr/bin/python3 -c "import dbf; dbf.Table('$1.dbf', 'DATE D; TIME C(5); BRIEF C(50); COMMENTS M', dbf_type='db3').open(dbf.READ_WRITE).close()"
}

# One import as a whole process: its elapsed time and peak memory.
measure() {  # $1 the label, $2 the table maker (- keeps the table), $3 the table, $4 the file,
             # then options
  local label=$1 maker=$2 table=$3 file=$4
  shift 4
  if [ "$maker" != - ]; then
    rm -f "$work/$table".*
    "$maker" "$work/$table"
  fi
  /usr/bin/time -v -o "$work/time.txt" "$db" import "$work/$table" "$work/$file" --until 2040-12-31 \
    "$@" > /dev/null 2> "$work/err.txt" || true
  local rss elapsed
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time.txt")
  elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  printf '%-44s %10s s %8s MiB\n' "$label" "$elapsed" "$rss"
}

size() { awk -v b="$(stat -c %s "$work/$1")" 'BEGIN {printf "%.1f MiB", b / 1048576}'; }
echo "vortel-db import of $records records (time, peak memory)"
measure "iCalendar, $records events ($(size events.ics)), --dry-run" make_calendar appt events.ics --dry-run
measure "iCalendar, $records events, into an empty table" make_calendar appt events.ics
measure "  again, each event updating its records" - appt events.ics
measure "vCard, $records cards ($(size cards.vcf)), empty table" make_table phone cards.vcf
measure "CSV, $records rows ($(size rows.csv)), empty table" make_table phone rows.csv

#!/usr/bin/env bash
# vortel-db sync on a phone directory of N contacts (default 1,000) and a vdir: the first
# sync writing every item, a second sync that finds nothing to do, one contact changed on
# each side, and the first sync of a vdir of N cards into an empty table. Each as a whole
# process, median of the runs. Reports, never fails.
#
#   bench/sync.sh [--contacts N] [--reps N] [--build DIR]
set -eu

contacts=1000
reps=5
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
while [ $# -gt 0 ]; do
  case $1 in
    --contacts) contacts=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: bench/sync.sh [--contacts N] [--reps N] [--build DIR]" >&2; exit 2 ;;
  esac
done
db=$build/vortel-db
if [ ! -x "$db" ]; then
  echo "sync.sh: $db is missing; build it first:" >&2
  echo "  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORTEL_TESTS=OFF" >&2
  echo "  cmake --build build-bench --target vortel-db" >&2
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
ms() {  # the milliseconds of one run of the command
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
row() { printf '%-44s %8s ms\n' "$1" "$2"; }

make_table() {  # an empty phone directory table at $1.dbf (python3-dbf writes it)
  /usr/bin/python3 -c "import dbf; dbf.Table('$1.dbf', 'FNAME C(15); LNAME C(15); PHONE_NO C(13); EXT C(4); COMPANY C(25); ADDRESS C(35); CITY C(15); STATE C(2); ZIP C(5); SELECTED L', dbf_type='db3').open(dbf.READ_WRITE).close()"
}

firsts=() seconds=() changes=() intos=()
for _ in $(seq "$reps"); do
  rm -rf "$work"/*
  cards "$work/server"
  # The vdir's cards into a table that had none.
  make_table "$work/phone"
  intos+=("$(ms "$db" sync "$work/phone" "$work/server")")
  # The table out to an empty vdir, then nothing to do.
  mkdir "$work/out"
  rm -f "$work/phone.sync"
  firsts+=("$(ms "$db" sync "$work/phone" "$work/out")")
  seconds+=("$(ms "$db" sync "$work/phone" "$work/out")")
  sed -i 's/^ORG:Company 7\r$/ORG:Company Seven\r/' "$work/out"/bench-7.vcf
  changes+=("$(ms "$db" sync "$work/phone" "$work/out")")
done
echo "vortel-db sync, $contacts contacts, median of $reps"
row "a vdir of cards into an empty table" "$(printf '%s\n' "${intos[@]}" | median)"
row "the table into an empty vdir" "$(printf '%s\n' "${firsts[@]}" | median)"
row "again, nothing to do" "$(printf '%s\n' "${seconds[@]}" | median)"
row "one card changed" "$(printf '%s\n' "${changes[@]}" | median)"

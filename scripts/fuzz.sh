#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for its time (time_for below: the
# given number of seconds, default 60, or a share of it), as many side by side as there are
# cores. A crash, a leak or a sanitizer
# report fails the run.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; skipping the fuzzers" >&2
  exit 0
fi
CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORTEL_FUZZ=ON -DVORTEL_TESTS=OFF -DVORTEL_BENCH=OFF >/dev/null
cmake --build "$here/build-fuzz" -j "$(nproc)" --target fuzzers
# The targets run side by side, as many at a time as there are cores, each for the full time.
jobs=$(nproc)
failed=0
pids=""
names=""
finish_batch() {
  set -- $names
  for pid in $pids; do
    name=$1
    shift
    if wait "$pid"; then
      tail -n 3 "$here/build-fuzz/$name.log"
    else
      echo "fuzz: $name failed"
      tail -n 60 "$here/build-fuzz/$name.log"
      failed=1
    fi
  done
  pids=""
  names=""
}
# Each target's time, in seconds: the CSV and vCard readers are small and reach their
# depth in half the time; the others take the whole.
time_for() {
  case "$1" in
    fuzz_csv | fuzz_vcard) t=$((seconds / 2)) ;;
    *) t=$seconds ;;
  esac
  [ "$t" -ge 1 ] || t=1
  echo "$t"
}
running=0
for target in "$here"/build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$here/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  # A target's dictionary of tokens, where it has one (fuzz/expr.dict).
  dict="$here/fuzz/${name#fuzz_}.dict"
  if [ -f "$dict" ]; then dict="-dict=$dict"; else dict=""; fi
  time=$(time_for "$name")
  echo "fuzz: $name for ${time}s"
  # shellcheck disable=SC2086
  "$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    $dict "$corpus" $seeds 2>"$here/build-fuzz/$name.log" &
  pids="$pids $!"
  names="$names $name"
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    finish_batch
    running=0
  fi
done
finish_batch
exit "$failed"

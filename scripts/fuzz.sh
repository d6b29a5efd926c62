#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60). A crash, a leak or a sanitizer report fails the run.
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
for target in "$here"/build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$here/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "fuzz: $name for ${seconds}s"
  # shellcheck disable=SC2086
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$corpus" $seeds 2>"$here/build-fuzz/$name.log" || { tail -n 60 "$here/build-fuzz/$name.log"; exit 1; }
  tail -n 3 "$here/build-fuzz/$name.log"
done

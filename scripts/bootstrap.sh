#!/bin/sh
# Makes sure this machine has what Vortel builds and tests with. Run as root it installs
# whatever is missing with apt-get; otherwise it names the packages to install.
#   scripts/bootstrap.sh          what the desk needs to build and run
#   scripts/bootstrap.sh test     also what the tests need
#   scripts/bootstrap.sh ci       also clang for the fuzzers and sqlite3 for the benchmarks
set -eu

# The programs that import and export tests exchange files with, and the terminal
# emulator the reliability tests read the painted screen back with.
peers="python3-vobject python3-icalendar abook calcurse gdal-bin python3-pyte"
# The CardDAV/CalDAV server, the sync client, the contact book and the calendar the sync
# tests work with.
servers="radicale vdirsyncer khard khal"
packages="cmake g++ make pkg-config libncurses-dev libssl-dev libical-dev"
case "${1:-}" in
  test) packages="$packages libgtest-dev libgmock-dev tmux python3 python3-dbf python3-dbfread $peers $servers" ;;
  ci) packages="$packages libgtest-dev libgmock-dev tmux python3 python3-dbf python3-dbfread $peers $servers clang libclang-rt-14-dev sqlite3" ;;
esac

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "Vortel needs these packages, which this machine lacks:$missing" >&2
  echo "Install them (for example: sudo apt-get install$missing) and run this again." >&2
  exit 1
fi

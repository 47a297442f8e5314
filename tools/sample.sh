#!/usr/bin/env bash
# Shows the tool at work on a small sample, in ./sample:
#
#   tools/sample.sh                        builds build/sample first
#   tools/sample.sh build/native/dunmarsh  uses a tool already built
#
# Writes sample/game.pak with make_archive (taken from the tool's own build
# directory) and shows the modding loop: dunpak lists it and extracts it to
# sample/mods/, one file is edited and the others dropped, dunmarsh rebuilds
# the archive keeping a backup, and dunpak lists it again. Run as root on a fresh
# Debian machine, it first installs the compiler and CMake when missing.
set -euo pipefail
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"

if [ $# -gt 1 ]; then
  echo "usage: $0 [PATH/TO/dunmarsh]" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  source=$(cd "$(dirname "$0")/.." && pwd)
  if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
    installPackages --no-recommends cmake g++ make || exit 1
  fi
  echo "configuring $source/build/sample ..."
  cmake -S "$source" -B "$source/build/sample" -DDUNMARSH_TESTS=OFF >/dev/null
  # The build's own lines ("[ 40%] Building ...", and any error), so that
  # the minutes it takes are not spent in silence.
  echo "building dunmarsh, dunpak and make_archive (a few minutes on two cores) ..."
  cmake --build "$source/build/sample" -j 2 --target dunmarsh dunpak make_archive 2>&1 |
    sed -u 's/^/  /'
  echo "built: $source/build/sample/dunmarsh, dunpak and make_archive"
  set -- "$source/build/sample/dunmarsh"
fi
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
make_archive=$(dirname "$tool")/make_archive
dunpak=$(dirname "$tool")/dunpak
for program in "$tool" "$make_archive" "$dunpak"; do
  if [ ! -x "$program" ]; then
    echo "$0: $program is not built" >&2
    exit 2
  fi
done

# Only a directory that this script made is ever removed.
if [ -e sample ] && [ ! -e sample/.dunmarsh-sample ]; then
  echo "$0: ./sample exists and was not made by this script; move it away first" >&2
  exit 2
fi
rm -rf sample
mkdir sample
touch sample/.dunmarsh-sample
cd sample

"$make_archive" game.pak --entries 6 --max-size 200 --seed 7 >/dev/null
show() {  # COMMAND...: echoes it, runs it, shows its exit status
  echo
  echo "\$ $*"
  local status=0
  # The percentages end in a carriage return, which a terminal shows by
  # overwriting them; here each gets its own line. Standard error goes
  # through the same pipe, so that the report comes after the banner and
  # the lines before it, as the program wrote them.
  "$@" 2>&1 | sed -e 's/\r$//' -e 's/\r/\n/g' || status=$?
  echo "(exit status $status)"
}
show "$dunpak" list game.pak
show "$dunpak" extract game.pak mods
# Edit one file; keep only the files that change.
edited=$(cd mods && ls | head -n 1)
echo
echo "editing mods/$edited; removing the other files"
printf 'edited by the sample\n' >"mods/$edited"
find mods -type f ! -name "$edited" -delete
show "$tool" game.pak mods -b
show "$dunpak" list game.pak
echo
ls -l . mods

#!/usr/bin/env bash
# Builds the release of the current commit into DIR:
#
#   dunmarsh-VERSION-win32.zip            32-bit dunmarsh.exe and dunpak.exe
#   dunmarsh-VERSION-linux-x86_64.tar.gz  the native programs
#   dunmarsh_VERSION_amd64.deb            the same, installed under /usr with
#                                         the manual pages and the completion
#   SHA256SUMS                            sums of the three
#
# Each archive holds one folder with the programs, README.txt (for players,
# made from the players' text of README.md and docs/reference.md),
# LICENSE.txt, CHANGELOG.md, sample/ (a tiny archive and a mods folder, from
# make_sample) and SHA256SUMS of the files in it. The same commit gives
# the same bytes every time: no time stamps in the executables, every file
# time in the archives the commit's date (SOURCE_DATE_EPOCH), entries
# sorted, owners and modes fixed. The builds go to a fresh temporary
# directory, removed at the end; nothing in the source tree is touched.
#
# It needs CMake, g++ and make, the 32-bit mingw-w64 compiler and binutils
# (i686-w64-mingw32-g++, -strip, -windres), python3, git, tar and gzip. Run
# as root on Debian, it installs those that are missing first, as
# tools/sample.sh does.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
version=$(projectVersion "$root") || exit 1
missing=()
for tool in cmake:cmake g++:g++ make:make i686-w64-mingw32-g++:g++-mingw-w64-i686 \
  i686-w64-mingw32-windres:binutils-mingw-w64-i686 python3:python3 git:git; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: missing: ${missing[*]} (install them, or run as root to have them installed)" >&2
    exit 1
  fi
  installPackages --no-recommends "${missing[@]}" || exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly programs=(dunmarsh dunpak)

# build NAME CMAKE-ARGS...: the programs, without tests, in $work/build-NAME.
build() {
  local name=$1 log=$work/$1.log
  shift
  echo "building $name ..."
  # The source path is mapped away, so that where the tree lies leaves no
  # trace in the programs.
  if ! cmake -S "$root" -B "$work/build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DDUNMARSH_TESTS=OFF "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root=." "$@" >"$log" 2>&1 ||
    ! cmake --build "$work/build-$name" -j 2 --target "${programs[@]}" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# stage NAME BUILD STRIP SUFFIX LINE-END: the folder that goes into one archive.
stage() {
  local folder=$work/stage/dunmarsh-$version-$1 program
  mkdir -p "$folder"
  for program in "${programs[@]}"; do
    "$3" -o "$folder/$program$4" "$work/build-$2/$program$4"
    chmod 0755 "$folder/$program$4"
  done
  # Windows' own editors want CR LF.
  local lineEnd=''
  [ "$5" = crlf ] && lineEnd='\r'
  # README.txt is the players' text of README.md and docs/reference.md.
  python3 "$root/tools/release/readme_text.py" "$version" "$root/README.md" \
    "$root/docs/reference.md" | sed -e "s/\$/$lineEnd/" >"$folder/README.txt"
  sed -e "s/\$/$lineEnd/" "$root/LICENSE" >"$folder/LICENSE.txt"
  python3 "$root/tools/release/changelog_text.py" "$version" "$root/CHANGELOG.md" |
    sed -e "s/\$/$lineEnd/" >"$folder/CHANGELOG.md"
  # The sample to try the walk-through on; its bytes are the same everywhere.
  "$work/build-linux/make_sample" "$folder/sample"
  (cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort |
    xargs -d '\n' sha256sum -- >SHA256SUMS)
  find "$folder" -type d -exec chmod 0755 {} +
  find "$folder" -type f ! -perm -u+x -exec chmod 0644 {} +
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

build win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/i686-w64-mingw32.cmake"
build linux
cmake --build "$work/build-linux" --target make_sample >>"$work/linux.log" 2>&1 || {
  tail -n 40 "$work/linux.log" >&2
  exit 1
}
stage win32 win32 i686-w64-mingw32-strip .exe crlf
stage linux-x86_64 linux strip "" lf

# The Debian package: CPack runs the Linux build's install (cmake/package.cmake).
deb=dunmarsh_${version}_amd64.deb
(cd "$work/build-linux" && cpack -G DEB -B "$work/deb") >>"$work/linux.log" 2>&1 &&
  cp "$work/deb/$deb" "$out/$deb" || {
  tail -n 40 "$work/linux.log" >&2
  exit 1
}

zip=dunmarsh-$version-win32.zip
tarball=dunmarsh-$version-linux-x86_64.tar.gz
python3 "$root/tools/release/deterministic_zip.py" "$work/stage" "dunmarsh-$version-win32" \
  "$out/$zip"
tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  -C "$work/stage" -cf - "dunmarsh-$version-linux-x86_64" | gzip -9 -n >"$out/$tarball"
(cd "$out" && sha256sum -- "$zip" "$tarball" "$deb" >SHA256SUMS)
echo "wrote $out/$zip, $out/$tarball, $out/$deb and $out/SHA256SUMS"

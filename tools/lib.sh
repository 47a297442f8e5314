# shellcheck shell=bash
# What the project's shell scripts share; sourced by bash, never run:
#
#   . "$root/tools/lib.sh"
#
#   installPackages [--no-recommends] PACKAGE...   what is missing, as root
#   projectVersion ROOT                            the version in CMakeLists.txt
#   logged LOG COMMAND...                          output kept, shown on failure
#
# and the pass/fail protocol of tests/run and the checks it runs: one line
# per check, "ok: NAME", "FAILED: NAME" or "SKIPPED: NAME", counted in
# $passed, $failed and $skipped, and at the end the one line
# "N passed, N failed, N skipped":
#
#   recordCheck NAME STATUS    one check, passed when STATUS is 0
#   countChecksIn LOG          the checks another script printed into LOG
#   printSummary               the last line; fails when a check failed
#
# Every function works under `set -euo pipefail` and without it.

passed=0
failed=0
skipped=0

# installPackages [--no-recommends] PACKAGE...: as root on a system with
# dpkg, installs those of the packages that are not installed (adding the
# i386 architecture for a PACKAGE:i386), waiting for another install to
# finish for up to 15 minutes. With --no-recommends, without the packages
# they recommend. Elsewhere it does nothing: what is missing shows where it
# is needed. Returns non-zero, having said what failed on standard error,
# when any package could not be installed; the others are installed still.
installPackages() {
  local options=()
  if [ "${1:-}" = --no-recommends ]; then
    options+=(--no-install-recommends)
    shift
  fi
  { [ "$(id -u)" -eq 0 ] && command -v dpkg-query >/dev/null; } || return 0
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  local apt=(apt-get -o DPkg::Lock::Timeout=900)
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  "${apt[@]}" update -qq ||
    echo "apt-get update failed; installing from the package lists there are" >&2
  # A name the package lists do not know would fail the whole install: the
  # known ones are installed, and the unknown ones named.
  local known=() unknown=()
  for package in "${missing[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then
      known+=("$package")
    else
      unknown+=("$package")
    fi
  done
  local status=0 log
  if [ ${#known[@]} -gt 0 ]; then
    log=$(mktemp)
    if ! "${apt[@]}" install -y -qq "${options[@]}" "${known[@]}" >"$log" 2>&1; then
      tail -n 30 "$log" >&2
      echo "installing ${known[*]} failed" >&2
      status=1
    fi
    rm -f "$log"
  fi
  if [ ${#unknown[@]} -gt 0 ]; then
    echo "no package ${unknown[*]} in the package lists" >&2
    status=1
  fi
  return "$status"
}

# projectVersion ROOT: the version that `project(dunmarsh VERSION ...)` in
# ROOT/CMakeLists.txt gives; fails, saying so on standard error, when there
# is none.
projectVersion() {
  local version
  version=$(sed -n 's/^project(dunmarsh VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt")
  if [ -z "$version" ]; then
    echo "no version in $1/CMakeLists.txt" >&2
    return 1
  fi
  echo "$version"
}

# logged LOG COMMAND...: runs COMMAND with its output added to LOG. When it
# fails, shows the end of LOG (a build's errors) on standard error. Returns
# COMMAND's status.
logged() {
  local log=$1 status=0
  shift
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "failed with status $status: $* (log: $log)" >&2
  fi
  return "$status"
}

recordCheck() {
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok: $1"
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
  fi
}

countChecksIn() {
  # grep -c fails when it counts none.
  passed=$((passed + $(grep -c '^ok: ' "$1" || true)))
  failed=$((failed + $(grep -c '^FAILED: ' "$1" || true)))
  skipped=$((skipped + $(grep -c '^SKIPPED: ' "$1" || true)))
}

printSummary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}

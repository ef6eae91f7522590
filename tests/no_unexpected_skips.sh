#!/usr/bin/env bash
# Fails when a test skipped that CI expects to run: after `make test`, each
# build folder's last ctest run (Testing/Temporary/LastTest.log) is read,
# every test that said "[  SKIPPED ]" is listed with the reason it gave, and
# any not on the list below fails the check. A test skips only when its
# tool or condition is missing; where CI installs the tool, a skip means
# the test did not see it, and nothing was checked.
# Usage: tests/no_unexpected_skips.sh BUILD_DIR...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: tests/no_unexpected_skips.sh BUILD_DIR..." >&2; exit 2; }

# The skips CI expects, one a line: an extended regular expression that
# "NAME: REASON" matches whole (the same test skipped for another reason is
# unexpected), a tab, and why CI may skip it.
allowed=$(printf '%s\t%s\n' \
  'Files\.AnotherUsersLinkInASharedFolderIsNotFollowed: needs root, .*' 'CI may run as a user with sudo' \
  'EitherDisplayProgram\.OneProcessForTheUserLeavesThePictureDrawn/[a-z]+: needs root, .*' 'CI may run as a user with sudo')

unexpected=0
for build in "$@"; do
  log=$build/Testing/Temporary/LastTest.log
  [ -f "$log" ] || { echo "skips: FAILED: $log is missing; ctest has not run in $build" >&2; exit 1; }
  # Each skipped test and its reason: the lines between googletest's
  # "FILE:LINE: Skipped" and the test's "[  SKIPPED ] NAME (N ms)".
  while IFS=$'\t' read -r name reason; do
    why=""
    while IFS=$'\t' read -r pattern because; do
      if [[ "$name: $reason" =~ ^($pattern)$ ]]; then
        why=$because
        break
      fi
    done <<<"$allowed"
    if [ -n "$why" ]; then
      echo "skips: $name skipped ($reason), as expected: $why"
    else
      echo "skips: FAILED: $name skipped: $reason" >&2
      unexpected=$((unexpected + 1))
    fi
  done < <(awk '/^[^ ]+:[0-9]+: Skipped$/ { reason = ""; taking = 1; next }
                /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print $4 "\t" reason; taking = 0; next }
                taking { reason = reason (reason == "" ? "" : " ") $0 }' "$log")
done
[ "$unexpected" -eq 0 ] || { echo "skips: FAILED: $unexpected tests skipped that CI runs" >&2; exit 1; }
echo "skips: none unexpected in $*"

#!/usr/bin/env bash
# Runs the end-to-end tests once with every run of the binary under
# valgrind: no memory error, no leak, and no descriptor left open that the
# program opened itself (those inherited from the test are listed too, and
# pass). Usage: tests/valgrind.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tests/valgrind.sh BUILD_DIR}
logs=$(mktemp -d /tmp/zcurve-valgrind-XXXXXX)
trap 'rm -rf "$logs"' EXIT

export ZCURVE_TEST_WRAPPER="valgrind -q --error-exitcode=99 --track-fds=yes --leak-check=full \
--errors-for-leak-kinds=definite --log-file=$logs/run.%p"
# Left out, as valgrind changes what they test: the file size limit would
# cut valgrind's own log short; valgrind takes a closed descriptor 1 for
# itself. Every run of the binary, through the shell or the tests' own
# launcher (tests/support/child.h), is wrapped.
skip='Faults.OutputThatFillsUpOrCloses:EndToEnd.AClosedStandardOutputRefusesTheWrite'
"$build/zcurve_tests" --gtest_filter="EndToEnd.*:Faults.*:Delivery.*:-$skip" --gtest_brief=1

runs=0
failed=0
for log in "$logs"/run.*; do
  runs=$((runs + 1))
  # An open descriptor is the program's own when the next line does not say it was inherited.
  if awk '/Open file descriptor/ { getline next_line; if (next_line !~ /inherited from parent/) bad = 1 }
          END { exit bad }' "$log" && ! grep -qE 'ERROR SUMMARY: [1-9]|definitely lost: [1-9]' "$log"; then
    continue
  fi
  failed=$((failed + 1))
  echo "--- $log"; cat "$log"
done
echo "valgrind: $runs runs, $failed with findings"
[ "$runs" -gt 0 ] && [ "$failed" -eq 0 ]

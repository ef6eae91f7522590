#!/usr/bin/env bash
# Times a scripted headless run of zcurve (six lines from a file,
# --display none, standard output to a file) side by side with a floor: a
# tiny C program that reads six lines and writes the same bytes. Prints the
# two medians, their ratio, and the ratio of the peak memory. hyperfine runs
# one command's runs after the other's, which on a shared machine lets a
# drift of speed fall on one of them; spawn_timer alternates them.
# Usage: bench/startup.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
zcurve=$(realpath "$build/zcurve")
work=$(mktemp -d /tmp/zcurve-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '3\n14\n\n\n\n\n' >in
"$zcurve" --display none <in >expected

# The floor: the transcript's bytes in a C string, written once six lines are read.
{
  printf '#include <unistd.h>\nstatic const char out[] = "'
  od -An -v -tx1 expected | tr -d ' \n' | sed 's/\(..\)/\\x\1/g'
  printf '";\n'
  cat <<'C'
int main(void) {
    char buffer[4096];
    int lines = 0;
    while (lines < 6) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    }
    for (const char* p = out; p < out + sizeof out - 1;) {
        ssize_t n = write(1, p, (size_t)(out + sizeof out - 1 - p));
        if (n <= 0) return 1;
        p += n;
    }
    return 0;
}
C
} >floor.c
cc -O2 floor.c -o floor
# The timer starts both programs in turn, with the redirections set up by
# itself, so that a drift of the machine's speed falls on both alike.
cc -O2 "$here/spawn_timer.c" -o spawn_timer
./floor <in >floor.out
cmp -s floor.out expected || { echo "the floor writes other bytes than zcurve" >&2; exit 1; }

./spawn_timer 2000 in zcurve.out "$zcurve" --display none -- ./floor >times
cmp -s zcurve.out expected || { echo "zcurve wrote other bytes under the timer" >&2; exit 1; }
read -r zcurve_time floor_time <times

peak() {  # the median of 31 runs' peak resident memory, in KiB
  for _ in $(seq 31); do /usr/bin/time -f %M "$@" <in 2>&1 >/dev/null; done | sort -n | sed -n 16p
}
floor_peak=$(peak ./floor)
zcurve_peak=$(peak "$zcurve" --display none)

python3 - "$floor_time" "$zcurve_time" "$floor_peak" "$zcurve_peak" <<'PY'
import sys
ft, zt, fp, zp = map(float, sys.argv[1:])
print(f"scripted run, median of 2000: floor {ft:.3f} ms, zcurve {zt:.3f} ms, ratio {zt / ft:.2f}")
print(f"peak memory, median of 31:    floor {fp:.0f} KiB, zcurve {zp:.0f} KiB, ratio {zp / fp:.2f}")
PY

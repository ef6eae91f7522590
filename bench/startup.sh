#!/usr/bin/env bash
# A scripted headless run of zcurve (six lines from a file, --display none,
# standard output to a file) side by side with two floors: a tiny C program
# that reads the same lines and writes the same bytes at the same points of
# the dialogue, linked dynamically and linked static-pie as zcurve is. With a
# dynamically linked zcurve too, when there is one (the dynamic preset).
# spawn_timer interleaves the commands, run after run, so that a drift of
# the machine's speed falls on all of them alike. Memory is the resident set
# while each blocks in its last read: for zcurve the closing wait.
# Usage: bench/startup.sh [BUILD_DIR [DYNAMIC_BUILD_DIR]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
dynamic=${2:-build/dynamic}
zcurve=$(realpath "$build/zcurve")
work=$(mktemp -d /tmp/zcurve-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
dynamic_zcurve=
[ -x "$dynamic/zcurve" ] && dynamic_zcurve=$(realpath "$dynamic/zcurve")
cd "$work"

printf '3\n14\n\n\n\n\n' >in
"$zcurve" --display none <in >expected

# The floor: the transcript's bytes in a C string, written in the pieces
# zcurve writes them: after the colours and each of the first two replies a
# report and its pause, after the third reply nothing (the picture), after
# the closing wait's line the rest.
python3 - expected >floor.c <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
pause = b"Pause - Please enter a blank line (to continue) or a DOS command.\r\n"
cuts, at = [], 0
for _ in range(3):
    at = data.index(pause, at) + len(pause)
    cuts.append(at)
print('#include <unistd.h>')
print('static const char out[] = "' + "".join(f"\\x{b:02x}" for b in data) + '";')
print(f"static const unsigned long cut[] = {{0, {cuts[0]}, {cuts[1]}, {cuts[2]}, {len(data)}}};")
print(r'''
/* After line k (1 to 6) the piece from cut[p] to cut[p + 1] is written, p
 * the place of k among 2, 3, 4 and 6. */
static void put(int piece) {
    for (unsigned long at = cut[piece]; at < cut[piece + 1];) {
        ssize_t n = write(1, out + at, cut[piece + 1] - at);
        if (n <= 0) _exit(1);
        at += (unsigned long)n;
    }
}

int main(void) {
    static const int piece[7] = {-1, -1, 0, 1, 2, -1, 3};
    char buffer[4096];
    int lines = 0, done = 0;
    while (done < 6) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 1;
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        while (done < lines && done < 6) {
            ++done;
            if (piece[done] >= 0) put(piece[done]);
        }
    }
    return 0;
}''')
PY
cc -O2 floor.c -o floor-dynamic
cc -O2 -static-pie floor.c -o floor-static
for floor in floor-dynamic floor-static; do
  "./$floor" <in >floor.out
  cmp -s floor.out expected || { echo "$floor writes other bytes than zcurve" >&2; exit 1; }
done
cc -O2 "$here/spawn_timer.c" -o spawn_timer
# Every program timed is a copy written here by cp: how a file came into
# the page cache (the linker's writes, or one copy) changes how many page
# faults its start takes (for the static floor 27 against 30 here), so all
# of them come in alike, as an installed program does.
cp "$zcurve" zcurve
zcurve=$work/zcurve
for floor in floor-dynamic floor-static; do cp "$floor" "$floor.copy" && mv -f "$floor.copy" "$floor"; done

commands=("$zcurve" --display none)
names=("zcurve")
if [ -n "$dynamic_zcurve" ]; then
  cp "$dynamic_zcurve" zcurve-dynamic
  commands+=(-- "$work/zcurve-dynamic" --display none)
  names+=("zcurve, dynamic")
fi
./spawn_timer time 2000 in run "${commands[@]}" -- ./floor-dynamic -- ./floor-static >times
cmp -s run.1 expected || { echo "zcurve wrote other bytes under the timer" >&2; exit 1; }
./spawn_timer memory 101 in "${commands[@]}" -- ./floor-dynamic -- ./floor-static >memory

python3 - times memory "${names[@]}" <<'PY'
import sys
times = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
memory = [tuple(map(int, line.split())) for line in open(sys.argv[2])]
names = sys.argv[3:] + ["C floor, dynamic", "C floor, static-pie"]
dynamic, static = len(names) - 2, len(names) - 1
print("scripted run, medians of 2000 interleaved runs; resident set in its last read, medians of 101")
print(f"{'':22} {'wall':>9} {'/dyn floor':>10} {'/static':>8} {'faults':>7} {'VmHWM':>9} {'/dyn':>6} {'/static':>8} {'VmRSS':>9}")
for i, name in enumerate(names):
    hwm, rss = memory[i]
    wall, faults = times[i]
    print(f"{name:22} {wall:7.3f}ms {wall / times[dynamic][0]:10.2f} {wall / times[static][0]:8.2f} {faults:7.0f} "
          f"{hwm:6d}KiB {hwm / memory[dynamic][0]:6.2f} {hwm / memory[static][0]:8.2f} {rss:6d}KiB")
PY

# Instructions of the whole run, counted by callgrind: the same count on a
# busy machine as on a quiet one. And what the executables carry.
echo
if command -v valgrind >/dev/null; then
  for program in "$zcurve" ./floor-static ./floor-dynamic; do
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" --display none <in 2>&1 >/dev/null |
      sed -n "s|.*Collected : \([0-9]*\)|instructions (callgrind) \1 $(basename "$program")|p"
  done
else
  echo "instruction counts skipped: no valgrind"
fi
for program in "$zcurve" ./floor-static; do
  # Relative relocations, listed one each (RELA) or packed in a bitmap (RELR).
  relocations=$(readelf -r "$program" | awk '/R_X86_64_RELATIVE/ {n++} / offsets$/ {n += $1} END {print n + 0}')
  packed=$(readelf -S -W "$program" | grep -q '\.relr\.dyn' && echo ", packed (RELR)" || true)
  echo "$(basename "$program"): $(stat -c %s "$program") bytes, $relocations relative relocations$packed"
done

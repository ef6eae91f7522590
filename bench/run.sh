#!/usr/bin/env bash
# Runs every benchmark against a build (the release build by default): the
# micro-benchmarks, the scripted run against its floor, the terminal
# display's figures, and the window timing under a private Xvfb server. A
# benchmark that cannot run says why in one line; the others still run, and
# the script then fails.
# Usage: bench/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
missing=0

if [ -x "$build/zcurve_bench" ]; then
  "$build/zcurve_bench"
else
  echo "micro-benchmarks skipped: $build/zcurve_bench was not built (Google Benchmark missing?)"
  missing=1
fi

echo
"$(dirname "$0")/startup.sh" "$build"

echo
if [ -x "$build/zcurve_terminal_figures" ]; then
  "$build/zcurve_terminal_figures" || { echo "terminal figures failed"; missing=1; }
else
  echo "terminal figures skipped: $build/zcurve_terminal_figures was not built (libchafa missing?)"
  missing=1
fi

echo
if ! command -v Xvfb >/dev/null; then
  echo "window timing skipped: no Xvfb"
  missing=1
elif [ ! -x "$build/zcurve_window_timing" ]; then
  echo "window timing skipped: $build/zcurve_window_timing was not built"
  missing=1
else
  # Xvfb picks a free display number and writes it on descriptor 1.
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r _ xvfb <&3
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  read -r number <&3
  DISPLAY=":$number" "$build/zcurve_window_timing" || { echo "window timing failed"; missing=1; }
fi
exit "$missing"

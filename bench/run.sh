#!/usr/bin/env bash
# Runs every benchmark against the release build: the micro-benchmarks, the
# scripted run against its floor, and the window timing under a private Xvfb
# server.
set -euo pipefail
build=${1:-build/release}

"$build/zcurve_bench"

echo
"$(dirname "$0")/startup.sh" "$build"

echo
if command -v Xvfb >/dev/null; then
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r _ xvfb <&3
  read -r number <&3
  DISPLAY=":$number" "$build/zcurve_window_timing" || true
  kill "$xvfb"
else
  echo "window timing skipped: no Xvfb"
fi

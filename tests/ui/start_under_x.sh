#!/usr/bin/env bash
# Starts a desktop program under a real X server (Xvfb) in the given working
# directory and checks that its window, with the given caption, appears.
set -euo pipefail
program=$1
caption=$2
cd "$3"
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$0" & pid=$!
  for attempt in $(seq 1 300); do
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\""; then
      kill "$pid"
      exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before its window \"$1\" appeared" >&2
      exit 1
    fi
    sleep 0.1
  done
  kill "$pid"
  echo "no window \"$1\" appeared within 30 seconds" >&2
  exit 1' "$program" "$caption"

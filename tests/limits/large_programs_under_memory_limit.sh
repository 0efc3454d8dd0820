#!/usr/bin/env bash
# Three 400 MiB robot programs (sparse: a tiny program, then zeros) under a
# 1.5 GB address-space limit: each is held in memory once, so all three load
# and the battle runs; nothing aborts.
#   large_programs_under_memory_limit.sh WYRMELD_BINARY
set -u
binary="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Load 7.0, Jump 0
printf '\x1a\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1c\x40\x01\x00\x00\x00\x00\x00\x00\x00' >"$work/big.kvo"
truncate -s $((400 << 20)) "$work/big.kvo"
output=$( (ulimit -v 1500000; "$binary" battle --quiet --max-ticks 5 "$work/big.kvo" "$work/big.kvo" "$work/big.kvo") 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ "$(grep -c ', survived,' <<<"$output")" -ne 3 ]; then
  echo "status $status, expected 0 and three robots that took part:" >&2
  echo "$output" >&2
  exit 1
fi

#!/usr/bin/env bash
# Three 400 MiB robot programs (sparse: a tiny program, then zeros) under a
# 1.5 GB address-space limit. The battle tool reads each file into memory and
# the driver copies each image again when it adds the robot; the copy that
# does not fit throws std::bad_alloc, which nothing catches: the tool aborts
# (status 134) instead of leaving the robot out or reporting the file.
#   fuzz/findings/large-programs-bad-alloc.sh BUILD_DIR   (a build without ASan)
set -u
binary="$1/cli/wyrmeld"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Load 7.0, Jump 0
printf '\x1a\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1c\x40\x01\x00\x00\x00\x00\x00\x00\x00' >"$work/big.kvo"
truncate -s $((400 << 20)) "$work/big.kvo"
(ulimit -v 1500000; "$binary" battle --quiet --max-ticks 5 "$work/big.kvo" "$work/big.kvo" "$work/big.kvo")
echo "status $?"

#!/usr/bin/env bash
# Runs one fuzz target from a build made with -DWYRMELD_FUZZ=ON.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [WORK_DIR]
# The growing corpus lives in WORK_DIR (default /tmp/wyrmeld-fuzz/TARGET);
# the seeds in fuzz/corpus/TARGET are read but never written. Crashes are
# saved in WORK_DIR/crash-*.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
target="$2"
seconds="$3"
work="${4:-/tmp/wyrmeld-fuzz/$target}"
binary="$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)"
[ -n "$binary" ] || { echo "no fuzz target $target in $build" >&2; exit 2; }
mkdir -p "$work/corpus"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1
         -artifact_prefix="$work/")
case "$target" in
  compile_fuzzer|compile_dictionary_fuzzer) options+=(-dict="$root/fuzz/compiler/language.dict") ;;
  configuration_fuzzer) options+=(-dict="$root/fuzz/robot/configuration.dict") ;;
esac
cd "$work"
exec "$binary" "${options[@]}" "$work/corpus" "$root/fuzz/corpus/$target"

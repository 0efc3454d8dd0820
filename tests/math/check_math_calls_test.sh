#!/usr/bin/env bash
# tools/check-math-calls on one-line fixtures: which lines of game code it
# must reject, which it must let through.
set -euo pipefail
check="$1/tools/check-math-calls"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# folder|line|expected status
while IFS='|' read -r folder line expected; do
  rm -rf "$work/tree" && mkdir -p "$work/tree/$folder"
  printf '%s\n' "$line" >"$work/tree/$folder/code.cpp"
  status=0
  "$check" "$work/tree" 2>"$work/err" || status=$?
  if [ "$status" != "$expected" ]; then
    echo "FAIL: '$line' in $folder/: status $status, expected $expected" >&2
    failures=$((failures + 1))
  elif [ "$expected" = 1 ] && ! grep -q "^$folder/code.cpp:1: " "$work/err"; then
    echo "FAIL: '$line' in $folder/: the message does not name the file and line" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
world|x = std::sin(a);|1
robot|x = sin (a);|1
world|x = ::atan2f(a, b);|1
machine|x = __builtin_cos(a);|1
cli|x = std::exp2(a) + y;|1
runtime_ui|return std::pow(a, 2.0);|1
world|x = math::Sin(a) + math::Atan2(b, c);|0
world|x = std::sqrt(a) + std::fabs(b) + std::fmin(c, d);|0
world|logger.log(a); item->cos(b);|0
world|double cosine(double angle);|0
world|// the bearing was std::atan2(dx, dy) once|0
math|return std::sin(a);|0
tests|EXPECT_EQ(Sin(x), std::sin(x));|0
CASES
if ((failures)); then
  exit 1
fi
echo "check-math-calls fixtures: all as expected"

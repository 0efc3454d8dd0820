#!/usr/bin/env bash
# Runs tools/play as a player would, without a display, on the given build:
# the first run fills the game folder, later runs keep what the player
# changed, and robots named on the command line fight.
set -euo pipefail
project=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
game=$work/game
play() {
  env -u DISPLAY bash "$project/tools/play" --no-setup --build-dir "$build" --game-dir "$game" \
    --prefix "$work/prefix" "$@" >"$work/out" 2>"$work/err"
}

play || fail "the first run failed: $(cat "$work/err")"
for file in World.Cfg Tavrin10.GOD turret.dna turret.kvo sitter.dna sitter.kvo; do
  [ -f "$game/$file" ] || fail "the first run left no $file in the game folder"
done
cmp -s "$project/data/World.Cfg" "$game/World.Cfg" || fail "World.Cfg is not the shipped one"
grep -q '^winner: ' "$work/out" || fail "no battle result: $(cat "$work/out")"
grep -qF "export PATH=\"$work/prefix/bin:\$PATH\"" "$work/out" || fail "no word on how to put wyrmeld on the path"
[ -x "$work/prefix/bin/wyrmeld" ] || fail "wyrmeld is not installed into the prefix"

# The player edits a sample and the configuration and loses a compiled program.
printf '// my own parts\n' >>"$game/World.Cfg"
printf '# my own turret\n' >>"$game/turret.dna"
touch -d '1 hour ago' "$game/turret.kvo"
cp "$game/World.Cfg" "$work/World.Cfg.mine"
cp "$game/turret.dna" "$work/turret.dna.mine"
rm "$game/sitter.kvo"
play || fail "the second run failed: $(cat "$work/err")"
cmp -s "$game/World.Cfg" "$work/World.Cfg.mine" || fail "the second run replaced the edited World.Cfg"
cmp -s "$game/turret.dna" "$work/turret.dna.mine" || fail "the second run replaced the edited turret.dna"
[ -f "$game/sitter.kvo" ] || fail "the second run did not compile the missing sitter.kvo"
[ "$game/turret.kvo" -nt "$game/turret.dna" ] || fail "the edited turret.dna was not compiled again"

# Robots named on the command line: a name in the game folder, a file in it, an empty
# slot, and a file from where the player stands.
cp "$project/data/robots/chaser.dna" "$work/mine.dna"
(cd "$work" && env -u DISPLAY bash "$project/tools/play" --no-setup --build-dir "$build" --game-dir "$game" \
  --prefix "$work/prefix" turret sitter.kvo - mine.dna >"$work/out" 2>"$work/err") ||
  fail "a battle of named robots failed: $(cat "$work/err")"
grep -q '^robot 1: turret.kvo, ' "$work/out" || fail "robot 1 is not the turret: $(cat "$work/out")"
grep -q '^robot 2: sitter.kvo, ' "$work/out" || fail "robot 2 is not the sitter: $(cat "$work/out")"
grep -q '^robot 3: ' "$work/out" && fail "the empty slot fought: $(cat "$work/out")"
grep -q "^robot 4: $work/mine.dna, " "$work/out" || fail "robot 4 is not mine.dna: $(cat "$work/out")"

# What a run cannot use is said in one line, with status 2.
while IFS='|' read -r words message; do
  read -ra args <<<"$words"
  status=0
  play "${args[@]}" || status=$?
  [ "$status" -eq 2 ] || fail "'$words' gave status $status, not 2"
  [ "$(cat "$work/err")" = "$message" ] || fail "'$words' said '$(cat "$work/err")', not '$message'"
done <<END
nobody|tools/play: no robot 'nobody' (no such file, nor nobody.kvo or nobody.dna in $game)
turret turret turret turret turret|tools/play: at most four robots fight, not 5
--fast|tools/play: unknown option '--fast'
END

# A broken configuration is kept, and the battle warns of it.
printf 'Battery:TotalPowr 60000\n' >"$game/World.Cfg"
play turret sitter || fail "a battle with a broken World.Cfg failed: $(cat "$work/err")"
grep -qF "wyrmeld battle: World.Cfg:1: unknown key 'Battery:TotalPowr'; the line sets nothing" "$work/err" ||
  fail "no warning of the misspelt key: $(cat "$work/err")"
[ "$(cat "$game/World.Cfg")" = "Battery:TotalPowr 60000" ] || fail "the broken World.Cfg was replaced"
echo "tools/play keeps the player's files"

#!/usr/bin/env bash
# Builds the Debian package, installs it into this machine, uses the installed
# programs from an empty folder as a player would, and removes it again,
# leaving nothing behind. Needs root and dpkg; exits 77 (skipped) otherwise,
# and when a wyrmeld package is installed already (it is not ours to remove).
set -euo pipefail
project=$1
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "skipped: installing a package needs root and dpkg"
  exit 77
fi
if dpkg-query -W -f='${Status}' wyrmeld 2>/dev/null | grep -q "installed"; then
  echo "skipped: a wyrmeld package is installed already"
  exit 77
fi

work=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    dpkg --purge wyrmeld >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

package=$(bash "$project/tools/package" --no-setup --build-dir "$work/build" --out "$work" | tail -n 1)
case "$package" in
  */wyrmeld_*_*.deb) ;;
  *) fail "tools/package printed no package path: $package" ;;
esac
version=$(sed -n 's/^project(Wyrmeld VERSION \([0-9.]*\).*/\1/p' "$project/CMakeLists.txt")
[ "$(basename "$package")" = "wyrmeld_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$package"), not after the project's version $version"
dpkg-deb -f "$package" Depends | grep -q "libqt6widgets6" || fail "Depends lacks the Qt libraries dpkg-shlibdeps finds"

installed=yes
if ! dpkg -i "$package" >"$work/dpkg.log" 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "the package does not install"; }
fi
dpkg-query -W -f='${Status}' wyrmeld | grep -q "install ok installed" || fail "dpkg does not list the package as installed"

# A player's PATH holds /usr/games; root's does not.
export PATH=/usr/games:$PATH
game=$work/game
mkdir "$game"
cd "$game"
[ "$(command -v wyrmeld)" = /usr/games/wyrmeld ] || fail "wyrmeld is not the installed one: $(command -v wyrmeld)"
wyrmeld --version | grep -qx "wyrmeld $version" || fail "wyrmeld --version does not say $version"
for robot in chaser dodger; do
  wyrmeld compile -o "$robot.kvo" "/usr/share/wyrmeld/robots/$robot.dna" || fail "the installed $robot.dna does not compile with the installed dictionary"
done
wyrmeld battle --quiet --json chaser.kvo dodger.kvo /usr/share/wyrmeld/robots/turret.dna >result.json ||
  fail "a battle of the installed samples does not run"
grep -q '"decided":true' result.json || fail "the battle was not decided: $(cat result.json)"
[ "$(ls)" = "chaser.kvo
dodger.kvo
result.json" ] || fail "the tools wrote more than asked into the game folder: $(ls)"
for program in tavrin bexcal viewer; do
  [ -x "/usr/games/$program" ] || fail "$program is not installed"
done
for entry in /usr/share/applications/tavrin.desktop /usr/share/applications/bexcal.desktop /usr/share/applications/viewer.desktop; do
  desktop-file-validate "$entry" || fail "$entry does not validate"
done
MANWIDTH=80 man -P cat wyrmeld 2>"$work/man.err" | grep -q "compile robot programs and run robot battles" ||
  fail "man wyrmeld does not render: $(cat "$work/man.err")"
[ -s /usr/share/doc/wyrmeld/language.md ] || fail "the language reference is not installed"
cd /

dpkg --purge wyrmeld >/dev/null
installed=no
if dpkg-query -W -f='${Status}' wyrmeld 2>/dev/null | grep -q "installed"; then
  fail "the package is still installed"
fi
if dpkg -L wyrmeld >/dev/null 2>&1; then
  fail "dpkg -L still lists files of the package"
fi
for path in /usr/share/wyrmeld /usr/share/doc/wyrmeld /usr/games/wyrmeld /usr/games/tavrin /usr/games/bexcal /usr/games/viewer; do
  [ ! -e "$path" ] || fail "$path is left after the package was removed"
done
echo "the package builds, installs, runs and goes again"

#!/usr/bin/env bash
# The install and the Debian package: the layout (programs in bin/, the
# plugin in lib/flickwright/, the demo movie in share/flickwright/, manual
# pages in share/man/man1/), flickplay
# finding the plugin from its own location in a moved install and in the
# unpacked package, and the package's declared dependencies.
# Arguments: the build directory, cmake, cpack, write_test_movie.
set -uo pipefail
build=$1
cmake=$2
cpack=$3
write_test_movie=$4
source "$(dirname "$0")/support/script_checks.sh"

"$write_test_movie" movie.flk || { echo "FAIL: cannot write the movie" >&2; exit 1; }

# played_by FLICKPLAY NAME: the installed flickplay opens the movie with the
# plugin it finds by itself.
played_by() {
  "$1" info movie.flk --json >info.json 2>err.txt || fail "$2: exit $? ($(cat err.txt))"
  grep -q '^{"opened":true,"width":8,' info.json || fail "$2: printed $(cat info.json)"
}

"$cmake" --install "$build" --prefix "$work/staged" >install.log 2>&1 || fail "install: $(cat install.log)"
for file in bin/flickplay bin/flickmake lib/flickwright/flickwright.vxm share/flickwright/demo.flick \
  share/man/man1/flickplay.1 share/man/man1/flickmake.1 share/doc/flickwright/copyright; do
  [ -f "staged/$file" ] || fail "the install lacks $file"
done
[ -e staged/bin/flickwright.vxm ] && fail "the install put the plugin beside the programs"
grep -q '^\.TH FLICKPLAY "1" ".*" "flickplay [0-9.]*"' staged/share/man/man1/flickplay.1 ||
  fail "flickplay.1 is not a manual page: $(head -3 staged/share/man/man1/flickplay.1)"
grep -q 'dump' staged/share/man/man1/flickplay.1 || fail "flickplay.1 does not list the dump command"
# A staged install works wherever it is moved; flickmake checks what it
# makes with the plugin it finds the same way.
mv staged moved
played_by moved/bin/flickplay "moved install"
printf '[[frame]]\nat = 1\nticks = 6\n' >made.toml
moved/bin/flickmake build made.toml -o made.flk 2>err.txt || fail "the moved flickmake: exit $? ($(cat err.txt))"

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >cpack.log 2>&1 || fail "cpack: $(tail -5 cpack.log)"
packages=(package/*.deb)
[ "${#packages[@]}" -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made ${packages[*]}"
deb=${packages[0]}
dpkg-deb -x "$deb" unpacked || fail "dpkg-deb -x failed"
played_by unpacked/usr/bin/flickplay "unpacked package"
[ "$(dpkg-deb -f "$deb" Package)" = flickwright ] || fail "the package is $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libgcc-s1 libsdl2-2.0-0 fonts-dejavu-core; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "the package does not declare $library: $depends"
done

[ "$failures" -eq 0 ] || exit 1
echo "all install and package checks passed"
